#pragma once

#include "core/base/MainQueue.h"
#include "core/privacy/ContentRuleStore.h"
#include "core/network/OfflinePageReader.h"

namespace mirl {

// Reads downloaded HTML on a web view that is in no window: its own ephemeral session, page
// scripts off, every load blocked by a rule list and the document's own policy, no address.
// The layout is waited for on the queue's clock, at most about a second.
class WebKitOfflinePageReader final : public OfflinePageReader {
public:
    static constexpr const char* ruleListIdentifier = "mirl-offline-page-read";
    static constexpr const char* policyTag =
        "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src 'none'; "
        "style-src 'unsafe-inline'\">";
    // About a second of layout.
    static constexpr int defaultPollLimit = 50;
    static constexpr auto pollInterval = std::chrono::milliseconds(20);

    // `pollLimit` polls of a view still loading end the read with a time-out.
    WebKitOfflinePageReader(MainQueue& queue, ContentRuleStore& rules, int pollLimit = defaultPollLimit)
        : queue_(queue), rules_(rules), pollLimit_(pollLimit) {}

    std::shared_ptr<Reading> readHTML(const std::string& html, std::function<void(AssetResult)> done) override;

private:
    MainQueue& queue_;
    ContentRuleStore& rules_;
    int pollLimit_;
};

}  // namespace mirl
