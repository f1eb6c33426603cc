/*
 * Translates Qt socket errors into Windows socket error numbers and their texts, formats a code as
 * five digits, and turns on TCP keep-alive at a given timing. WinsockErrorCode's results all
 * appear in WinsockErrorText's table, which also holds 10051, 10064 and 10065, codes that
 * WinsockErrorCode never returns.
 */
#include "platform/SocketErrors.h"

#include <cstdio>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace kestova {

int WinsockErrorCode(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::ConnectionRefusedError: return 10061;
    case QAbstractSocket::RemoteHostClosedError: return 10054;
    case QAbstractSocket::HostNotFoundError: return 11001;
    case QAbstractSocket::SocketAccessError: return 10013;
    case QAbstractSocket::SocketResourceError: return 10055;
    case QAbstractSocket::SocketTimeoutError: return 10060;
    case QAbstractSocket::DatagramTooLargeError: return 10040;
    case QAbstractSocket::NetworkError: return 10050;
    case QAbstractSocket::AddressInUseError: return 10048;
    case QAbstractSocket::SocketAddressNotAvailableError: return 10049;
    case QAbstractSocket::UnsupportedSocketOperationError: return 10045;
    case QAbstractSocket::UnfinishedSocketOperationError: return 10036;
    // Every proxy failure collapses into 10060, so the text shown is "Connection timed out".
    case QAbstractSocket::ProxyAuthenticationRequiredError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
    case QAbstractSocket::ProxyProtocolError: return 10060;
    case QAbstractSocket::OperationError: return 10022;
    // UnknownSocketError and any unlisted error become 10053, "Software caused connection abort".
    default: return 10053;
    }
}

std::string WinsockErrorText(int code)
{
    switch (code) {
    case 10013: return "Permission denied";
    case 10022: return "Invalid argument";
    case 10036: return "Operation now in progress";
    case 10040: return "Message too long";
    case 10045: return "Operation not supported";
    case 10048: return "Address already in use";
    case 10049: return "Cannot assign requested address";
    case 10050: return "Network is down";
    case 10051: return "Network is unreachable";
    case 10053: return "Software caused connection abort";
    case 10054: return "Connection reset by peer";
    case 10055: return "No buffer space available";
    case 10060: return "Connection timed out";
    case 10061: return "Connection refused";
    case 10064: return "Host is down";
    case 10065: return "No route to host";
    case 11001: return "Host not found";
    default: return "Unknown error";
    }
}

// %05d only pads shorter numbers: 36 becomes "00036", 10061 stays as it is, and -5 becomes
// "-0005". Sixteen bytes hold any int and its terminator.
std::string WinsockCode5(int code)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%05d", code);
    return buf;
}

// A negative fd is ignored. The setsockopt results are not checked, so one option failing leaves
// the others applied. At the default timing, a silent peer is dropped after about 60 + 6 × 10 =
// 120 seconds.
void SetKeepAliveProbes(int fd, const KeepAliveTiming& timing)
{
    if (fd < 0)
        return;
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &timing.IdleSeconds, sizeof timing.IdleSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &timing.IntervalSeconds, sizeof timing.IntervalSeconds);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &timing.Probes, sizeof timing.Probes);
}

} // namespace kestova
