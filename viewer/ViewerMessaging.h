#pragma once
// The viewer on the local message layer: its window endpoints (the caption,
// which partners answer to, and the instance title a refused second viewer
// asks to come forward), its DDE service, the copy-data messages and the DDE
// requests behind them.

#include "platform/LocalMessages.h"
#include "viewing/DdeInterface.h"
#include "viewing/WindowMessages.h"

#include <functional>
#include <string>

namespace kestova {

class CallOutSteps;
class ClassificationTables;
class ViewingSteps;
struct ViewerSettings;
struct ViewState;

// The viewing subsystem's copy queue once the start-up made it; until then
// a COPY cannot start, and the requester is told so ("Kestova CopyAborted").
class ViewingDdeCopy final : public DdeCopyQueue {
public:
    explicit ViewingDdeCopy(ViewingSteps& viewing) : viewing_(viewing) {}
    bool CopyActive() const override;
    DdeCopyStart StartCopyToFileFromDDE(const DdeCopyRequest& request, std::function<void(bool completed)> ended) override;

private:
    ViewingSteps& viewing_;
};

struct ViewerMessagingLinks {
    std::string Folder;   // of the endpoints and the instance locks
    std::string DataDir;  // for the error log
    ViewingSteps& Viewing;
    CallOutSteps& CallOut;
    const ViewerSettings& Settings;
    ViewState& View;
    const ClassificationTables& Tables;
    std::function<bool()> ProgramClosing;
    std::function<void()> BringToFront;
};

class ViewerMessaging {
public:
    explicit ViewerMessaging(ViewerMessagingLinks links);

    // The DDE service is the program's name, "Kestova".
    void Listen(const std::string& caption, const std::string& instanceTitle);
    void Close();

    WindowMessages& Messages() { return messages_; }
    // The title partners answer to; empty before Listen.
    const std::string& Caption() const { return caption_; }
    DdeInterface& Dde() { return dde_; }

private:
    // The caption's endpoint takes copy-data messages; the instance title's
    // only the request to come forward.
    EndpointHandlers WindowHandlers(bool copyData);
    EndpointHandlers DdeHandlers();

    ViewerMessagingLinks l_;
    std::string caption_;
    ViewingDdeCopy copy_;
    LocalMessages layer_;
    WindowMessages messages_;
    DdeInterface dde_;
    LocalEndpoint captionEndpoint_, instanceEndpoint_, ddeEndpoint_;
};

} // namespace kestova
