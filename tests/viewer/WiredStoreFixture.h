#pragma once
// A viewer store with the composition root's listeners and handler rows, over
// null subsystems: what the dispatch and pop-up tests store through.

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
                                                                       analysis_, server_, view_, printQueue_});
        MakeStore(wiring_->Activity());
        wiring_->Attach(*store_);
    }

    NullCallOutServices callOut_;
    NullAnalysisServices analysis_;
    ServerState server_;
    ViewState view_;
    PrintQueueState printQueue_;
    std::unique_ptr<ViewerStoreWiring> wiring_;
};

} // namespace kestova::test
