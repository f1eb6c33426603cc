#pragma once
// The report view and the print queue follow the store: when a new record is
// placed before records they point at, their numbers move up with them.

#include "core/store/StoreNotices.h"

#include <string>

namespace kestova {

struct PrintQueueState;
struct ViewState;

class ViewIndexFollower final : public IndexMovedListener {
public:
    ViewIndexFollower(std::string dataDir, ViewState& view) : dataDir_(std::move(dataDir)), view_(view) {}

    void IndexMoved(const IndexMove& move) override;

private:
    std::string dataDir_;
    ViewState& view_;
};

// What the store reads of the view and the queues, from their state.
class ViewingActivity final : public ViewerActivity {
public:
    ViewingActivity(const ViewState& view, const PrintQueueState& printQueue) : view_(view), printQueue_(printQueue) {}

    bool ViewMode() const override;
    bool CopyActive() const override;
    bool QueuesClearing() const override;
    bool PrintQueueOpen() const override;

private:
    const ViewState& view_;
    const PrintQueueState& printQueue_;
};

} // namespace kestova
