#include "core/extensions/api/DeclarativeNetRequestApi.h"

#include "core/extensions/DeclarativeNetRequestRules.h"

namespace mirl {

namespace {

class DeclarativeNetRequestApi final : public ExtensionApiNamespace {
public:
    explicit DeclarativeNetRequestApi(DeclarativeNetRequestApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "declarativeNetRequest"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        // Either "declarativeNetRequest" or "declarativeNetRequestWithHostAccess" gives the rules.
        auto* rules = port_.rules(request.recordID);
        if (!rules)
            return reply(
                ExtensionApiAnswer::reject("The extension has no “declarativeNetRequest” permission."));
        auto outcome = rules->perform(request.call.api, request.call.args[0]);
        if (!outcome.changed) return reply(ExtensionApiAnswer::resolve(outcome.result));
        port_.apply(request.recordID, [reply](std::optional<std::string> failure) {
            reply(failure ? ExtensionApiAnswer::reject(*failure) : ExtensionApiAnswer::resolve(JsonValue()));
        });
    }

private:
    DeclarativeNetRequestApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeDeclarativeNetRequestApi(DeclarativeNetRequestApiPort port) {
    return std::make_unique<DeclarativeNetRequestApi>(std::move(port));
}

}  // namespace mirl
