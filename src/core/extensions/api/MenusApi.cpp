/*
 * Hands a menu call to the calling extension's own collection of items, looked up by record id on
 * each call, and replies with a null value once the collection has taken it. The call's name and
 * arguments pass through unread.
 */
#include "core/extensions/api/MenusApi.h"

#include "core/extensions/ExtensionMenus.h"

namespace mirl {

namespace {

class MenusApi final : public ExtensionApiNamespace {
public:
    explicit MenusApi(std::function<ExtensionMenuItems*(const Uuid&)> menus) : menus_(std::move(menus)) {}

    std::string_view name() const override { return "contextMenus"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Either permission gives the items; the refusal names the older one.
        auto* menus = menus_(request.recordID);
        // permission() isn't overridden in this class, so a null lookup is what refuses a call
        // here.
        if (!menus)
            return reply(ExtensionApiAnswer::reject("The extension has no “contextMenus” permission."));
        menus->perform(request.call.api, request.call.args);
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

private:
    std::function<ExtensionMenuItems*(const Uuid&)> menus_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeMenusApi(
    std::function<ExtensionMenuItems*(const Uuid& recordID)> menus) {
    return std::make_unique<MenusApi>(std::move(menus));
}

}  // namespace mirl
