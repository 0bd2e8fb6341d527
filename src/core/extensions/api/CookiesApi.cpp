/*
 * Answers cookie calls over the profile's cookie jar, which works through callbacks, so most
 * replies come from inside one. Queries and removals fetch the jar's cookies and let shared
 * helpers pick the matching ones; setting a cookie writes first and then fetches to describe the
 * result. Both `get` forms and `remove` first run their helper on an empty list, so that a refusal
 * leaves perform before the jar is read.
 */
#include "core/extensions/api/CookiesApi.h"

#include "core/extensions/ExtensionCookies.h"
#include "core/model/InstalledExtension.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

namespace {

class CookiesApi final : public ExtensionApiNamespace {
public:
    explicit CookiesApi(CookiesApiPort port) : port_(std::move(port)) {}

    std::string_view name() const override { return "cookies"; }
    std::string_view permission() const override { return "cookies"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        // Copied, as are the details below, because the jar's callbacks may run after perform has
        // returned and the request is held by reference.
        const InstalledExtension record = request.record;
        const JsonValue details = request.call.args[0];
        if (api == "cookies.getAllCookieStores")
            return reply(ExtensionApiAnswer::resolve(cookieStores(port_.tabs())));
        auto jar = port_.jar();
        if (api == "cookies.set") {
            // The callbacks capture `jar` itself, which keeps the store alive until the fetch that
            // follows the write has been started.
            auto cookie = cookieToSet(details, record);
            // The answer is the cookie as the jar then holds it.
            return jar->setCookie(cookie, [jar, cookie, reply] {
                jar->fetchCookies([cookie, reply](std::vector<WebsiteCookie> cookies) {
                    // Name, domain and path together identify a cookie; the name alone could find
                    // one of another site or path.
                    for (const auto& held : cookies)
                        if (held.name == cookie.name && held.domain == cookie.domain &&
                            held.path == cookie.path)
                            return reply(ExtensionApiAnswer::resolve(extensionCookieJson(held)));
                    // An expiry in the past removes the cookie: nothing is there to describe.
                    reply(ExtensionApiAnswer::resolve(JsonValue()));
                });
            });
        }
        if (api == "cookies.get" || api == "cookies.getAll") {
            // Refused before the jar is read.
            answerCookieQuery(api, details, {}, record);
            // An error thrown in this callback would no longer pass through perform, so it is
            // turned into a rejection here.
            return jar->fetchCookies([api, details, record, reply](std::vector<WebsiteCookie> cookies) {
                try {
                    reply(ExtensionApiAnswer::resolve(answerCookieQuery(api, details, cookies, record)));
                } catch (const ExtensionCallError& error) {
                    reply(ExtensionApiAnswer::reject(error.what()));
                }
            });
        }
        if (api == "cookies.remove") {
            cookieRemoval(details, {}, record);
            return jar->fetchCookies([jar, details, record, reply](std::vector<WebsiteCookie> cookies) {
                auto removal = cookieRemoval(details, cookies, record);
                // With no cookie to delete, no callback would ever count down, and the reply would
                // never come.
                if (removal.removed.empty()) return reply(ExtensionApiAnswer::resolve(removal.answer));
                // One counter shared by the deletions, set to the full number before the first
                // starts, so that an early callback can't reach zero too soon. With three cookies
                // it goes 3, 2, 1, 0, and the callback that reaches 0 replies, whichever cookie it
                // belongs to.
                auto waiting = std::make_shared<std::size_t>(removal.removed.size());
                for (const auto& cookie : removal.removed)
                    jar->deleteCookie(cookie, [waiting, answer = removal.answer, reply] {
                        if (--*waiting == 0) reply(ExtensionApiAnswer::resolve(answer));
                    });
            });
        }
        reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
    }

private:
    CookiesApiPort port_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeCookiesApi(CookiesApiPort port) {
    return std::make_unique<CookiesApi>(std::move(port));
}

}  // namespace mirl
