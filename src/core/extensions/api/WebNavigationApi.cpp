/*
 * Answers questions about a tab's frames in two steps: it checks the tab number and asks for the
 * frames, then works out the answer in a callback once they arrive. The reply is therefore given
 * by that callback, which may run after perform has returned.
 */
#include "core/extensions/api/WebNavigationApi.h"

#include "core/extensions/ExtensionNavigation.h"

namespace mirl {

namespace {

class WebNavigationApi final : public ExtensionApiNamespace {
public:
    explicit WebNavigationApi(TabFrames frames) : frames_(std::move(frames)) {}

    std::string_view name() const override { return "webNavigation"; }
    std::string_view permission() const override { return "webNavigation"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const JsonValue& details = request.call.args[0];
        const JsonValue* tab = details.isObject() ? details.find("tabId") : nullptr;
        if (!tab || !tab->isInteger())
            return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
        // Everything the callback needs is captured by copy, since the request is only a reference
        // and may be gone by then.
        frames_(tab->asInteger(), [api, details, number = tab->asInteger(),
                                   reply](std::optional<std::vector<InjectionFrame>> frames) {
            if (!frames)
                return reply(ExtensionApiAnswer::reject("No tab with id: " + std::to_string(number) + "."));
            // A throw in the callback may no longer pass through perform's caller, so the error is
            // turned into a rejection right here.
            try {
                reply(ExtensionApiAnswer::resolve(answerFrameQuery(api, details, *frames)));
            } catch (const ExtensionCallError& error) {
                reply(ExtensionApiAnswer::reject(error.what()));
            }
        });
    }

private:
    TabFrames frames_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeWebNavigationApi(TabFrames frames) {
    return std::make_unique<WebNavigationApi>(std::move(frames));
}

}  // namespace mirl
