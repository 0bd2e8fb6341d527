/*
 * Passes tabs or windows calls on to the browser's current answering function; one class serves
 * both namespaces, told apart by the name it was made with.
 */
#include "core/extensions/api/TabsApi.h"

namespace mirl {

namespace {

class TabsApi final : public ExtensionApiNamespace {
public:
    TabsApi(std::string name, TabCallsAccess calls) : name_(std::move(name)), calls_(std::move(calls)) {}

    std::string_view name() const override { return name_; }
    // These three are left for others to answer. The names are written in full, so an object made
    // for windows turns none of its own calls down.
    bool takes(std::string_view api) const override {
        return api != "tabs.connect" && api != "tabs.getCurrent" && api != "tabs.sendMessage";
    }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Fetched anew on each call, so a function set or replaced after this object was made
        // takes effect at once.
        const auto& calls = calls_();
        if (!calls) return reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        reply(ExtensionApiAnswer::resolve(calls(request.recordID, request.call.api, request.call.args)));
    }

private:
    std::string name_;
    TabCallsAccess calls_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeTabsApi(std::string name, TabCallsAccess calls) {
    return std::make_unique<TabsApi>(std::move(name), std::move(calls));
}

}  // namespace mirl
