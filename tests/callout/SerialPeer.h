#pragma once
// A scripted device on a socat pty pair: DIR/COMn is our end, the script's
// stdin and stdout the device's. The script lives in tests/callout/peers/.

#include <QFile>
#include <QProcess>
#include <QTest>

#include <string>

namespace kestova::test {

class SerialPeer {
public:
    // Starts script with args; true once the link DIR/COMn and the file
    // the script makes when it is ready exist.
    bool Start(const std::string& dir, int n, const std::string& script, const QStringList& args,
               const std::string& readyFile)
    {
        link_ = dir + "COM" + std::to_string(n);
        QString command = "python3 -u " + QString(KESTOVA_SOURCE_DIR) + "/tests/callout/peers/" +
                          QString::fromStdString(script);
        for (const QString& a : args)
            command += " " + a;
        process_.start("socat", {QString::fromStdString("pty,raw,echo=0,link=" + link_), "SYSTEM:" + command});
        if (!process_.waitForStarted(5000))
            return false;
        const bool ready = QTest::qWaitFor(
            [&] {
                return QFile::exists(QString::fromStdString(link_)) && QFile::exists(QString::fromStdString(readyFile));
            },
            30000);
        if (!ready)
            qWarning("serial peer not ready (socat state %d): %s", int(process_.state()),
                     process_.readAllStandardError().constData());
        return ready;
    }
    // The device goes away, as one unplugged does: its end of the pty closes.
    void Stop()
    {
        process_.terminate();
        process_.waitForFinished(5000);
    }
    ~SerialPeer() { Stop(); }

private:
    QProcess process_;
    std::string link_;
};

} // namespace kestova::test
