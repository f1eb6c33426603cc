// The collector under load, run as its own process in test mode: 32 loopback
// exchanges each send their reports of 20 lines as fast as the collector
// takes them (a window of reports not yet acknowledged by ACK), and a viewer
// on the link reads the summary lines. Prints the reports stored per second,
// the collector's CPU time per report, its peak memory, and the latency from
// a report's ETX to its index record on disk and to its summary line at the
// viewer, and with a window the rate the pump's rules allow. Then the same
// bytes go into a plain TCP-to-file sink (one socat per source) as the
// ceiling.
// Usage: kestova_collector_bench [reports per source=2000] [window=8, 0 = all at once]
//        [folder=$TMPDIR or /tmp]

#include "core/store/DayStore.h"
#include "core/store/ReportIndex.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace kestova;
namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

namespace {

constexpr int kSources = 32;
constexpr int kLinesPerReport = 20;

// Run settings: reports per source, the window (0 means no limit on unacknowledged reports) and
// the folder that holds the scratch trees.
struct Options {
    int reports = 2000;
    int window = 8;
    std::string folder;
};

// For n from 1 to 32 this gives SRC01 to SRC32. The viewer handler reads n back from exactly the
// two characters after "SRC", so the number must stay two digits wide.
std::string Name(int n)
{
    char name[8];
    std::snprintf(name, sizeof name, "SRC%02d", n);
    return name;
}

// Header (exchange in columns 5-21, date 23-32, time 35-42) and 19 lines. All
// reports carry one time, so every index record is appended at the end.
std::string ReportText(int n, int k, const std::string& date, const std::string& time)
{
    // Four spaces and the name, padded to 21 characters, put the exchange in columns 5-21. For n =
    // 7, "    SRC07" is 9 characters and gets 12 spaces.
    std::string header = "    " + Name(n);
    header.resize(21, ' ');
    header += " " + date + "  " + time;
    char first[64];
    // k is written as five digits after an R. The viewer handler takes k back from the five
    // characters after the R at index 28 of a summary line, so k must stay below 100000 to
    // round-trip.
    std::snprintf(first, sizeof first, "*** R%05d ALARM TRUNK GROUP FAULT", k);
    std::string text = "\x02\r\n" + header + "\r\n" + first + "\r\n";
    char seq[48];
    std::snprintf(seq, sizeof seq, "    SEQ=%04d  RRN=%05d", k % 10000, 1000 + k % 300);
    text += std::string(seq) + "\r\n";
    for (int i = 3; i < kLinesPerReport; ++i)
        text += "    TRUNK GROUP   17   CIRCUIT   " + std::to_string(i) + "   STATE FAULTY BLOCKED\r\n";
    // The report ends with the ETX line. Feed stamps the send time after the whole text is
    // written, so latencies start at the ETX.
    return text + "\x03\r\n";
}

// One source: a server the collector (or socat) connects to; reports leave
// while fewer than window are unacknowledged.
struct Exchange {
    // 1-based number, matched against the Exchange field of index records and the digits after SRC
    // in summary lines.
    int n = 0;
    QTcpServer server;
    // Null until the collector (or socat) connects. Feed sends nothing while it is null.
    QTcpSocket* conn = nullptr;
    int sent = 0;
    int acked = 0;
    // One send time per report, indexed by k. Sized in main before any sending.
    std::vector<SteadyClock::time_point> etx;
    std::vector<std::string> texts;
};

double Ms(SteadyClock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

struct Latencies {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    std::string Text()
    {
        if (ms.empty())
            return "none";
        std::sort(ms.begin(), ms.end());
        // The quantile index is q times the count, clamped to the last element. With 200 samples
        // p99 reads index 198; with one sample every quantile is that sample.
        auto at = [&](double q) { return ms[std::min(ms.size() - 1, static_cast<std::size_t>(q * ms.size()))]; };
        char text[128];
        std::snprintf(text, sizeof text, "median %.1f ms, p99 %.1f ms, max %.1f ms", at(0.5), at(0.99), ms.back());
        return text;
    }
};

long ProcTicks(qint64 pid)
{
    // Returns 0 when the file cannot be read, for example after the process has exited.
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The process name in parentheses may contain spaces, so fields are counted after the last
    // ')'. The field right after ") " is field 3, so fields 14 and 15 are utime and stime in clock
    // ticks.
    const auto close = stat.rfind(')');
    if (close == std::string::npos)
        return 0;
    std::istringstream fields(stat.substr(close + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && fields >> f; ++i) {
        if (i == 14)
            utime = std::stol(f);
        if (i == 15)
            stime = std::stol(f);
    }
    return utime + stime;
}

long PeakKb(qint64 pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

uint16_t FreePort()
{
    QTcpServer probe;
    // Port 0 lets the system pick a port. The probe closes when it goes out of scope, so the port
    // is only likely to be free when the collector binds it.
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

bool Listen(Exchange& x)
{
    // Up to 500 random ports in 20000-31999. False makes main exit.
    for (int attempt = 0; attempt < 500; ++attempt)  // the collector keeps ports in 15 bits
        if (x.server.listen(QHostAddress::LocalHost, static_cast<uint16_t>(20000 + std::rand() % 12000)))
            return true;
    return false;
}

void Feed(Exchange& x, const Options& o)
{
    // Sends while connected, reports remain, and the unacknowledged count is below the window.
    // With window 8, sent 10 and acked 3 give 7 in flight, so exactly one more report leaves.
    while (x.conn && x.sent < o.reports && (o.window == 0 || x.sent - x.acked < o.window)) {
        x.conn->write(x.texts[static_cast<std::size_t>(x.sent)].data(),
                      static_cast<qint64>(x.texts[static_cast<std::size_t>(x.sent)].size()));
        // write only queues the bytes in the socket, so this is the time the report was handed to
        // Qt.
        x.etx[static_cast<std::size_t>(x.sent)] = SteadyClock::now();
        ++x.sent;
    }
}

void Serve(std::vector<std::unique_ptr<Exchange>>& exchanges, const Options& o)
{
    for (auto& xp : exchanges) {
        Exchange* x = xp.get();
        // o is captured by reference, so the Options passed in must outlive the servers. Each new
        // connection replaces conn.
        QObject::connect(&x->server, &QTcpServer::newConnection, [x, &o] {
            x->conn = x->server.nextPendingConnection();
            QObject::connect(x->conn, &QTcpSocket::readyRead, [x, &o] {
                const QByteArray got = x->conn->readAll();
                // Each ACK byte frees one window slot, after which Feed tops the window up.
                x->acked += static_cast<int>(got.count('\x06'));
                Feed(*x, o);
            });
            // Fills the first window as soon as the source is connected.
            Feed(*x, o);
        });
    }
}

int RunCollector(const Options& o, std::vector<std::unique_ptr<Exchange>>& exchanges)
{
    const std::string root = o.folder + "/kestova_collector_bench/";
    // The scratch tree is wiped first and, like the copied collector, removed at the end of the
    // run.
    fs::remove_all(root);
    fs::create_directories(root + "program");
    fs::create_directories(root + "data");
    fs::copy_file(KESTOVA_SERVICE_EXE, root + "program/KestovaService");
    std::string exc, multi;
    for (auto& x : exchanges) {
        const std::string nn = Name(x->n).substr(3);
        // Maps each two-digit exchange number to its SRC name.
        exc += "EXCH" + nn + "=" + Name(x->n) + "\r\n";
        // Per source, a socket block with the loopback address and the port of that exchange's
        // server.
        multi += "Socket" + nn + "Active=TRUE\r\nSocket" + nn + "Address=127.0.0.1\r\nSocket" + nn
                 + "Port=" + std::to_string(x->server.serverPort()) + "\r\n";
    }
    std::ofstream(root + "data/Kestova.Exc", std::ios::binary) << exc;
    const uint16_t viewerPort = FreePort();
    std::ofstream(root + "program/KestovacSC.INI", std::ios::binary)
        << "[Preferences]\r\nDataDir=" << root << "data/\r\nServerPort=" << viewerPort << "\r\n[MultiPort]\r\n"
        << multi << "[Status]\r\nStatusDir=" << root << "status/\r\n";

    QProcess collector;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and XDG_CONFIG_HOME point into the scratch root, which is deleted at the end.
    env.insert("HOME", QString::fromStdString(root + "home"));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(root + "config"));
    collector.setProcessEnvironment(env);
    collector.setProcessChannelMode(QProcess::ForwardedChannels);
    collector.start(QString::fromStdString(root + "program/KestovaService"), {"TEST"});
    if (!collector.waitForStarted(10000)) {
        std::fprintf(stderr, "cannot start the collector\n");
        return 1;
    }
    const qint64 pid = collector.processId();

    QTcpSocket viewer;
    // Up to 200 tries, each waiting up to 100 ms and then sleeping 50 ms, since the collector's
    // listener may not be open yet.
    for (int i = 0; i < 200 && viewer.state() != QAbstractSocket::ConnectedState; ++i) {
        viewer.connectToHost(QHostAddress::LocalHost, viewerPort);
        if (!viewer.waitForConnected(100))
            usleep(50000);
    }

    const int total = kSources * o.reports;
    const std::string today = QDate::currentDate().toString("yyyyMMdd").toStdString();
    // Today's index file, by the same current date that main put into every report header.
    const std::string indexFile = ReportIndexFile(DayFolder(root + "data/", today), today);
    // Sized kSources + 1 so exchange numbers index directly. The per-source count of records seen
    // is taken as the k of the next record, which assumes a source's records arrive in send order.
    std::vector<int> indexSeen(kSources + 1, 0), summarySeen(kSources + 1, 0);
    Latencies toIndex, toSummary;
    int records = 0, summaries = 0;
    std::size_t indexOffset = 0;
    std::string viewerText;
    SteadyClock::time_point start{}, lastStored{};
    long ticksAtStart = 0;

    QTimer poll;
    poll.setInterval(1);
    // Every 1 ms the index is reopened and whole records are read from indexOffset. A partial
    // record at the end fails the read and is read in full on a later tick, because the offset
    // only moves by whole records.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        std::ifstream in(indexFile, std::ios::binary);
        if (!in)
            return;
        in.seekg(static_cast<std::streamoff>(indexOffset));
        T_ReportIndex_rec rec;
        while (in.read(reinterpret_cast<char*>(&rec), sizeof rec)) {
            indexOffset += sizeof rec;
            const int n = rec.Exchange;
            // Records with other exchange numbers still advance the offset but are not counted.
            if (n < 1 || n > kSources)
                continue;
            const int k = indexSeen[static_cast<std::size_t>(n)]++;
            // The time of the latest record seen, which ends the throughput interval.
            lastStored = SteadyClock::now();
            toIndex.Add(Ms(lastStored - exchanges[static_cast<std::size_t>(n - 1)]->etx[static_cast<std::size_t>(k)]));
            ++records;
        }
    });
    QObject::connect(&viewer, &QTcpSocket::readyRead, [&] {
        viewerText += viewer.readAll().toStdString();
        // Splits on CRLF. An unfinished tail stays in viewerText for the next readyRead.
        for (std::size_t end; (end = viewerText.find("\r\n")) != std::string::npos; viewerText.erase(0, end + 2)) {
            const std::string line = viewerText.substr(0, end);
            // Only lines at least 38 characters long that start with SRC and have the R at index
            // 28 are taken as summary lines of these reports.
            if (line.size() < 38 || line.compare(0, 3, "SRC") != 0 || line[28] != 'R')
                continue;
            const int n = std::atoi(line.substr(3, 2).c_str());
            const int k = std::atoi(line.substr(29, 5).c_str());
            // k must be below the report count so the etx lookup stays in range.
            if (n < 1 || n > kSources || k >= o.reports)
                continue;
            toSummary.Add(Ms(SteadyClock::now() - exchanges[static_cast<std::size_t>(n - 1)]->etx[static_cast<std::size_t>(k)]));
            ++summarySeen[static_cast<std::size_t>(n)];
            ++summaries;
        }
    });
    poll.start();

    // The first source pass comes 4 s after the start; the load begins with
    // the first connection.
    QTimer watch;
    watch.setInterval(5);
    bool started = false;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Time and CPU ticks start at the first connection, so the collector's startup and its
        // wait before the first source pass are left out.
        if (!started && std::any_of(exchanges.begin(), exchanges.end(), [](auto& x) { return x->conn != nullptr; })) {
            started = true;
            start = SteadyClock::now();
            ticksAtStart = ProcTicks(pid);
        }
        // The run ends once every record and summary is seen, or 600 s after the start.
        const bool timeUp = started && Ms(SteadyClock::now() - start) > 600000;
        if ((records >= total && summaries >= total) || timeUp)
            QCoreApplication::quit();
    });
    watch.start();
    QCoreApplication::exec();
    poll.stop();
    watch.stop();

    // Read before terminate, while the /proc entries still exist.
    const long ticks = ProcTicks(pid) - ticksAtStart;
    const long peakKb = PeakKb(pid);
    collector.terminate();
    collector.waitForFinished(20000);

    // Seconds from the first connection to the last index record seen.
    const double seconds = Ms(lastStored - start) / 1000.0;
    // Ticks divided by _SC_CLK_TCK give seconds; times 1000 gives ms.
    const double cpuMs = 1000.0 * static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
    std::printf("collector, window %d: %d of %d reports stored in %.2f s: %.0f reports/s\n", o.window, records, total,
                seconds, records / seconds);
    std::printf("  CPU %.0f ms in all, %.1f us per report; peak resident %ld KB\n", cpuMs,
                1000.0 * cpuMs / std::max(records, 1), peakKb);
    std::printf("  ETX to index record on disk: %s\n", toIndex.Text().c_str());
    std::printf("  ETX to summary at the viewer (%d seen): %s\n", summaries, toSummary.Text().c_str());
    // The pump's own bound while a window keeps every source's queue short:
    // a pass hands over at most 1,001 queued lines (a report is its lines,
    // its STX entry and its ETX line) and one report a source unless that
    // source's queue holds 1,000 lines; passes are 10 ms apart at best. With
    // every window full a report waits for the other reports in flight
    // (Little's law).
    const int windowLines = o.window * (kLinesPerReport + 2);
    // With the defaults, the window holds 8 × 22 = 176 lines and perPass is min(1001 / 22 = 45,
    // 32) = 32, so the ceiling is 3200 reports/s. Then 256 reports are in flight, which at 3200/s
    // is 80 ms each on average.
    if (o.window > 0 && windowLines < 1000) {
        const int perPass = std::min(1001 / (kLinesPerReport + 2), kSources);
        const double ceiling = perPass * 100.0;
        const double rate = records / seconds;
        std::printf("  tick ceiling %d reports a pass, %.0f reports/s: stored rate %.0f %% of it; reports in flight "
                    "%d, so %.1f ms from ETX to store on average at the stored rate\n",
                    perPass, ceiling, 100.0 * rate / ceiling, o.window * kSources, 1000.0 * o.window * kSources / rate);
    }
    fs::remove_all(root);
    // Any missing index record gives 1, and main then skips the socat run.
    return records == total ? 0 : 1;
}

int RunSocat(const Options& o, std::vector<std::unique_ptr<Exchange>>& exchanges)
{
    const std::string root = o.folder + "/kestova_socat_bench/";
    fs::remove_all(root);
    fs::create_directories(root);
    // The sink run ends when the files together hold this many bytes.
    std::size_t totalBytes = 0;
    for (auto& x : exchanges)
        for (const auto& t : x->texts)
            totalBytes += t.size();
    std::vector<std::unique_ptr<QProcess>> sinks;
    const auto start = SteadyClock::now();
    for (auto& x : exchanges) {
        auto p = std::make_unique<QProcess>();
        // socat -u copies one way, from a connection to the exchange's server into a new file per
        // source. The connection starts Feed, which sends everything because the window is 0.
        p->start("socat", {"-u", QString("TCP:127.0.0.1:%1").arg(x->server.serverPort()),
                           QString::fromStdString("CREATE:" + root + Name(x->n))});
        sinks.push_back(std::move(p));
    }
    SteadyClock::time_point end{};
    QTimer watch;
    watch.setInterval(2);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        std::size_t bytes = 0;
        for (auto& x : exchanges) {
            std::error_code ec;
            // A file socat has not created yet counts as 0 bytes.
            const auto size = fs::file_size(root + Name(x->n), ec);
            bytes += ec ? 0 : size;
        }
        // Stops at the full byte count or after 120 s.
        if (bytes >= totalBytes || Ms(SteadyClock::now() - start) > 120000) {
            end = SteadyClock::now();
            QCoreApplication::quit();
        }
    });
    watch.start();
    QCoreApplication::exec();
    // Closing the sending side lets each socat see end of input and exit.
    for (auto& x : exchanges)
        if (x->conn)
            x->conn->disconnectFromHost();
    for (auto& p : sinks)
        p->waitForFinished(5000);
    // start was taken before the socat processes were launched, so their startup counts in the
    // time.
    const double seconds = Ms(end - start) / 1000.0;
    const double reports = static_cast<double>(kSources) * o.reports;
    std::printf("socat TCP-to-file sink: %.1f MB in %.2f s: %.0f reports/s, %.1f MB/s (process start included)\n",
                static_cast<double>(totalBytes) / 1e6, seconds, reports / seconds,
                static_cast<double>(totalBytes) / 1e6 / seconds);
    fs::remove_all(root);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Options o;
    if (argc > 1)
        o.reports = std::max(1, std::atoi(argv[1]));
    if (argc > 2)
        o.window = std::max(0, std::atoi(argv[2]));
    const char* tmp = std::getenv("TMPDIR");
    // The third argument wins, then a non-empty TMPDIR, then /tmp.
    o.folder = argc > 3 ? argv[3] : (tmp && *tmp ? tmp : "/tmp");

    const QDateTime now = QDateTime::currentDateTime();
    // The header date is yyyy-MM-dd, while RunCollector names the index by yyyyMMdd of the same
    // day.
    const std::string date = now.toString("yyyy-MM-dd").toStdString();
    const std::string time = now.toString("hh:mm:ss").toStdString();
    // Builds 32 listening exchanges with every report text prepared in advance, sized by
    // o.reports. Only the window comes from opts, through Serve. A failed Listen exits with 1.
    auto make = [&](const Options& opts) {
        std::vector<std::unique_ptr<Exchange>> exchanges;
        for (int n = 1; n <= kSources; ++n) {
            auto x = std::make_unique<Exchange>();
            x->n = n;
            x->etx.resize(static_cast<std::size_t>(o.reports));
            for (int k = 0; k < o.reports; ++k)
                x->texts.push_back(ReportText(n, k, date, time));
            if (!Listen(*x))
                std::exit(1);
            exchanges.push_back(std::move(x));
        }
        Serve(exchanges, opts);
        return exchanges;
    };
    {
        // The block destroys these exchanges, closing their servers, before the socat run gets
        // fresh ones.
        auto exchanges = make(o);
        if (RunCollector(o, exchanges) != 0)
            return 1;
    }
    // The sink acknowledges nothing: everything is sent at once.
    Options blast = o;
    blast.window = 0;
    auto exchanges = make(blast);
    return RunSocat(blast, exchanges);
}
