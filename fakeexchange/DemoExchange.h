#pragma once
// The demo exchange: serves one client on loopback with an endless, steady
// mix of plain reports (several exchanges and RRNs, every urgency mark, now
// and then a burst), stamped with the clock's date and time. It takes the
// client's ACKs and says when the client has gone.

#include "platform/Clock.h"

#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace kestova::test {

class DemoExchange : public QObject {
    Q_OBJECT
public:
    DemoExchange(const Clock& clock, uint32_t seed, QObject* parent = nullptr);
    ~DemoExchange() override;

    // Listens on 127.0.0.1 (port 0: any free port).
    bool Listen(uint16_t port);
    uint16_t Port() const { return server_.serverPort(); }
    QString ErrorText() const { return server_.errorString(); }

    // Pacing: the first batch this long after the client connects, then one
    // batch every MinGapMs..MaxGapMs.
    int FirstBatchMs = 500;
    int MinGapMs = 1000;
    int MaxGapMs = 3000;

    // The next batch: one report, or now and then a burst of several.
    std::vector<std::string> NextBatch();
    // One framed report: STX CR LF, the header, the urgency / SEQ= / RRN
    // line, the body, ETX CR LF.
    std::string NextReport();

    int ReportsSent() const { return sent_; }
    int AcksReceived() const { return acks_; }

signals:
    void ClientConnected();
    // The client disconnected; nothing more is sent.
    void ClientGone();

private:
    void OnNewConnection();
    void SendBatch();
    int Between(int low, int high);

    const Clock& clock_;
    std::mt19937 random_;
    QTcpServer server_;
    QTcpSocket* client_ = nullptr;
    QTimer pace_;
    int seq_ = 0;
    int sent_ = 0;
    int acks_ = 0;
};

} // namespace kestova::test
