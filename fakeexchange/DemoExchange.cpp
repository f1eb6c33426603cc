/*
 * Generates invented exchange reports and streams them to one loopback client. NextReport builds a
 * random report from the exchange and kind tables, stamps it with the clock's date and time, and
 * frames it through FakeExchange::Report. NextBatch groups one report or a few. The single-shot
 * pace_ timer drives SendBatch, which writes a batch and re-arms the timer with a random gap, so
 * output goes on until the client disconnects. Every random choice comes from one seeded
 * generator, so the same seed gives the same sequence of choices.
 */
#include "fakeexchange/DemoExchange.h"

#include "fakeexchange/FakeExchange.h"

#include <QHostAddress>
#include <algorithm>
#include <array>
#include <cstdio>

namespace kestova::test {

namespace {

constexpr char ACK = '\x06';

constexpr std::array<const char*, 5> Exchanges = {"NORTH", "SOUTH HARBOUR", "AIRPORT", "CENTRAL", "WESTGATE"};

// What an exchange reports: its RRN and title; traffic and clearing reports
// carry no urgency mark.
struct Kind {
    int rrn;
    const char* title;
    bool alarm;
};
// The rrn values pick the body lines in NextReport's switch; any rrn without its own case, such as
// 1692, gets the traffic table.
constexpr std::array<Kind, 8> Kinds = {{
    {168, "TRUNK CIRCUIT FAULT", true},
    {35, "SUBSCRIBER LINE FAULT", true},
    {480, "POWER SUPPLY ALARM", true},
    {4445, "SIGNALLING LINK FAILURE", true},
    {7703, "PROCESSOR LOAD HIGH", true},
    {5554, "CHARGING FILE NEARLY FULL", true},
    {121, "ALARM CLEARED", false},
    {1692, "TRAFFIC MEASUREMENT", false},
}};

// Zero-pads n to width digits without cutting longer numbers: Digits(7, 4) is "0007", while
// Digits(12345, 4) stays "12345".
std::string Digits(int n, int width)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d", width, n);
    return buf;
}

// Pads with blanks up to width but never shortens, so a title longer than 26 characters pushes the
// SEQ= field to the right.
std::string Padded(std::string text, std::size_t width)
{
    text.resize(std::max(text.size(), width), ' ');
    return text;
}

} // namespace

DemoExchange::DemoExchange(const Clock& clock, uint32_t seed, QObject* parent)
    : QObject(parent), clock_(clock), random_(seed)
{
    // The sequence starts at a random 1..9000, and NextReport steps it before each use.
    seq_ = Between(1, 9000);
    // Single-shot, so each SendBatch must restart the timer; a stop ends the stream.
    pace_.setSingleShot(true);
    connect(&server_, &QTcpServer::newConnection, this, &DemoExchange::OnNewConnection);
    connect(&pace_, &QTimer::timeout, this, &DemoExchange::SendBatch);
}

DemoExchange::~DemoExchange()
{
    // The socket goes with this object: its last signals must not reach us.
    if (client_)
        client_->disconnect(this);
}

bool DemoExchange::Listen(uint16_t port) { return server_.listen(QHostAddress::LocalHost, port); }

int DemoExchange::Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

std::string DemoExchange::NextReport()
{
    const QDateTime now = clock_.Now();
    const std::string date = now.toString(QStringLiteral("yyyy-MM-dd")).toStdString();
    const std::string time = now.toString(QStringLiteral("HH:mm:ss")).toStdString();
    const std::string exchange = Exchanges[static_cast<std::size_t>(Between(0, static_cast<int>(Exchanges.size()) - 1))];
    const Kind& kind = Kinds[static_cast<std::size_t>(Between(0, static_cast<int>(Kinds.size()) - 1))];

    std::string urgency = "   ";
    if (kind.alarm) {
        const int roll = Between(0, 99);
        // Only alarm kinds roll an urgency: 0-34 gives no mark (35 in 100), 35-59 one star, 60-81
        // two and 82-99 three.
        urgency = roll < 35 ? "   " : roll < 60 ? "  *" : roll < 82 ? " **" : "***";
    }
    // Counts 1..9999 and wraps: 9998 becomes 9999, and 9999 becomes 0 + 1 = 1, never 0.
    seq_ = seq_ % 9999 + 1;
    std::vector<std::string> body = {urgency + "  " + Padded(kind.title, 26) + "SEQ=" + Digits(seq_, 4) + ".   "
                                     + Digits(kind.rrn, 4)};
    switch (kind.rrn) {
    case 168:
        body.push_back("    TRUNK GROUP    TG" + Digits(Between(1, 120), 3) + "   CIRCUIT " + Digits(Between(1, 31), 2));
        body.push_back("    STATE          BLOCKED BY SYSTEM");
        break;
    case 35:
        body.push_back("    EQUIPMENT      LC-" + Digits(Between(1, 16), 2) + "-" + Digits(Between(0, 63), 2));
        body.push_back("    FAULT          LOOP CURRENT LOW");
        break;
    case 480:
        body.push_back("    RACK           " + Digits(Between(1, 12), 2) + "   SHELF " + Digits(Between(1, 8), 2));
        body.push_back("    VOLTAGE        BELOW LIMIT");
        break;
    case 4445:
        body.push_back("    LINK SET       LS" + Digits(Between(1, 20), 2) + "   LINK " + Digits(Between(0, 15), 2));
        body.push_back("    CAUSE          NO ACKNOWLEDGEMENT");
        break;
    case 7703:
        body.push_back("    PROCESSOR      CP-" + Digits(Between(0, 3), 1) + "   LOAD " + Digits(Between(85, 99), 2) + " PCT");
        body.push_back("    ACTION         CALL ATTEMPTS LIMITED");
        break;
    case 5554:
        body.push_back("    FILE           CHG" + Digits(Between(1, 9), 3) + "   USED " + Digits(Between(90, 99), 2) + " PCT");
        body.push_back("    ACTION         TRANSFER THE FILE");
        break;
    case 121:
        body.push_back("    CLEARED        SEQ " + Digits(Between(1, 9999), 4));
        body.push_back("    BY             OPERATOR");
        break;
    default:
        body.push_back("    PERIOD         15 MIN   ROUTE    CALLS   ANSWERED");
        for (int route = 0, routes = Between(2, 5); route < routes; ++route) {
            const int calls = Between(50, 900);
            // Answered is a random 60-95 percent of calls, using integer division: 400 calls at 75
            // gives 300.
            body.push_back("                            R" + Digits(route + 1, 3) + "     " + Digits(calls, 5) + "   "
                           + Digits(calls * Between(60, 95) / 100, 5));
        }
        break;
    }
    body.push_back("    END OF REPORT");
    return FakeExchange::Report(exchange, body, date, time);
}

std::vector<std::string> DemoExchange::NextBatch()
{
    // One draw in ten (a 0 from 0..9) makes a burst of 3 to 6 reports; otherwise the batch is a
    // single report.
    const int count = Between(0, 9) == 0 ? Between(3, 6) : 1;
    std::vector<std::string> batch;
    for (int k = 0; k < count; ++k)
        batch.push_back(NextReport());
    return batch;
}

void DemoExchange::OnNewConnection()
{
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
        // client_ is not cleared when the client disconnects, so once a client has connected every
        // later connection is aborted.
        if (client_) {
            // One client at a time, as on an exchange's report output.
            socket->abort();
            socket->deleteLater();
            continue;
        }
        client_ = socket;
        // Reparented so the socket is deleted along with this object, which is why the destructor
        // cuts its signals first.
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this] {
            const QByteArray bytes = client_->readAll();
            // Only ACK bytes are counted; everything else the client sends is read and dropped.
            acks_ += static_cast<int>(std::count(bytes.begin(), bytes.end(), ACK));
        });
        connect(socket, &QTcpSocket::disconnected, this, [this] {
            // Stops the pacing timer so that no batch is attempted after the client has gone.
            pace_.stop();
            emit ClientGone();
        });
        pace_.start(FirstBatchMs);
        emit ClientConnected();
    }
}

void DemoExchange::SendBatch()
{
    // Without a connected client it neither writes nor re-arms the timer, so the stream ends here.
    if (!client_ || client_->state() != QAbstractSocket::ConnectedState)
        return;
    for (const std::string& report : NextBatch()) {
        client_->write(report.data(), static_cast<qint64>(report.size()));
        ++sent_;
    }
    client_->flush();
    // uniform_int_distribution needs low <= high, so a MaxGapMs below MinGapMs gives a fixed gap:
    // with 1000 and 800 the gap is always 1000 ms.
    pace_.start(Between(MinGapMs, std::max(MinGapMs, MaxGapMs)));
}

} // namespace kestova::test
