/*
 * Raises the open and failure events from the event loop, never inside the method that asked for
 * them.
 */
#include "callout/NoModemTelephony.h"

#include <QTimer>

namespace kestova {

void NoModemTelephony::ConfigAndOpen()
{
    QTimer::singleShot(0, &context_, [this] {
        if (events_)
            events_->TapiPortOpen();
    });
}

void NoModemTelephony::FailLater()
{
    QTimer::singleShot(0, &context_, [this] {
        if (events_)
            events_->TapiFail();
    });
}

} // namespace kestova
