#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/model/InstalledExtension.h"
#include "core/web/WebsiteDataStore.h"

namespace mirl {

// The cookies calls of an extension over its profile's cookie jar: one store ("0"), and only
// the cookies of websites the extension's grants cover. Each throws ExtensionCallError with the
// documented text for a call it refuses.

// A cookie as the extension sees it.
JsonValue extensionCookieJson(const WebsiteCookie& cookie);

// Whether the jar sends `cookie` to `url`: its domain (or host only), its path, and https for
// a secure cookie.
bool cookieGoesTo(const WebsiteCookie& cookie, const std::string& url);

// The answer of "cookies.get" or "cookies.getAll" from the jar's cookies.
JsonValue answerCookieQuery(const std::string& api, const JsonValue& details,
                            const std::vector<WebsiteCookie>& jar, const InstalledExtension& record);

// The cookie "cookies.set" puts in the jar: host-only unless the details name a domain.
WebsiteCookie cookieToSet(const JsonValue& details, const InstalledExtension& record);

// The jar's cookies "cookies.remove" takes, and the details it answers with.
struct CookieRemoval {
    std::vector<WebsiteCookie> removed;
    JsonValue answer;
};
CookieRemoval cookieRemoval(const JsonValue& details, const std::vector<WebsiteCookie>& jar,
                            const InstalledExtension& record);

// One change of the jar as "cookies.onChanged" tells it: a cookie that went or came, and why.
struct CookieChange {
    bool removed = false;
    WebsiteCookie cookie;
    // "explicit", "overwrite" or "expired".
    std::string cause;

    bool operator==(const CookieChange&) const = default;
};

// The changes from one list of the jar's cookies to the next, taken at `now`: a cookie of the
// same domain, path and name that differs went ("overwrite") before its successor came
// ("explicit"); one that went past its expiry "expired"; any other came or went "explicit".
std::vector<CookieChange> cookieChanges(const std::vector<WebsiteCookie>& before,
                                        const std::vector<WebsiteCookie>& after, const Date& now);

// The argument of "cookies.onChanged" for an extension that may hear the change: it needs
// "cookies" and a grant for the cookie's website.
std::optional<JsonValue> cookieChangeEvent(const CookieChange& change, const InstalledExtension& record);

// The only store, with the tabs that use it.
JsonValue cookieStores(const std::vector<std::int64_t>& tabs);

}  // namespace mirl
