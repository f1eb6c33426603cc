#pragma once
// The viewer as the report server's tests present it: multi-port mode,
// channel 33, the exchange names; and a free loopback port.

#include "core/multiport/MultiPortChannel.h"
#include "viewing/ReportServer.h"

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

} // namespace kestova::test
