#pragma once
// Socket errors as the Windows error numbers and texts that status lines,
// terminal messages and event-log filters expect ("connection refused" is
// 10061 everywhere).

#include <QAbstractSocket>
#include <string>

namespace kestova {

int WinsockErrorCode(QAbstractSocket::SocketError error);
// The description of a Windows socket error number; "Unknown error" for one
// outside the table.
std::string WinsockErrorText(int code);
// The code as five digits with leading zeros ("10061").
std::string WinsockCode5(int code);

} // namespace kestova
