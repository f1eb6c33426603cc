/*
 * Rebuilds a QTcpServer on a close-on-exec duplicate of a failed server's listening socket.
 */
#include "platform/ListenerAgain.h"

#include <fcntl.h>
#include <unistd.h>

namespace kestova {

std::unique_ptr<QTcpServer> ListenerAgain(const QTcpServer& failed)
{
    // Duplicating fails while no descriptor is free, giving nullptr.
    const int fd = ::fcntl(static_cast<int>(failed.socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    auto fresh = std::make_unique<QTcpServer>();
    fresh->setMaxPendingConnections(failed.maxPendingConnections());
    if (!fresh->setSocketDescriptor(fd)) {
        ::close(fd);
        return nullptr;
    }
    return fresh;
}

} // namespace kestova
