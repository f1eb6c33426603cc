/*
 * Binds the viewer to the local message layer. The constructor wires WindowMessages and
 * DdeInterface to the viewing, call-out, settings, view and table state through lambdas. The three
 * endpoints (caption, instance title, DDE service) pass what arrives into them through the handler
 * sets built below. Listen must follow construction: it records the caption and opens the
 * endpoints, and Close shuts all three. DDE COPY requests reach the viewing subsystem's copy queue
 * only through ViewingDdeCopy, which reports failure while that queue does not exist.
 */
#include "viewer/ViewerMessaging.h"

#include "callout/CallOutServices.h"
#include "core/Settings.h"
#include "platform/ErrorLog.h"
#include "viewing/ViewingServices.h"

#include <QTimer>

namespace kestova {

// A viewing subsystem that has no copy queue yet counts as no copy running.
bool ViewingDdeCopy::CopyActive() const
{
    DdeCopyQueue* copy = viewing_.DdeCopy();
    return copy && copy->CopyActive();
}

DdeCopyStart ViewingDdeCopy::StartCopyToFileFromDDE(const DdeCopyRequest& request,
                                                    std::function<void(bool completed)> ended)
{
    DdeCopyQueue* copy = viewing_.DdeCopy();
    // With no queue yet the start answers TargetFailed, so the requester is told the copy could
    // not begin.
    return copy ? copy->StartCopyToFileFromDDE(request, std::move(ended)) : DdeCopyStart::TargetFailed;
}

// The lambdas read caption_, the settings and the endpoints when they are called, not when they
// are built, so a message handled before Listen sees an empty caption. The two singleShot posters
// use ddeEndpoint_ as their Qt context object, so a posted call is dropped if that endpoint is
// destroyed first; one posts to the next event-loop turn, the other after 100 ms.
ViewerMessaging::ViewerMessaging(ViewerMessagingLinks links)
    : l_(std::move(links)),
      copy_(l_.Viewing),
      layer_(l_.Folder),
      messages_({layer_, [this] { return caption_; }, l_.ProgramClosing,
                 [this] { return l_.Settings.AlarmCtrActive; },
                 [this](uint32_t kind, const CopyDataBlock& block) { l_.CallOut.HandleCopyDataMessage(kind, block); },
                 [this](int16_t seconds) { l_.Viewing.SetInputHold(seconds); },
                 [this](const std::string& title) { return captionEndpoint_.Listening() && title == caption_; }}),
      dde_({l_.Folder, copy_, l_.View, l_.Tables, l_.ProgramClosing, [this] { l_.Viewing.HideSearchWindow(); },
            [this](const std::string& data) { ddeEndpoint_.ItemChanged(KestovaTopicName, KestovaItemName, data); },
            5000, [this](std::function<void()> f) { QTimer::singleShot(0, &ddeEndpoint_, std::move(f)); },
            [this](const std::string& service) {
                // Both sides are normalised through DdeEndpointName, so any service name that maps
                // to the same endpoint as "Kestova" counts as this viewer, but only while the DDE
                // endpoint is listening.
                return ddeEndpoint_.Listening() && DdeEndpointName(service) == DdeEndpointName("Kestova");
            },
            // The viewer's 100-ms tick.
            [this](std::function<void()> f) { QTimer::singleShot(100, &ddeEndpoint_, std::move(f)); }}),
      captionEndpoint_(WindowHandlers(true)),
      instanceEndpoint_(WindowHandlers(false)),
      ddeEndpoint_(DdeHandlers())
{
}

// With copyData false the CopyData handler stays unset, so the instance-title endpoint carries
// only the raise request.
EndpointHandlers ViewerMessaging::WindowHandlers(bool copyData)
{
    EndpointHandlers h;
    if (copyData)
        h.CopyData = [this](const CopyDataMessage& m) { return messages_.WMCopyData(m); };
    h.Raise = [this] { l_.BringToFront(); };
    return h;
}

EndpointHandlers ViewerMessaging::DdeHandlers()
{
    EndpointHandlers h;
    h.Initiate = [this](const std::string& topic) { return dde_.TopicAccepted(topic); };
    h.Execute = [this](const std::string&, const std::string& macro) { return dde_.KestovaTopicExecuteMacro(macro); };
    h.Poke = [this](const std::string&, const std::string& item, const std::string& data) {
        return dde_.KestovaItemPokeData(item, data);
    };
    // A refused item gives nullopt rather than an empty string, which keeps an unknown item apart
    // from an item whose data is empty.
    h.Request = [this](const std::string&, const std::string& item) -> std::optional<std::string> {
        std::string data;
        if (!dde_.ItemData(item, data))
            return std::nullopt;
        return data;
    };
    return h;
}

void ViewerMessaging::Listen(const std::string& caption, const std::string& instanceTitle)
{
    caption_ = caption;
    // Pairing each endpoint with its name lets the three opens share one error path: a failed open
    // is logged and the remaining endpoints are still opened.
    const struct {
        LocalEndpoint& endpoint;
        std::string name;
    } endpoints[] = {
        {captionEndpoint_, WindowEndpointName(caption)},
        {instanceEndpoint_, WindowEndpointName(instanceTitle)},
        {ddeEndpoint_, DdeEndpointName("Kestova")},
    };
    for (const auto& e : endpoints) {
        std::string error;
        // A viewer started with "/skip" beside another one finds its names
        // taken; it runs without them.
        if (!e.endpoint.Listen(l_.Folder, e.name, &error))
            AppendErrorLog(l_.DataDir, "Local messages: " + error);
    }
}

void ViewerMessaging::Close()
{
    captionEndpoint_.Close();
    instanceEndpoint_.Close();
    ddeEndpoint_.Close();
}

} // namespace kestova
