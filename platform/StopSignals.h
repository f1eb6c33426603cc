#pragma once
// SIGTERM, SIGINT and SIGHUP as an event of the event loop, so a program stops
// through its normal path instead of inside a signal handler.

#include <functional>

class QObject;

namespace kestova {

// Calls onStop on context's thread, from the event loop, at the first
// SIGTERM, SIGINT or SIGHUP (later ones are absorbed; a SIGHUP ignored when
// the program started stays ignored). Call once per program; false
// when the signal handlers cannot be installed.
bool InstallStopSignals(QObject* context, std::function<void()> onStop);

} // namespace kestova
