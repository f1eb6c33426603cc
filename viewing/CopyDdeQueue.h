#pragma once
// The DDE "COPY" request onto the copy queue: the request's line cutting
// becomes the copy settings, the period is copied into the requested file,
// and the view's filter and exchange go back to showing everything.

#include "viewing/DdeInterface.h"

namespace kestova {

class ClassificationTables;
class CopyServices;
class ViewingSteps;
struct ViewerSettings;
struct ViewState;

class CopyDdeQueue final : public DdeCopyQueue {
public:
    CopyDdeQueue(CopyServices& copy, ViewingSteps& steps, ViewerSettings& settings, ViewState& view,
                 const ClassificationTables& tables)
        : copy_(copy), steps_(steps), settings_(settings), view_(view), tables_(tables)
    {
    }

    // A copy or print-to-file holds the output buffer.
    bool CopyActive() const override;
    DdeCopyStart StartCopyToFileFromDDE(const DdeCopyRequest& request, std::function<void(bool completed)> ended) override;

private:
    CopyServices& copy_;
    ViewingSteps& steps_;
    ViewerSettings& settings_;
    ViewState& view_;
    const ClassificationTables& tables_;
};

} // namespace kestova
