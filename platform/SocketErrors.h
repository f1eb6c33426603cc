#pragma once
// Socket errors as the Windows error numbers and texts that status lines,
// terminal messages and event-log filters expect ("connection refused" is
// 10061 everywhere), and the keep-alive probes of TCP connections.

#include <QAbstractSocket>
#include <string>

namespace kestova {

int WinsockErrorCode(QAbstractSocket::SocketError error);
// The description of a Windows socket error number; "Unknown error" for one
// outside the table.
std::string WinsockErrorText(int code);
// The code as five digits with leading zeros ("10061").
std::string WinsockCode5(int code);

// The kernel's probes of a connection on which nothing has come or gone for
// a while. A peer may be silent for hours, and one that vanished without a
// word (a power cut, a link dropped on the way) sends no FIN: only a probe
// unanswered or refused ends such a connection.
struct KeepAliveTiming {
    int IdleSeconds = 60;
    int IntervalSeconds = 10;
    int Probes = 6;
};
// Switches the probes on for the connected socket fd at that timing.
void SetKeepAliveProbes(int fd, const KeepAliveTiming& timing);

} // namespace kestova
