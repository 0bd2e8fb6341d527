/*
 * Answers bookmark calls over the profile. Queries read the stored profile directly; other calls
 * run on a trial copy inside the profile's update and are written back when they succeed. Refusals
 * leave perform as exceptions and not through `reply`, so its caller has to catch them.
 */
#include "core/extensions/api/BookmarksApi.h"

#include <exception>

#include "core/base/Clock.h"
#include "core/extensions/api/ExtensionBookmarks.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

class BookmarksApi final : public ExtensionApiNamespace {
public:
    BookmarksApi(ExtensionProfileAccess profile, const Clock& clock)
        : profile_(std::move(profile)), clock_(clock) {}

    std::string_view name() const override { return "bookmarks"; }
    std::string_view permission() const override { return "bookmarks"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& args = request.call.args;
        if (isBookmarkQuery(api)) {
            const Profile* stored = profile_.read();
            if (!stored) throw ExtensionCallError("Can't find bookmark for id.");
            return reply(ExtensionApiAnswer::resolve(answerBookmarkQuery(*stored, api, args)));
        }
        // Refused without the profile's update seeing a half-made change.
        JsonValue answer;
        // Carries a refusal out of the update's callback, so the exception is thrown again after
        // update has returned and doesn't unwind through it.
        std::exception_ptr refused;
        bool reached = false;
        // The callback captures locals by reference and they are read right below, so this relies
        // on update running it before returning.
        profile_.update([&](Profile& changed) {
            reached = true;
            // The bookmarks alone are copied: a profile may carry 50,000 visits.
            Profile trial;
            trial.favorites = changed.favorites;
            trial.bookmarkFolders = changed.bookmarkFolders;
            try {
                // A throw here skips both moves below, which leaves the profile's favorites and
                // folders as they were.
                answer = performBookmarkCall(trial, api, args, clock_.now());
                changed.favorites = std::move(trial.favorites);
                changed.bookmarkFolders = std::move(trial.bookmarkFolders);
            } catch (...) {
                refused = std::current_exception();
            }
        });
        if (refused) std::rethrow_exception(refused);
        // Reached without a refusal when update never ran the callback; without this check the
        // call would resolve with an empty answer though nothing changed.
        if (!reached) throw ExtensionCallError("Can't find bookmark for id.");
        reply(ExtensionApiAnswer::resolve(std::move(answer)));
    }

private:
    ExtensionProfileAccess profile_;
    // A reference, so the clock must outlive this namespace.
    const Clock& clock_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeBookmarksApi(ExtensionProfileAccess profile, const Clock& clock) {
    return std::make_unique<BookmarksApi>(std::move(profile), clock);
}

}  // namespace mirl
