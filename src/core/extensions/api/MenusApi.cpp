#include "core/extensions/api/MenusApi.h"

namespace mirl {

namespace {

class MenusApi final : public ExtensionApiNamespace {
public:
    explicit MenusApi(std::function<void(const Uuid&)> refresh) : refresh_(std::move(refresh)) {}

    std::string_view name() const override { return "menus"; }
    std::string_view permission() const override { return "menus"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        if (request.call.api != "menus.refresh") return reply(ExtensionApiAnswer::reject(unsupportedCall(request.call.api)));
        if (refresh_) refresh_(request.recordID);
        reply(ExtensionApiAnswer::resolve(JsonValue()));
    }

private:
    std::function<void(const Uuid&)> refresh_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeMenusApi(std::function<void(const Uuid& recordID)> refresh) {
    return std::make_unique<MenusApi>(std::move(refresh));
}

}  // namespace mirl
