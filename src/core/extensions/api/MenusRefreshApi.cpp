/*
 * Answers menus.refresh with a null value and does no other work; other calls under its name are
 * refused as unsupported.
 */
#include "core/extensions/api/MenusRefreshApi.h"

namespace mirl {

namespace {

class MenusRefreshApi final : public ExtensionApiNamespace {
public:
    std::string_view name() const override { return "menus"; }
    std::string_view permission() const override { return "menus"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // The full name is compared, so a new "menus" call is rejected until it gets a branch
        // here.
        if (request.call.api != "menus.refresh")
            return reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeMenusRefreshApi() { return std::make_unique<MenusRefreshApi>(); }

}  // namespace mirl
