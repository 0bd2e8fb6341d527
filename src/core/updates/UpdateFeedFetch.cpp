/*
 * Downloads the update feed within limits of size and time and reports the body or an error to the
 * updater's completion. fetchUpdateFeed starts one transfer in a group the caller owns, and
 * updateFeedFetch wraps it with a group of its own.
 */
#include "core/updates/UpdateFeedFetch.h"

#include "core/network/AssetTransfer.h"

namespace mirl {

void fetchUpdateFeed(const Url& feed, MainQueue& queue, AssetTransferGroup& transfers,
                     SoftwareUpdater::FeedCompletion completion, double timeout) {
    // One byte under the limit, because a body of exactly 4 MiB is refused already: 4194303 bytes
    // is the most let through.
    transfers.add(limitedData(
        feed, updateFeedSizeLimit - 1, timeout, timeout, queue,
        [completion = std::move(completion)](AssetResult result) {
            if (result.succeeded()) return completion(nullptr, result.value());
            try {
                // An exception_ptr can't be asked for its type, so the error is thrown again here
                // and sorted by the handlers below.
                std::rethrow_exception(result.error());
            } catch (const AssetHTTPError&) {
                completion(std::make_exception_ptr(
                               URLError(URLError::Code::badServerResponse, "bad server response")),
                           {});
            } catch (const FileReadTooLargeError&) {
                completion(std::make_exception_ptr(
                               URLError(URLError::Code::badServerResponse, "bad server response")),
                           {});
            } catch (...) {
                completion(std::current_exception(), {});
            }
        }));
}

std::function<void(const Url& feed, SoftwareUpdater::FeedCompletion completion)> updateFeedFetch(
    MainQueue& queue) {
    // The shared pointer lets the function be copied, with all copies using one group. The queue
    // is held by reference and must outlive them.
    return [&queue, transfers = std::make_shared<AssetTransferGroup>()](
               const Url& feed, SoftwareUpdater::FeedCompletion done) {
        fetchUpdateFeed(feed, queue, *transfers, std::move(done));
    };
}

}  // namespace mirl
