#pragma once
// A viewer store with the composition root's listeners and handler rows, over
// null subsystems (a test may bring its own analysis): what the dispatch,
// pop-up and handler chain tests store through.

#include "viewer/StoreWiring.h"

#include "analysis/AnalysisServices.h"
#include "callout/CallOutServices.h"
#include "viewing/PrintQueueFile.h"
#include "viewing/ServerState.h"
#include "viewing/ViewState.h"

#include "tests/core/store/ReportStoreFixture.h"

#include <memory>

namespace kestova::test {

class WiredStoreFixture : public ReportStoreFixture {
protected:
    void SetUp() override
    {
        ReportStoreFixture::SetUp();
        wiring_ = std::make_unique<ViewerStoreWiring>(StoreWiringParts{dataDir_, settings_, window_, callOut_, callOut_,
                                                                       Analysis(), server_, view_, printQueue_});
        MakeStore(wiring_->Activity());
        wiring_->Attach(*store_);
    }

    // What the handler rows call; asked once, after the store fixture's set-up.
    virtual AnalysisNotices& Analysis() { return analysis_; }

    NullCallOutServices callOut_;
    NullAnalysisServices analysis_;
    ServerState server_;
    ViewState view_;
    PrintQueueState printQueue_;
    std::unique_ptr<ViewerStoreWiring> wiring_;
};

} // namespace kestova::test
