/*
 * Hands an extension's action calls to the manager's answering function and resolves at once with
 * what it returns.
 */
#include "core/extensions/api/ActionApi.h"

#include "core/extensions/ExtensionAction.h"

namespace mirl {

namespace {

class ActionApi final : public ExtensionApiNamespace {
public:
    ActionApi(std::string name, ActionCallsAccess calls) : name_(std::move(name)), calls_(std::move(calls)) {}

    std::string_view name() const override { return name_; }
    bool takes(std::string_view api) const override { return isActionCall(std::string(api)); }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Fetched at each call and not kept from construction, because the manager may set its
        // answers after this namespace is made. Until then the function is empty and the call is
        // rejected as unsupported.
        const auto& calls = calls_();
        if (!calls) return reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        reply(ExtensionApiAnswer::resolve(calls(request.recordID, request.call.api, request.call.args[0])));
    }

private:
    std::string name_;
    ActionCallsAccess calls_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeActionApi(std::string name, ActionCallsAccess calls) {
    return std::make_unique<ActionApi>(std::move(name), std::move(calls));
}

}  // namespace mirl
