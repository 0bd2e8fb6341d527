/*
 * Answers an extension's history calls on its profile. A query reads the stored profile and
 * replies at once; any other call runs inside the profile's update, whose outcome carries both the
 * answer and the events. Those events go out before the reply, to extensions that hold the
 * "history" permission. A refused change leaves perform as an exception, with no reply given here.
 */
#include "core/extensions/api/HistoryApi.h"

#include <exception>

#include "core/base/Clock.h"
#include "core/extensions/ExtensionHistory.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

class HistoryApi final : public ExtensionApiNamespace {
public:
    HistoryApi(ExtensionProfileAccess profile, const Clock& clock, ExtensionApiEvents events)
        : profile_(std::move(profile)), clock_(clock), events_(std::move(events)) {}

    std::string_view name() const override { return "history"; }
    std::string_view permission() const override { return "history"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& details = request.call.args[0];
        const Date now = clock_.now();
        if (isHistoryQuery(api)) {
            // A profile that's gone has no history left.
            const Profile* stored = profile_.read();
            return reply(ExtensionApiAnswer::resolve(stored ? answerHistoryQuery(*stored, api, details, now)
                                                            : JsonValue::array()));
        }
        // Refused without the profile's update seeing a half-made change.
        HistoryCallOutcome outcome;
        // Carries a refusal out of the callback, so that update returns normally before the
        // exception goes on.
        std::exception_ptr refused;
        profile_.update([&](Profile& changed) {
            try {
                outcome = performHistoryCall(changed, api, details, now);
            } catch (...) {
                refused = std::current_exception();
            }
        });
        // Must come before the events: a refused call announces nothing.
        if (refused) std::rethrow_exception(refused);
        for (const auto& [event, arguments] : outcome.events)
            events_(event,
                    [&arguments = arguments](const InstalledExtension& record) -> std::optional<JsonValue> {
                        // The callback refers to outcome's arguments without copying them, so it
                        // has to run before perform returns.
                        if (!holdsApiPermission(record, "history")) return std::nullopt;
                        return arguments;
                    });
        reply(ExtensionApiAnswer::resolve(outcome.answer));
    }

private:
    ExtensionProfileAccess profile_;
    // Held by reference, so the clock must outlive this object.
    const Clock& clock_;
    ExtensionApiEvents events_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeHistoryApi(ExtensionProfileAccess profile, const Clock& clock,
                                                      ExtensionApiEvents events) {
    return std::make_unique<HistoryApi>(std::move(profile), clock, std::move(events));
}

}  // namespace mirl
