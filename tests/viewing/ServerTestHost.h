#pragma once
// The viewer as the report server's tests present it: multi-port mode,
// channel 33, the exchange names; and free loopback ports.

#include "core/multiport/MultiPortChannel.h"
#include "viewing/ReportServer.h"

#include <QRandomGenerator>
#include <QTcpServer>

namespace kestova::test {

struct ServerTestHost : ServerHost {
    bool multi = true;
    MultiPortChannel channel{33};
    ExchangeNameList names{};
    std::vector<std::string> errors;
    bool UseMulti() const override { return multi; }
    MultiPortChannel* Channel33() override { return &channel; }
    const ExchangeNameList& ExchangeNames() const override { return names; }
    void LogError(const std::string& text) override { errors.push_back(text); }
};

inline uint16_t FreePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// The port settings hold 16 bits: listen below 32768.
inline bool ListenLow(QTcpServer& server)
{
    for (int i = 0; i < 200; ++i)
        if (server.listen(QHostAddress::LocalHost, static_cast<quint16>(20000 + QRandomGenerator::global()->bounded(12768))))
            return true;
    return false;
}

inline uint16_t FreeLowPort()
{
    QTcpServer probe;
    return ListenLow(probe) ? probe.serverPort() : 0;
}

} // namespace kestova::test
