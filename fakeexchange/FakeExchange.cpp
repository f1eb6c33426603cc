/*
 * Scripted TCP peer that stands in for an exchange in tests. A test picks a target with
 * ForConnection or ForEveryConnection and chains Send, Expect, Pause and the other steps onto that
 * script. Each accepted socket then becomes a Session, which in Plain mode starts its script at
 * once and in Mmc or Zmp mode first plays a login dialogue driven by the bytes it receives. Run
 * walks the script, stopping on an Expect until more bytes arrive and resuming from timers after
 * Pause and SendSplit; Received and LoggedIn let the test check each session afterwards.
 */
#include "fakeexchange/FakeExchange.h"

#include <QHostAddress>
#include <QRandomGenerator>
#include <QTimer>

namespace kestova::test {

namespace {
constexpr char STX = '\x02';
constexpr char ETX = '\x03';
constexpr char ETB = '\x17';
constexpr int PieceGapMs = 15;
} // namespace

FakeExchange::FakeExchange(FakeMode mode, QObject* parent) : QObject(parent), mode_(mode)
{
    connect(&server_, &QTcpServer::newConnection, this, &FakeExchange::OnNewConnection);
}

FakeExchange::~FakeExchange() { Close(); }

bool FakeExchange::Listen(uint16_t port, const char* address)
{
    const QHostAddress host(QString::fromLatin1(address));
    // A nonzero port is used as given; port 0 tries up to 500 random ports in 20000..32767
    // (bounded excludes its upper end) and fails only if every attempt fails.
    if (port != 0)
        return server_.listen(host, port);
    // Report sources keep their port in 15 bits: stay below 32768.
    for (int attempt = 0; attempt < 500; ++attempt)
        if (server_.listen(host, static_cast<uint16_t>(QRandomGenerator::global()->bounded(20000, 32768))))
            return true;
    return false;
}

FakeExchange& FakeExchange::ForConnection(int i)
{
    // Steps added after this go to connection i's script until the target changes; -1, set by
    // ForEveryConnection, is the script for any connection without its own.
    building_ = i;
    return *this;
}

FakeExchange& FakeExchange::ForEveryConnection()
{
    building_ = -1;
    return *this;
}

// operator[] creates an empty script for a new target, so the first step added brings it into
// existence.
std::vector<FakeExchange::Step>& FakeExchange::Building() { return scripts_[building_]; }

const std::vector<FakeExchange::Step>& FakeExchange::ScriptOf(const Session& s) const
{
    // A session with neither its own script nor a shared one gets this empty list, on which Run
    // marks it done at once; being static, the returned reference stays valid.
    static const std::vector<Step> none;
    auto it = scripts_.find(s.index);
    if (it == scripts_.end())
        it = scripts_.find(-1);
    return it == scripts_.end() ? none : it->second;
}
uint16_t FakeExchange::Port() const { return server_.serverPort(); }

void FakeExchange::Close()
{
    server_.close();
    DropAll();
}

FakeExchange& FakeExchange::Send(std::string text)
{
    Building().push_back({Step::Send, std::move(text), {}, 0});
    return *this;
}
FakeExchange& FakeExchange::SendRaw(std::string bytes)
{
    Building().push_back({Step::SendRaw, std::move(bytes), {}, 0});
    return *this;
}
FakeExchange& FakeExchange::SendSplit(std::string text, std::vector<std::size_t> cuts)
{
    Building().push_back({Step::SendSplit, std::move(text), std::move(cuts), 0});
    return *this;
}
FakeExchange& FakeExchange::Expect(std::string needle)
{
    Building().push_back({Step::Expect, std::move(needle), {}, 0});
    return *this;
}
FakeExchange& FakeExchange::Pause(int ms)
{
    Building().push_back({Step::Pause, {}, {}, ms});
    return *this;
}
FakeExchange& FakeExchange::Drop()
{
    Building().push_back({Step::Drop, {}, {}, 0});
    return *this;
}
FakeExchange& FakeExchange::Silence()
{
    Building().push_back({Step::Silence, {}, {}, 0});
    return *this;
}

const FakeExchange::Session* FakeExchange::SessionAt(int i) const
{
    if (sessions_.empty())
        return nullptr;
    // A negative i means the latest session; an index past the end gives null, which Received
    // turns into an empty string and LoggedIn into false.
    const std::size_t k = i < 0 ? sessions_.size() - 1 : static_cast<std::size_t>(i);
    return k < sessions_.size() ? sessions_[k].get() : nullptr;
}

std::string FakeExchange::Received(int i) const
{
    const Session* s = SessionAt(i);
    return s ? s->received : std::string();
}

bool FakeExchange::LoggedIn(int i) const
{
    const Session* s = SessionAt(i);
    return s && s->loggedIn;
}

void FakeExchange::DropAll()
{
    for (auto& s : sessions_)
        if (s->socket) {
            s->socket->abort();
            // Setting done keeps Run from driving the aborted session any further.
            s->done = true;
        }
}

std::string FakeExchange::HeaderLine(const std::string& exchange, const std::string& date, const std::string& time)
{
    // The name is cut or padded to exactly 17 characters, so the date always follows 22
    // characters: "AIRPORT" gets ten trailing blanks.
    std::string name = exchange.substr(0, 17);
    name.resize(17, ' ');
    return "    " + name + " " + date + "  " + time;
}

std::string FakeExchange::Report(const std::string& exchange, const std::vector<std::string>& body,
                                 const std::string& date, const std::string& time)
{
    // The result is STX CR LF, the header with CR LF, each body line with CR LF, then ETX CR LF.
    std::string text(1, STX);
    text += "\r\n" + HeaderLine(exchange, date, time) + "\r\n";
    for (const auto& line : body)
        text += line + "\r\n";
    text += ETX;
    text += "\r\n";
    return text;
}

std::string FakeExchange::CompressBlanks(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t run = 0;
        // A run of 2 to 127 blanks becomes one byte 0x80 + run, and a single blank stays as it is;
        // longer runs are split, so 130 blanks become 0xFF then 0x83.
        while (i + run < text.size() && text[i + run] == ' ' && run < 127)
            ++run;
        if (run >= 2) {
            out += static_cast<char>(0x80 + run);
            i += run;
        } else {
            out += text[i++];
        }
    }
    return out;
}

std::string FakeExchange::Frame(uint8_t type, const std::string& payload)
{
    // The 6-byte head carries the length in bytes 2 and 3, high byte first, counting the payload
    // plus 2: a 10-byte payload gives 00 0C. LoginZmp reads the peer's frames with the same
    // layout.
    const std::size_t length = payload.size() + 2;
    std::string frame = {'\x06', '\0', static_cast<char>(length >> 8), static_cast<char>(length & 0xFF),
                         static_cast<char>(type), '\0'};
    return frame + payload;
}

std::string FakeExchange::Wire(const std::string& text) const
{
    // Only Zmp wraps script text in a type 02h frame; Plain and Mmc send it bare, and SendRaw
    // skips this in every mode.
    return mode_ == FakeMode::Zmp ? Frame(0x02, text) : text;
}

void FakeExchange::Write(Session& s, const std::string& bytes)
{
    // Bytes for a socket that is not connected are dropped without notice.
    if (s.socket && s.socket->state() == QAbstractSocket::ConnectedState) {
        s.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
        s.socket->flush();
    }
}

void FakeExchange::OnNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // Sessions are held by unique_ptr, so the pointer s captured by the lambdas below stays
        // valid while the vector grows.
        sessions_.push_back(std::make_unique<Session>());
        Session* s = sessions_.back().get();
        s->socket = socket;
        s->index = static_cast<int>(sessions_.size()) - 1;
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, s] {
            const QByteArray bytes = s->socket->readAll();
            s->received.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
            OnData(*s);
            emit Activity();
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, s] {
            s->done = true;
            emit Activity();
        });
        // Plain mode has no login, so the script starts before the peer has sent anything; Mmc and
        // Zmp wait for the first bytes to reach OnData.
        if (mode_ == FakeMode::Plain) {
            s->loggedIn = true;
            Run(*s);
        }
        emit Activity();
    }
}

bool FakeExchange::Taken(Session& s, const std::string& needle)
{
    // Searches from the cursor and consumes through the end of the needle, skipping whatever came
    // before it; login steps and Expect steps share this cursor.
    const std::size_t at = s.received.find(needle, s.cursor);
    if (at == std::string::npos)
        return false;
    s.cursor = at + needle.size();
    return true;
}

void FakeExchange::OnData(Session& s)
{
    // While a Pause or SendSplit is pending, new bytes only accumulate; the resumed Run still
    // finds them, since Taken searches everything after the cursor.
    if (!s.loggedIn)
        Login(s);
    else if (!s.waiting && !s.done)
        Run(s);
}

void FakeExchange::Login(Session& s)
{
    if (mode_ == FakeMode::Mmc)
        LoginMmc(s);
    else
        LoginZmp(s);
    // Starting the script here lets it run in the same data event that completed the login.
    if (s.loggedIn)
        Run(s);
}

void FakeExchange::LoginMmc(Session& s)
{
    // Loops so that several answers arriving in one read advance several steps at once. With
    // StallLogin, step 99 matches no case, so the login never gets past the USERID prompt.
    for (bool progressed = true; progressed && !s.loggedIn;) {
        progressed = false;
        switch (s.loginStep) {
        case 0:
            if (Taken(s, "\x1B")) {
                Write(s, "\r\nUSERID <");
                s.loginStep = StallLogin ? 99 : 1;
                progressed = true;
            }
            break;
        case 1:
            if (Taken(s, Userid + ";")) {
                Write(s, "\r\nPASSWORD <");
                s.loginStep = 2;
                progressed = true;
            }
            break;
        case 2:
            if (Taken(s, Password + ";")) {
                // Banner: the fields in columns 17-20, 22-25 and 27-30.
                Write(s, "\r\n  EXCHANGE DX44 " + Field3 + "/" + Field1 + "/" + Field2 + "  READY\r\n" + std::string(1, ETB));
                s.loginStep = 3;
                progressed = true;
            }
            break;
        case 3:
            if (Taken(s, "OUTPUT=1000&XRTIO;")) {
                // The answer report to the routing command, whose number the
                // viewer notes; it is sent again later by the script, if at all.
                if (RejectRouting)
                    Write(s, "\r\n/*** ILLEGAL COMMAND ***/\r\n<");
                else
                    Write(s, Report("ANSWER", {"    ROUTING DONE", "    SEQ=" + AnswerSeq + "  OK"}));
                // The session counts as logged in whether the routing command was answered or
                // rejected.
                s.loggedIn = true;
            }
            break;
        default:
            break;
        }
    }
}

void FakeExchange::LoginZmp(Session& s)
{
    // Frames of the peer: the session open, keep-alives, answers (type 04h).
    for (;;) {
        const std::string& r = s.received;
        // Waits for at least a whole 6-byte head, then for the whole frame; a length below 2 stops
        // parsing at that frame.
        if (r.size() - s.parsed < 6)
            return;
        const std::size_t length = static_cast<std::size_t>(static_cast<unsigned char>(r[s.parsed + 2])) * 256
                                   + static_cast<unsigned char>(r[s.parsed + 3]);
        if (length < 2 || r.size() - s.parsed < length + 4)
            return;
        const auto type = static_cast<uint8_t>(r[s.parsed + 4]);
        const std::string text = r.substr(s.parsed + 6, length - 2);
        s.parsed += length + 4;
        // Moving the cursor past every parsed frame keeps later Expect steps from matching text
        // inside login frames.
        s.cursor = s.parsed;
        // With StallLogin only the first opening frame is answered; later frames are consumed
        // without reply, as are frames that do not fit the current step.
        if (StallLogin && s.loginStep > 0)
            continue;
        switch (s.loginStep) {
        case 0:
            if (type == 0x01) {
                WritePrompt(s, "\r\nMULTI PROCESSOR TEST MONITOR\r\nPASSWORD: ");
                s.loginStep = 1;
            }
            break;
        case 1:
            if (type == 0x04 && text == MonitorPassword + "\r") {
                WritePrompt(s, "\r\nMONITOR READY\r\n>" + std::string(1, ETX));
                s.loginStep = 2;
            }
            break;
        case 2:
            if (type == 0x04 && text == "MM\r") {
                WritePrompt(s, "\r\nUSERID:" + std::string(1, ETX));
                s.loginStep = 3;
            }
            break;
        case 3:
            if (type == 0x04 && text == Userid + "\r") {
                WritePrompt(s, "\r\nPASSWORD:" + std::string(1, ETX));
                s.loginStep = 4;
            }
            break;
        case 4:
            if (type == 0x04 && text == Password + "\r") {
                // Banner: the fields in columns 15-18, 20-23 and 25-28.
                WritePrompt(s, "\r\n  DX44 TEST   " + Field3 + "/" + Field1 + "/" + Field2 + " " + Userid + "\r\n<"
                                  + std::string(1, ETX));
                s.loginStep = 5;
            }
            break;
        case 5:
            if (type == 0x04 && text.find("OUTPUT=1000&XRTIO;") != std::string::npos) {
                s.loggedIn = true;
                // Returns at once, leaving any bytes after this frame unparsed for the script's
                // Expect steps.
                return;
            }
            break;
        default:
            break;
        }
    }
}

void FakeExchange::WritePrompt(Session& s, const std::string& text)
{
    if (!SplitPrompts) {
        Write(s, Frame(0x02, text));
        return;
    }
    // SplitPrompts sends the prompt as two frames in one write: an 11-byte prompt goes as 5 and
    // then 6 bytes.
    const std::size_t half = text.size() / 2;
    Write(s, Frame(0x02, text.substr(0, half)) + Frame(0x02, text.substr(half)));
}

void FakeExchange::Run(Session& s)
{
    const std::vector<Step>& script = ScriptOf(s);
    while (!s.done && !s.waiting && s.step < script.size()) {
        const Step& step = script[s.step];
        switch (step.kind) {
        case Step::Send:
            Write(s, Wire(step.bytes));
            break;
        case Step::SendRaw:
            Write(s, step.bytes);
            break;
        case Step::SendSplit: {
            const std::string wire = Wire(step.bytes);
            std::vector<std::string> pieces;
            std::size_t from = 0;
            for (std::size_t cut : step.cuts) {
                // Cuts are clamped to the wire length, and repeated or falling cuts add no empty
                // piece: a 20-byte wire with cuts {5, 5, 30} goes as bytes 0-4 and 5-19.
                cut = std::min(cut, wire.size());
                if (cut > from)
                    pieces.push_back(wire.substr(from, cut - from));
                from = std::max(from, cut);
            }
            if (from < wire.size())
                pieces.push_back(wire.substr(from));
            s.waiting = true;
            for (std::size_t k = 0; k < pieces.size(); ++k) {
                const bool last = k + 1 == pieces.size();
                // Piece k is written k times 15 ms after the step starts; only the last piece
                // advances the step and resumes the script.
                QTimer::singleShot(static_cast<int>(k) * PieceGapMs, this, [this, &s, piece = pieces[k], last] {
                    Write(s, piece);
                    if (last) {
                        s.waiting = false;
                        ++s.step;
                        Run(s);
                    }
                });
            }
            // An empty wire has no pieces, so the step is passed over at once.
            if (pieces.empty())
                s.waiting = false;
            else
                return;
            break;
        }
        case Step::Expect:
            if (!Taken(s, step.bytes))
                return;  // goes on when more bytes arrive
            break;
        case Step::Pause:
            s.waiting = true;
            // The step is counted only when the timer fires, and waiting keeps incoming bytes from
            // restarting Run in the meantime.
            QTimer::singleShot(step.ms, this, [this, &s] {
                s.waiting = false;
                ++s.step;
                Run(s);
            });
            return;
        case Step::Drop:
            // Drop closes the connection gracefully, while Silence below keeps it open but sends
            // nothing more.
            s.socket->disconnectFromHost();
            s.done = true;
            return;
        case Step::Silence:
            s.done = true;
            return;
        }
        ++s.step;
    }
    // A script run to its end marks the session done, so later bytes no longer drive it.
    if (s.step >= script.size())
        s.done = true;
}

} // namespace kestova::test
