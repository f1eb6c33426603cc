#pragma once
// A listening server stops taking connections when an accept fails (no
// descriptor free for a moment), and keeps that error for good: resumed, it
// stops again at the end of every later burst. A fresh server on the same
// listening socket takes connections afresh, the waiting ones included.

#include <QTcpServer>

#include <memory>

namespace kestova {

// A fresh server on a duplicate of failed's listening socket; nullptr while
// no descriptor is free. Deleting failed then leaves the socket listening.
std::unique_ptr<QTcpServer> ListenerAgain(const QTcpServer& failed);

} // namespace kestova
