#pragma once
// The companion programs ("Vo Lyn", "RAS Dial") as the local message layer
// reaches them: a window is an endpoint of its title, a message one
// copy-data frame sent under the viewer's caption.

#include "callout/CallOutPartners.h"
#include "platform/LocalMessages.h"

#include <functional>
#include <string>

namespace kestova {

class LocalCompanionLink final : public CompanionLink {
public:
    // ownCaption is read at every send: the caption is known only once the
    // viewer has started.
    LocalCompanionLink(LocalMessages layer, std::function<std::string()> ownCaption)
        : layer_(std::move(layer)), ownCaption_(std::move(ownCaption))
    {
    }

    bool WindowExists(const std::string& title) const override { return layer_.WindowExists(title); }
    // False as well when the partner gave no result within the layer's
    // time-out, so a hung partner costs one time-out per message.
    bool Send(const std::string& title, uint32_t kind, const CopyDataBlock& block) override
    {
        return layer_.SendCopyData(title, ownCaption_ ? ownCaption_() : std::string(), kind, block).has_value();
    }

private:
    LocalMessages layer_;
    std::function<std::string()> ownCaption_;
};

} // namespace kestova
