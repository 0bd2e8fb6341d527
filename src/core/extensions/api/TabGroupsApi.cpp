/*
 * Passes the four tab group calls on to a function given at creation and resolves with what it
 * returns. An ExtensionCallError thrown by that function isn't caught here, so it reaches the
 * caller of perform with no reply given.
 */
#include "core/extensions/api/TabGroupsApi.h"

namespace mirl {

namespace {

class TabGroupsApi final : public ExtensionApiNamespace {
public:
    explicit TabGroupsApi(TabGroupCalls calls) : calls_(std::move(calls)) {}

    std::string_view name() const override { return "tabGroups"; }
    std::string_view permission() const override { return "tabGroups"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        // Only these names get through, so the function behind never has to deal with another one.
        if (api != "tabGroups.get" && api != "tabGroups.query" && api != "tabGroups.update" &&
            api != "tabGroups.move")
            return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        // Calling an empty std::function would throw std::bad_function_call, so a missing one is
        // answered as an unsupported call.
        if (!calls_) return reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
        reply(ExtensionApiAnswer::resolve(calls_(request.recordID, api, request.call.args)));
    }

private:
    TabGroupCalls calls_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeTabGroupsApi(TabGroupCalls calls) {
    return std::make_unique<TabGroupsApi>(std::move(calls));
}

}  // namespace mirl
