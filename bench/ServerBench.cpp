// The report server with 24 loopback client viewers in one process: reports
// per second from the dispatch (ServerFeed's queue) to every client, the
// latency from the queueing of a report to a client's receipt of its ETX
// (median, 99th percentile), then the same with one client that stops
// reading, and the peak memory. The baseline writes the same bytes straight
// to 24 sockets, without the server's batching.
// Usage: kestova_server_bench [reports=2000] [paced rate per second=50]

#include "core/multiport/MultiPortChannel.h"
#include "platform/Clock.h"
#include "viewing/ReportServer.h"
#include "viewing/ServerFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace kestova;
using SteadyClock = std::chrono::steady_clock;

namespace {

// Both the server runs and the raw runs wait until this many connections exist before any timing
// starts.
constexpr int kClients = 24;

// The host keeps multi-port mode on and owns the channel 33 that the server asks for; its exchange
// name list stays value-initialised.
struct BenchHost : ServerHost {
    MultiPortChannel channel{33};
    ExchangeNameList names{};
    bool UseMulti() const override { return true; }
    MultiPortChannel* Channel33() override { return &channel; }
    const ExchangeNameList& ExchangeNames() const override { return names; }
};

// Report and Reader::Take both read this steady clock, so a T= stamp minus the receipt time gives
// a latency inside this one process.
int64_t NowUs()
{
    return std::chrono::duration_cast<std::chrono::microseconds>(SteadyClock::now().time_since_epoch()).count();
}

// A report of 20 lines; its header carries the time it was queued.
std::vector<std::string> Report(int k)
{
    std::vector<std::string> lines;
    // Take reads the decimal digits after T= with strtoll, which stops at the space before K=.
    lines.push_back("    BENCH EXCHANGE    2026-12-14  10:20:30  T=" + std::to_string(NowUs()) + " K=" + std::to_string(k));
    for (int i = 1; i < 20; ++i)
        lines.push_back("    LINE " + std::to_string(i) + std::string(40, '.'));
    return lines;
}

// One client viewer: counts the reports whose ETX arrived and notes each
// report's latency from its T= field.
struct Reader {
    std::unique_ptr<QTcpSocket> socket = std::make_unique<QTcpSocket>();
    std::string pending;
    int reports = 0;
    std::vector<int64_t> latencyUs;
    bool reading = true;

    // Bytes pile up in pending, and each complete report, ended by "\x03\r\n", is counted and cut
    // off; a partial report waits there for the next readyRead. The clock is read once per read,
    // so every report finished by the same read shares that receipt time. A reader that has
    // stopped returns without calling readAll.
    void Take()
    {
        if (!reading)
            return;
        const QByteArray bytes = socket->readAll();
        const int64_t now = NowUs();
        pending.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
        std::size_t end;
        while ((end = pending.find("\x03\r\n")) != std::string::npos) {
            // Only a T= that lies before this ETX counts, so a report without one adds to the
            // count but adds no latency.
            const std::size_t t = pending.find("T=");
            if (t != std::string::npos && t < end)
                latencyUs.push_back(now - std::strtoll(pending.c_str() + t + 2, nullptr, 10));
            ++reports;
            // end + 3 also removes the three terminator bytes.
            pending.erase(0, end + 3);
        }
    }
};

// Events are processed for up to 2 ms at a time until done returns true; there is no timeout.
void Spin(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
}

struct Figures {
    double reportsPerSecond = 0;
    int64_t medianUs = 0, p99Us = 0;
};

// Latencies are pooled from reading clients only, while the rate counts each report once, not once
// per client. With 2000 reports and 24 readers there are 48000 samples: the median is at index
// 24000 and p99 at min(47999, 47520) = 47520.
Figures Summarise(std::vector<Reader>& readers, double seconds, int reports)
{
    std::vector<int64_t> all;
    for (const Reader& r : readers)
        if (r.reading)
            all.insert(all.end(), r.latencyUs.begin(), r.latencyUs.end());
    std::sort(all.begin(), all.end());
    Figures f;
    f.reportsPerSecond = reports / seconds;
    if (!all.empty()) {
        f.medianUs = all[all.size() / 2];
        f.p99Us = all[std::min(all.size() - 1, all.size() * 99 / 100)];
    }
    return f;
}

// Pushes reports into the queue at rate per second (0: all at once) and
// waits until every reading client has them all.
Figures RunServer(int reports, int rate, bool oneStops)
{
    ServerState state;
    BenchHost host;
    SystemClock clock;
    ReportServer server(state, host, clock);
    // Listening without a port makes the system choose a free one; the probe reads it and closes,
    // and the server then listens on that port.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    const uint16_t port = probe.serverPort();
    probe.close();
    if (!server.Listen(port)) {
        std::fprintf(stderr, "cannot listen on %u\n", port);
        std::exit(1);
    }
    server.StartSending();
    std::vector<Reader> readers(kClients);
    for (Reader& r : readers) {
        QObject::connect(r.socket.get(), &QTcpSocket::readyRead, [&r] { r.Take(); });
        r.socket->connectToHost(QHostAddress::LocalHost, port);
    }
    Spin([&] { return server.ServerConnCount() == kClients; });
    // Once the socket's read buffer holds 4096 bytes, Qt stops reading from the connection, so the
    // kernel buffers fill and the server meets a client that does not drain.
    if (oneStops) {
        readers[0].reading = false;
        readers[0].socket->setReadBufferSize(4096);
    }
    QElapsedTimer timer;
    timer.start();
    int queued = 0;
    Spin([&] {
        // The +1 lets the first report go at time 0. At rate 50 and 1000 ms elapsed, 50 × 1000 /
        // 1000 + 1 = 51 reports are due, capped at reports. A rate of 0 queues everything in the
        // first pass.
        const int due = rate == 0 ? reports : std::min<int>(reports, static_cast<int>(timer.elapsed() * rate / 1000) + 1);
        while (queued < due)
            AppendServerFeed(state.ServerSendQueue, Report(queued++));
        // The stopped client is left out, since it never receives them all.
        return queued == reports && std::all_of(readers.begin(), readers.end(), [&](const Reader& r) {
                   return !r.reading || r.reports == reports;
               });
    });
    // The elapsed time runs until the last reader has the last ETX, so it includes delivery as
    // well as queueing.
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    return Summarise(readers, seconds, reports);
}

// The same bytes written to every client as each report is made.
Figures RunRawWrite(int reports, int rate)
{
    QTcpServer listener;
    listener.listen(QHostAddress::LocalHost);
    std::vector<QTcpSocket*> accepted;
    QObject::connect(&listener, &QTcpServer::newConnection, [&] {
        while (listener.hasPendingConnections())
            accepted.push_back(listener.nextPendingConnection());
    });
    std::vector<Reader> readers(kClients);
    for (Reader& r : readers) {
        QObject::connect(r.socket.get(), &QTcpSocket::readyRead, [&r] { r.Take(); });
        r.socket->connectToHost(QHostAddress::LocalHost, listener.serverPort());
    }
    Spin([&] { return accepted.size() == kClients; });
    QElapsedTimer timer;
    timer.start();
    int queued = 0;
    Spin([&] {
        const int due = rate == 0 ? reports : std::min<int>(reports, static_cast<int>(timer.elapsed() * rate / 1000) + 1);
        while (queued < due) {
            // The framing (STX line, lines ended by CR LF, ETX line) ends each report with the
            // terminator that Take looks for.
            std::string bytes = "\x02\r\n";
            for (const std::string& l : Report(queued++))
                bytes += l + "\r\n";
            bytes += "\x03\r\n";
            for (QTcpSocket* s : accepted)
                s->write(bytes.data(), static_cast<qint64>(bytes.size()));
        }
        // Every reader must finish here, because no client stops in the raw runs.
        return queued == reports &&
               std::all_of(readers.begin(), readers.end(), [&](const Reader& r) { return r.reports == reports; });
    });
    const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
    for (QTcpSocket* s : accepted)
        delete s;
    return Summarise(readers, seconds, reports);
}

void Print(const char* what, const Figures& f)
{
    std::printf("%-44s %9.1f reports/s  latency median %7.2f ms  p99 %7.2f ms\n", what, f.reportsPerSecond,
                static_cast<double>(f.medianUs) / 1000.0, static_cast<double>(f.p99Us) / 1000.0);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int reports = argc > 1 ? std::atoi(argv[1]) : 2000;
    const int rate = argc > 2 ? std::atoi(argv[2]) : 50;
    std::printf("%d clients, %d reports of 20 lines (about 1 KB each)\n", kClients, reports);
    Print("server, backlog at once", RunServer(reports, 0, false));
    Print("raw write, backlog at once", RunRawWrite(reports, 0));
    // The paced runs use a quarter of the reports, at least one; the default of 500 at 50/s takes
    // about 10 s.
    const int paced = std::max(1, reports / 4);
    Print(("server, paced " + std::to_string(rate) + "/s").c_str(), RunServer(paced, rate, false));
    Print("server, paced, one client stops reading", RunServer(paced, rate, true));
    Print(("raw write, paced " + std::to_string(rate) + "/s").c_str(), RunRawWrite(paced, rate));
    // ru_maxrss is the peak for the whole process, so it covers all five runs, not only the last.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("peak memory %ld KB\n", usage.ru_maxrss);
    return 0;
}
