/*
 * Lists an extension's commands, from the manager when it has set its answers and otherwise from
 * the manifest in the extension's folder.
 */
#include "core/extensions/api/CommandsApi.h"

#include "core/extensions/ExtensionCommands.h"
#include "core/extensions/ExtensionManifest.h"

namespace mirl {

namespace {

class CommandsApi final : public ExtensionApiNamespace {
public:
    CommandsApi(ActionCallsAccess calls, std::function<std::filesystem::path(const Uuid&)> folder)
        : calls_(std::move(calls)), folder_(std::move(folder)) {}

    std::string_view name() const override { return "commands"; }
    // Claiming this one call is what lets perform go ahead without looking at the call's name.
    bool takes(std::string_view api) const override { return api == "commands.getAll"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // An empty function tests false and leads to the manifest below. The manager gets an empty
        // object in place of the caller's arguments.
        if (const auto& calls = calls_())
            return reply(
                ExtensionApiAnswer::resolve(calls(request.recordID, request.call.api, JsonValue::object())));
        // Read anew for each call that gets here, so the result follows what the folder holds at
        // that time.
        auto manifest = readExtensionManifest(folder_(request.recordID), preferredExtensionLocales());
        reply(ExtensionApiAnswer::resolve(
            describeExtensionCommands(extensionCommands(manifest.localizedManifest))));
    }

private:
    ActionCallsAccess calls_;
    std::function<std::filesystem::path(const Uuid&)> folder_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeCommandsApi(
    ActionCallsAccess calls, std::function<std::filesystem::path(const Uuid& recordID)> folder) {
    return std::make_unique<CommandsApi>(std::move(calls), std::move(folder));
}

}  // namespace mirl
