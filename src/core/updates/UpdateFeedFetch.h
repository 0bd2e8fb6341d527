#pragma once

#include <cstdint>
#include <functional>

#include "core/base/MainQueue.h"
#include "core/network/AssetTransfer.h"
#include "core/updates/SoftwareUpdater.h"

namespace mirl {

class Url;

// Bodies of this size or more are refused, and the transfer stops when it reaches it.
inline constexpr std::int64_t updateFeedSizeLimit = 4 * 1024 * 1024;
inline constexpr double updateFeedTimeout = 20;

// Reads the feed over https without any cache: status 200 and a body under 4 MiB, else
// URLError badServerResponse; transport failures as they come, a request that takes longer
// than `timeout` seconds in all (a server that trickles bytes) with URLError timedOut. The
// completion runs on `queue`, unless `transfers` goes first.
void fetchUpdateFeed(const Url& feed, MainQueue& queue, AssetTransferGroup& transfers,
                     SoftwareUpdater::FeedCompletion completion, double timeout = updateFeedTimeout);

// fetchUpdateFeed with transfers of its own: a feed still on its way when the returned function
// (and every copy of it) goes is dropped unheard.
std::function<void(const Url& feed, SoftwareUpdater::FeedCompletion completion)> updateFeedFetch(
    MainQueue& queue);

}  // namespace mirl
