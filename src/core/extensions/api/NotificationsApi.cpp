/*
 * Serves an extension's notification calls against a map of its shown notices, which lives outside
 * this class and is looked up through the port on each call. Create and update offer the notice to
 * the desktop first and write the map only if that wasn't refused. Clear withdraws the notice,
 * drops its entry and then tells the extension's pages.
 */
#include "core/extensions/api/NotificationsApi.h"

#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

class NotificationsApi final : public ExtensionApiNamespace {
public:
    explicit NotificationsApi(NotificationsApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "notifications"; }
    std::string_view permission() const override { return "notifications"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        auto* shown = port_.shown(request.recordID);
        if (!shown) return reply(ExtensionApiAnswer::reject("The extension is not loaded."));
        if (api == "notifications.getAll") {
            auto all = JsonValue::object();
            // The ids are the keys, so notices "a" and "b" give {"a": true, "b": true}.
            for (const auto& [id, notice] : *shown) all[id] = true;
            return reply(ExtensionApiAnswer::resolve(all));
        }
        if (api == "notifications.getPermissionLevel") return reply(ExtensionApiAnswer::resolve("granted"));
        // From here on the first argument is read as an id. Null counts as no id, while a number
        // or an object throws.
        const JsonValue& given = request.call.args[0];
        if (!given.isNull() && !given.isString())
            throw ExtensionCallError("Wrong arguments for " + api + ".");
        std::string id = given.isString() ? given.asString() : "";
        if (api == "notifications.create") {
            // Without an id of its own, one the extension can't have used.
            if (id.empty()) id = "mirl-" + Uuid::make().toString();
            auto notice = noticeFromOptions(request.call.args[1], true);
            // A refusal leaves the map as it was; a success under an id already in use replaces
            // that entry.
            if (auto refusal = port_.show(request.recordID, id, notice))
                return reply(ExtensionApiAnswer::reject(*refusal));
            (*shown)[id] = notice;
            return reply(ExtensionApiAnswer::resolve(id));
        }
        auto found = shown->find(id);
        if (api == "notifications.update") {
            if (found == shown->end()) return reply(ExtensionApiAnswer::resolve(false));
            // The notice already held goes in with the new options, which create has no
            // counterpart for.
            auto notice = noticeFromOptions(request.call.args[1], false, found->second);
            if (auto refusal = port_.show(request.recordID, id, notice))
                return reply(ExtensionApiAnswer::reject(*refusal));
            found->second = notice;
            return reply(ExtensionApiAnswer::resolve(true));
        }
        if (api == "notifications.clear") {
            // An unknown id is answered with false, not an error, and neither the desktop nor the
            // pages hear of it.
            if (found == shown->end()) return reply(ExtensionApiAnswer::resolve(false));
            port_.show(request.recordID, id, std::nullopt);
            shown->erase(found);
            // The false tells the pages that the user didn't close the notice.
            port_.toPages(request.recordID, "notifications.onClosed",
                          JsonValue::array({JsonValue(id), JsonValue(false)}));
            return reply(ExtensionApiAnswer::resolve(true));
        }
        reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
    }

private:
    NotificationsApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeNotificationsApi(NotificationsApiPort port) {
    return std::make_unique<NotificationsApi>(std::move(port));
}

}  // namespace mirl
