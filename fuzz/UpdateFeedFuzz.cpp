// The update feed as the updater and the update manager read it, and the version order.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "core/network/AssetTransfer.h"
#include "core/updates/UpdateFeed.h"
#include "core/updates/UpdateVersion.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = mirl::fuzz::text(data, size);
    try {
        auto feed = mirl::parseUpdateFeed(bytes);
        bool offered = mirl::feedOffersNewerVersion(feed, "1.0", "12.0.0");
        auto newest = mirl::newestInstallableUpdate(feed, "1.0", "12.0.0");
        // What can be installed can be offered, and is newer than what runs.
        mirl::fuzz::require(!newest || offered);
        mirl::fuzz::require(!newest || mirl::compareVersions(*newest->version, "1.0") > 0);
        for (const auto& item : feed.items) {
            if (!item.version) continue;
            // The order is antisymmetric and every version equals itself.
            auto forward = mirl::compareVersions(*item.version, item.displayVersion);
            auto backward = mirl::compareVersions(item.displayVersion, *item.version);
            mirl::fuzz::require((forward < 0) == (backward > 0) && (forward == 0) == (backward == 0));
            mirl::fuzz::require(mirl::compareVersions(*item.version, *item.version) == 0);
            mirl::systemVersionText(*item.version);
        }
        // The order is transitive and equal versions compare alike with every other, over the
        // feed's versions and a few that sit near the usual ones.
        std::vector<std::string> versions = {"1", "1.0", "1.0a", "1.0.0b1", "1a", "2"};
        for (const auto& item : feed.items) {
            if (versions.size() >= 24) break;
            if (item.version) versions.push_back(*item.version);
            versions.push_back(item.displayVersion);
        }
        for (const auto& a : versions)
            for (const auto& b : versions) {
                auto ab = mirl::compareVersions(a, b);
                for (const auto& c : versions) {
                    auto bc = mirl::compareVersions(b, c);
                    auto ac = mirl::compareVersions(a, c);
                    mirl::fuzz::require(!(ab <= 0 && bc <= 0) || ac <= 0);
                    mirl::fuzz::require(ab != 0 || ac == bc);
                }
            }
    } catch (const mirl::UpdateFeedXMLError&) {
    } catch (const mirl::URLError&) {
    }
    mirl::osReleaseVersionID(bytes);
    return 0;
}
