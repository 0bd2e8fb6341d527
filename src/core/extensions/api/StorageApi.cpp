/*
 * Carries an extension's storage calls to that extension's own areas and tells listeners what
 * changed. The areas are looked up by record on each call, and the call's result is resolved after
 * any change has been announced.
 */
#include "core/extensions/api/StorageApi.h"

#include "core/extensions/ExtensionStorageArea.h"

namespace mirl {

namespace {

class StorageApi final : public ExtensionApiNamespace {
public:
    explicit StorageApi(StorageApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "storage"; }
    std::string_view permission() const override { return "storage"; }
    bool reachesContentScripts() const override { return true; }
    // Names that isStorageCall doesn't know are turned down here, before perform sees them.
    bool takes(std::string_view api) const override { return isStorageCall(api); }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        auto* areas = port_.areas(request.recordID);
        if (!areas) return reply(ExtensionApiAnswer::reject("The extension has no “storage” permission."));
        auto outcome = areas->perform(request.call.api, request.call.args[0], request.source.contentScript);
        // A call that changed nothing sends no event. The area's name goes along as the second
        // argument, and the area itself decides whether content scripts hear of it.
        if (outcome.changes.size() > 0)
            port_.changed(request.recordID, JsonValue::array({outcome.changes, JsonValue(outcome.area)}),
                          areas->reachesContentScripts(outcome.area));
        reply(ExtensionApiAnswer::resolve(outcome.result));
    }

private:
    StorageApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeStorageApi(StorageApiPort port) {
    return std::make_unique<StorageApi>(std::move(port));
}

}  // namespace mirl
