/*
 * Checks who may inject scripts and style sheets or register content scripts, and passes on what
 * is allowed. perform tests for tab access first, then the manifest version and permission, and
 * only then tells the two kinds of call apart. Registrations are changed and answered here, while
 * injections go to the port's inject, which takes over the reply.
 */
#include "core/extensions/api/ScriptingApi.h"

#include "core/extensions/ContentScriptRegistrations.h"

namespace mirl {

namespace {

class ScriptingApi final : public ExtensionApiNamespace {
public:
    explicit ScriptingApi(ScriptingApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "scripting"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        if (!port_.tabs()) return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        // Version 2 injects through tabs.executeScript and tabs.insertCSS, which need the
        // website's grant alone, as in other browsers; "scripting" is version 3's.
        JsonValue manifest = port_.manifest(request.recordID);
        // A manifest that isn't an object, or whose version is missing or not an integer, counts
        // as not version 2 and so needs the permission: 2 gives true, "2" as a string gives false.
        const JsonValue* version = manifest.isObject() ? manifest.find("manifest_version") : nullptr;
        bool tabsInjection = version && version->isInteger() && version->asInteger() == 2;
        if (!tabsInjection && !holdsApiPermission(request.record, "scripting"))
            return reply(ExtensionApiAnswer::reject("The extension has no “scripting” permission."));
        if (isContentScriptRegistrationCall(api)) {
            auto* registrations = port_.registrations(request.recordID);
            if (!registrations) return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
            // Held from before the call and compared afterwards, so the scripts are put into the
            // pages anew only when the list changed; a call that merely reads it costs no
            // reinstall.
            auto before = registrations->scripts();
            auto result = registrations->perform(api, request.call.args);
            if (registrations->scripts() != before) port_.installRegistrations(request.recordID);
            return reply(ExtensionApiAnswer::resolve(result));
        }
        // Code strings are version 2's; version 3 names a function or files.
        const JsonValue& details = request.call.args[0];
        // The key's presence is enough, even with a null value. The first match in this order is
        // named: details with both "runAt" and "code" are refused for 'code'.
        for (const char* older : {"code", "runAt", "matchAboutBlank"})
            if (!tabsInjection && details.isObject() && details.contains(older))
                return reply(
                    ExtensionApiAnswer::reject(std::string("Unexpected property: '") + older + "'."));
        port_.inject(request.recordID, request.call, tabsInjection, std::move(reply));
    }

private:
    ScriptingApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeScriptingApi(ScriptingApiPort port) {
    return std::make_unique<ScriptingApi>(std::move(port));
}

}  // namespace mirl
