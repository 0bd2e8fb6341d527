/*
 * Answers alarm calls by finding the calling extension's alarms through its record and resolving
 * at once with their result.
 */
#include "core/extensions/api/AlarmsApi.h"

#include "core/extensions/ExtensionAlarms.h"

namespace mirl {

namespace {

class AlarmsApi final : public ExtensionApiNamespace {
public:
    explicit AlarmsApi(std::function<ExtensionAlarms*(const Uuid&)> alarms) : alarms_(std::move(alarms)) {}

    std::string_view name() const override { return "alarms"; }
    std::string_view permission() const override { return "alarms"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Looked up at each call, so no pointer is held between calls. Null is answered as a
        // missing permission.
        auto* alarms = alarms_(request.recordID);
        if (!alarms) return reply(ExtensionApiAnswer::reject("The extension has no “alarms” permission."));
        reply(ExtensionApiAnswer::resolve(alarms->perform(request.call.api, request.call.args)));
    }

private:
    std::function<ExtensionAlarms*(const Uuid&)> alarms_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeAlarmsApi(
    std::function<ExtensionAlarms*(const Uuid& recordID)> alarms) {
    return std::make_unique<AlarmsApi>(std::move(alarms));
}

}  // namespace mirl
