/*
 * Answers what an extension holds, and changes it by working out a changed record that the port
 * then regrants. A request has to pass the gesture, the manifest and the already-held checks
 * before the user is asked, and is then answered from the callback that brings the user's choice.
 */
#include "core/extensions/api/PermissionsApi.h"

#include "core/extensions/ExtensionPermissions.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

namespace {

class PermissionsApi final : public ExtensionApiNamespace {
public:
    explicit PermissionsApi(PermissionsApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "permissions"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const InstalledExtension& record = request.record;
        // Only the user asks for more access: a page or worker can't on its own.
        if (api == "permissions.request" && !request.source.userGesture)
            return reply(ExtensionApiAnswer::reject("This function must be called during a user gesture"));
        if (api == "permissions.getAll")
            return reply(ExtensionApiAnswer::resolve(permissionSetJson(grantedPermissions(record))));
        // contains, remove and request all take a set as their first argument; getAll has returned
        // by now.
        auto set = permissionSet(request.call.args[0], api);
        if (api == "permissions.contains")
            return reply(ExtensionApiAnswer::resolve(holdsPermissions(record, set)));
        JsonValue manifest = port_.manifest(request.recordID);
        if (api == "permissions.remove") {
            auto changed = withoutPermissions(record, set, manifest);
            // Giving back something that isn't held leaves the record equal, so the answer is
            // false with no regrant and no event.
            bool removed = changed != record;
            if (removed) {
                port_.regrant(request.recordID, changed);
                port_.toPages(request.recordID, "permissions.onRemoved",
                              JsonValue::array({permissionSetJson(set)}));
            }
            return reply(ExtensionApiAnswer::resolve(removed));
        }
        // This comes before the check for what is held, so a set the manifest refuses is rejected
        // even if the record has it.
        if (auto refusal = permissionRequestRefusal(manifest, set))
            return reply(ExtensionApiAnswer::reject(*refusal));
        if (holdsPermissions(record, set)) return reply(ExtensionApiAnswer::resolve(true));
        // "allow" grants the whole request, "deny" (or no window to ask in) none of it.
        port_.ask(request.recordID, permissionRequestText(set),
                  [this, recordID = request.recordID, set, reply](bool allowed) {
                      // The user may answer much later, so the record is looked up again and the
                      // grant is added to its present state. The set and the reply were copied in
                      // because the request may be gone by then.
                      const InstalledExtension* now = port_.record(recordID);
                      if (!allowed || !now) return reply(ExtensionApiAnswer::resolve(false));
                      port_.regrant(recordID, withPermissions(*now, set));
                      // The event carries the whole requested set, including parts the extension
                      // held before.
                      port_.toPages(recordID, "permissions.onAdded",
                                    JsonValue::array({permissionSetJson(set)}));
                      reply(ExtensionApiAnswer::resolve(true));
                  });
    }

private:
    PermissionsApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makePermissionsApi(PermissionsApiPort port) {
    return std::make_unique<PermissionsApi>(std::move(port));
}

}  // namespace mirl
