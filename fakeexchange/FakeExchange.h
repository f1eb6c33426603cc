#pragma once
// A fake exchange for tests and benchmarks: a TCP server on 127.0.0.1 that
// answers the plain, MMC (ESC, USERID/PASSWORD, banner, ETB, routing command,
// answer report) or ZMP (framed, test-monitor log-in) dialogue and then plays
// a script of reports on every connection: whole, in bursts, split at chosen
// byte boundaries, with pauses, dropping the connection or falling silent.

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kestova::test {

enum class FakeMode { Plain, Mmc, Zmp };

class FakeExchange : public QObject {
    Q_OBJECT
public:
    explicit FakeExchange(FakeMode mode = FakeMode::Plain, QObject* parent = nullptr);
    ~FakeExchange() override;

    // Listens on address (port 0: a free port between 20000 and 32767).
    bool Listen(uint16_t port = 0, const char* address = "127.0.0.1");
    uint16_t Port() const;
    void Close();

    // --- the script, played on each connection once the log-in is done ---
    // Text: as is in plain and MMC mode, in one data frame (type 02h) in ZMP.
    FakeExchange& Send(std::string text);
    // Bytes exactly as given, in every mode.
    FakeExchange& SendRaw(std::string bytes);
    // As Send, but written in pieces cut at the given byte offsets of the
    // bytes on the wire, a short pause between pieces.
    FakeExchange& SendSplit(std::string text, std::vector<std::size_t> cuts);
    // Waits until the peer has sent bytes containing needle.
    FakeExchange& Expect(std::string needle);
    FakeExchange& Pause(int ms);
    FakeExchange& Drop();
    // Ends the script; the connection stays open and nothing more is sent.
    FakeExchange& Silence();
    // The steps that follow are played on connection i (0 = the first) only;
    // ForEveryConnection returns to the script of all other connections.
    FakeExchange& ForConnection(int i);
    FakeExchange& ForEveryConnection();

    // --- log-in values ---
    std::string Userid = "SMITH";
    std::string Password = "SECRET";
    std::string MonitorPassword = "QZKW";
    std::string Field1 = "0022", Field2 = "0033", Field3 = "0011";
    std::string AnswerSeq = "0042";
    // Never answers beyond the first prompt.
    bool StallLogin = false;
    // ZMP: each log-in prompt goes out as two data frames, cut in its middle.
    bool SplitPrompts = false;
    // MMC: the routing command is refused with an error line and a new
    // prompt, no answer report.
    bool RejectRouting = false;

    // --- what happened ---
    int Connections() const { return static_cast<int>(sessions_.size()); }
    // All bytes the peer sent on connection i (-1: the last one).
    std::string Received(int i = -1) const;
    bool LoggedIn(int i = -1) const;
    void DropAll();

    // A report as an exchange prints it: STX CR LF, the header (exchange in
    // columns 5-21, date 23-32, time 35-42), the body lines, ETX CR LF.
    static std::string Report(const std::string& exchange, const std::vector<std::string>& body,
                              const std::string& date = "2026-12-14", const std::string& time = "12:00:00");
    static std::string HeaderLine(const std::string& exchange, const std::string& date = "2026-12-14",
                                  const std::string& time = "12:00:00");
    // ZMP blank compression: runs of 2..127 blanks as one byte 80h + n.
    static std::string CompressBlanks(const std::string& text);
    static std::string Frame(uint8_t type, const std::string& payload);

signals:
    void Activity();

private:
    struct Step {
        enum Kind { Send, SendRaw, SendSplit, Expect, Pause, Drop, Silence } kind;
        std::string bytes;
        std::vector<std::size_t> cuts;
        int ms = 0;
    };
    struct Session {
        QTcpSocket* socket = nullptr;
        std::string received;
        std::size_t cursor = 0;   // Expect searches from here
        std::size_t parsed = 0;   // ZMP frames taken from received
        int loginStep = 0;
        bool loggedIn = false;
        std::size_t step = 0;
        bool waiting = false;     // a timer will go on
        bool done = false;
        int index = 0;
    };

    // Connection i (-1: the last one); null when there is none.
    const Session* SessionAt(int i) const;
    void OnNewConnection();
    void OnData(Session& s);
    void Login(Session& s);
    void LoginMmc(Session& s);
    void LoginZmp(Session& s);
    void WritePrompt(Session& s, const std::string& text);
    void Run(Session& s);
    void Write(Session& s, const std::string& bytes);
    std::string Wire(const std::string& text) const;
    bool Taken(Session& s, const std::string& needle);

    FakeMode mode_;
    QTcpServer server_;
    std::vector<Step>& Building();
    const std::vector<Step>& ScriptOf(const Session& s) const;

    std::map<int, std::vector<Step>> scripts_;  // -1: every other connection
    int building_ = -1;
    std::vector<std::unique_ptr<Session>> sessions_;
};

} // namespace kestova::test
