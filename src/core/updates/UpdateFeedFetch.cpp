#include "core/updates/UpdateFeedFetch.h"

#include "core/network/AssetTransfer.h"

namespace mirl {

void fetchUpdateFeed(const Url& feed, MainQueue& queue, SoftwareUpdater::FeedCompletion completion) {
    data(feed, updateFeedSizeLimit - 1, updateFeedTimeout, false, queue,
         [completion = std::move(completion)](AssetResult result) {
             if (result.succeeded()) return completion(nullptr, result.value());
             try {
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
         });
}

}  // namespace mirl
