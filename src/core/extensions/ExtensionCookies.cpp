/*
 * Answers an extension's cookie calls from a list of the jar's cookies, and works out what to tell
 * it when that list changes. Calls with a url go through grantedURL, which throws unless the
 * extension's grants cover that url; cookieGoesTo then decides which cookies belong to it. The jar
 * is only read here: cookieToSet and cookieRemoval give back the cookies to put in or take out and
 * leave that to the caller. For events, cookieChanges compares two lists, and cookieChangeEvent
 * turns one change into JSON for one extension or withholds it.
 */
#include "core/extensions/ExtensionCookies.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>

#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionTabs.h"

namespace mirl {

namespace {

// The id cookieStores gives out, and the one a storeId named in a query or a set has to equal.
const char* const storeID = "0";

// A leading dot marks a cookie that subdomains get too; without one the cookie is host-only. The
// dot is no part of a host name, so it goes before a url is built or hosts are compared.
std::string bareDomain(const std::string& domain) {
    return domain.starts_with('.') ? domain.substr(1) : domain;
}

// An address of the cookie's website, for the grants to cover.
std::string cookieSite(const WebsiteCookie& cookie) {
    return std::string(cookie.secure ? "https" : "http") + "://" + bareDomain(cookie.domain) + cookie.path;
}

// The details' url, which the grants must cover.
Url grantedURL(const JsonValue& details, const InstalledExtension& record, const std::string& api) {
    const std::string* text = details.isObject() ? stringMember(details, "url") : nullptr;
    if (!text) throw ExtensionCallError("Wrong arguments for " + api + ".");
    auto url = Url::parse(*text);
    // A url without a host, such as "about:blank", has no cookies to ask for.
    if (!url || !url->host() || !url->scheme()) throw ExtensionCallError("Invalid url: \"" + *text + "\".");
    if (!mayScriptInPage(record, *text))
        throw ExtensionCallError("No host permissions for cookies at url: \"" + *text + "\".");
    return *url;
}

bool domainMatches(const std::string& host, const std::string& domain) {
    std::string bare = asciiLowercased(bareDomain(domain));
    std::string lower = asciiLowercased(host);
    return lower == bare || (lower.size() > bare.size() && lower.ends_with("." + bare));
}

}  // namespace

std::vector<CookieChange> cookieChanges(const std::vector<WebsiteCookie>& before,
                                        const std::vector<WebsiteCookie>& after, const Date& now) {
    using Key = std::tuple<std::string, std::string, std::string>;
    // Domain, path and name together identify a cookie; a difference in any other field is a new
    // version of the same one.
    auto keyOf = [](const WebsiteCookie& cookie) { return Key{cookie.domain, cookie.path, cookie.name}; };
    // The map points into `before` rather than copying it, and emplace keeps the first cookie
    // should two share a key.
    std::map<Key, const WebsiteCookie*> old;
    for (const auto& cookie : before) old.emplace(keyOf(cookie), &cookie);
    std::set<Key> kept;
    std::vector<CookieChange> changes;
    std::vector<CookieChange> added;
    for (const auto& cookie : after) {
        Key key = keyOf(cookie);
        kept.insert(key);
        auto found = old.find(key);
        // An equal cookie is no change, but its key is in `kept` by now, so the loop over `before`
        // doesn't take it for a removed one.
        if (found != old.end() && *found->second == cookie) continue;
        if (found != old.end()) changes.push_back({true, *found->second, "overwrite"});
        added.push_back({false, cookie, "explicit"});
    }
    // The ones that went come first, in the order the jar listed them.
    for (const auto& cookie : before)
        if (!kept.contains(keyOf(cookie))) {
            // An expiry exactly at `now` counts as expired. A session cookie has no expiry, so its
            // going is "explicit".
            bool expired = cookie.expires && *cookie.expires <= now;
            changes.push_back({true, cookie, expired ? "expired" : "explicit"});
        }
    // An overwrite's removal is told right before its successor.
    std::vector<CookieChange> ordered;
    // From a=1, b=1 to a=2, c=1 the order told is: b went, a=1 went ("overwrite"), a=2 came, c
    // came.
    for (const auto& change : changes)
        if (change.cause != "overwrite") ordered.push_back(change);
    for (const auto& change : added) {
        for (const auto& gone : changes)
            if (gone.cause == "overwrite" && keyOf(gone.cookie) == keyOf(change.cookie)) ordered.push_back(gone);
        ordered.push_back(change);
    }
    return ordered;
}

std::optional<JsonValue> cookieChangeEvent(const CookieChange& change, const InstalledExtension& record) {
    // Both conditions are needed: the permission opens the cookies calls, the grant covers this
    // cookie's website. Without either the change is withheld, not refused with an error.
    if (std::find(record.permissions.begin(), record.permissions.end(), "cookies") == record.permissions.end() ||
        !mayScriptInPage(record, cookieSite(change.cookie)))
        return std::nullopt;
    return JsonValue::object(
        {{"removed", change.removed}, {"cookie", extensionCookieJson(change.cookie)}, {"cause", change.cause}});
}

JsonValue extensionCookieJson(const WebsiteCookie& cookie) {
    JsonValue json = JsonValue::object({{"name", cookie.name},
                                        {"value", cookie.value},
                                        {"domain", cookie.domain},
                                        {"hostOnly", !cookie.domain.starts_with('.')},
                                        {"path", cookie.path},
                                        {"secure", cookie.secure},
                                        {"httpOnly", cookie.httpOnly},
                                        {"sameSite", "unspecified"},
                                        {"session", !cookie.expires.has_value()},
                                        {"storeId", storeID}});
    // The member is left out for a session cookie, so it is present exactly when "session" is
    // false.
    if (cookie.expires) json["expirationDate"] = cookie.expires->unixSeconds();
    return json;
}

bool cookieGoesTo(const WebsiteCookie& cookie, const std::string& url) {
    auto parsed = Url::parse(url);
    if (!parsed || !parsed->host() || !parsed->scheme()) return false;
    std::string host = asciiLowercased(*parsed->host());
    // With a leading dot the domain covers its subdomains; without one only the very same host
    // gets the cookie.
    bool domainOK = cookie.domain.starts_with('.') ? domainMatches(host, cookie.domain)
                                                   : host == asciiLowercased(cookie.domain);
    std::string path = parsed->path().empty() ? "/" : parsed->path();
    // A cookie path covers whole segments: "/docs" goes to "/docs" and "/docs/a", but not to
    // "/docsets", where the character at index 5 is 'e' and not '/'. Equality is tested first, so
    // in the second part the url's path is the longer one and the index stays within it.
    bool pathOK = path == cookie.path || (path.starts_with(cookie.path) &&
                                          (cookie.path.ends_with('/') || path[cookie.path.size()] == '/'));
    return domainOK && pathOK && (!cookie.secure || asciiLowercased(*parsed->scheme()) == "https");
}

JsonValue answerCookieQuery(const std::string& api, const JsonValue& details,
                            const std::vector<WebsiteCookie>& jar, const InstalledExtension& record) {
    if (!details.isObject()) throw ExtensionCallError("Wrong arguments for " + api + ".");
    // A storeId may be left out; one that is named has to be the only store's.
    if (const std::string* store = stringMember(details, "storeId"); store && *store != storeID)
        throw ExtensionCallError("Invalid cookie store id: \"" + *store + "\".");
    if (api == "cookies.get") {
        Url url = grantedURL(details, record, api);
        const std::string* name = stringMember(details, "name");
        if (!name) throw ExtensionCallError("Wrong arguments for " + api + ".");
        // The cookie of the longest path, as the jar sends it first.
        const WebsiteCookie* best = nullptr;
        // Only a strictly longer path replaces the best so far, so among equal paths the first in
        // the jar wins. With none found the answer is a default JsonValue, not an error.
        for (const auto& cookie : jar)
            if (cookie.name == *name && cookieGoesTo(cookie, url.absoluteString()) &&
                (!best || cookie.path.size() > best->path.size()))
                best = &cookie;
        return best ? extensionCookieJson(*best) : JsonValue();
    }
    std::optional<std::string> url;
    // The url is optional here, but once present it has to pass the same checks as for
    // "cookies.get", even where the other filters would leave nothing to list.
    if (details.find("url")) url = grantedURL(details, record, api).absoluteString();
    const std::string* name = stringMember(details, "name");
    const std::string* domain = stringMember(details, "domain");
    const std::string* path = stringMember(details, "path");
    auto secure = boolMember(details, "secure");
    auto session = boolMember(details, "session");
    JsonValue listed = JsonValue::array();
    for (const auto& cookie : jar) {
        // Cookies outside the grants are passed over silently. This is tested for each cookie,
        // since without a url nothing else has tied the list to the granted websites.
        if (!mayScriptInPage(record, cookieSite(cookie))) continue;
        if (url && !cookieGoesTo(cookie, *url)) continue;
        if (name && cookie.name != *name) continue;
        if (domain && !domainMatches(bareDomain(cookie.domain), *domain)) continue;
        if (path && cookie.path != *path) continue;
        if (secure && cookie.secure != *secure) continue;
        // A session cookie is one without an expiry, so the two flags have to differ: session =
        // true skips a cookie that has an expiry, session = false one that has none.
        if (session && cookie.expires.has_value() == *session) continue;
        listed.push_back(extensionCookieJson(cookie));
    }
    return listed;
}

WebsiteCookie cookieToSet(const JsonValue& details, const InstalledExtension& record) {
    Url url = grantedURL(details, record, "cookies.set");
    if (const std::string* store = stringMember(details, "storeId"); store && *store != storeID)
        throw ExtensionCallError("Invalid cookie store id: \"" + *store + "\".");
    WebsiteCookie cookie;
    std::string host = asciiLowercased(*url.host());
    // Without a dot the cookie is host-only, which stands unless the details name a domain below.
    cookie.domain = host;
    if (const std::string* domain = stringMember(details, "domain"); domain && !domain->empty()) {
        if (!domainMatches(host, *domain))
            throw ExtensionCallError("Failed to parse or set cookie named \"" +
                                     (stringMember(details, "name") ? *stringMember(details, "name") : "") +
                                     "\".");
        cookie.domain = "." + asciiLowercased(bareDomain(*domain));
    }
    if (const std::string* name = stringMember(details, "name")) cookie.name = *name;
    if (const std::string* value = stringMember(details, "value")) cookie.value = *value;
    cookie.path = "/";
    // A path that doesn't start with '/' is ignored and "/" stays, with no error.
    if (const std::string* path = stringMember(details, "path"); path && path->starts_with('/'))
        cookie.path = *path;
    cookie.secure = boolMember(details, "secure").value_or(false);
    cookie.httpOnly = boolMember(details, "httpOnly").value_or(false);
    if (auto expires = numberMember(details, "expirationDate"))
        cookie.expires = Date::fromUnixSeconds(*expires);
    // Text the jar would split into other fields is refused, as a header can't carry it.
    auto bad = [](const std::string& text) {
        return std::any_of(text.begin(), text.end(),
                           [](char c) { return c == ';' || c == '\r' || c == '\n' || c == '\0'; });
    };
    // A name or a value may be empty, but not both.
    if (bad(cookie.name) || bad(cookie.value) || bad(cookie.path) ||
        (cookie.name.empty() && cookie.value.empty()))
        throw ExtensionCallError("Failed to parse or set cookie named \"" + cookie.name + "\".");
    return cookie;
}

CookieRemoval cookieRemoval(const JsonValue& details, const std::vector<WebsiteCookie>& jar,
                            const InstalledExtension& record) {
    Url url = grantedURL(details, record, "cookies.remove");
    const std::string* name = stringMember(details, "name");
    if (!name) throw ExtensionCallError("Wrong arguments for cookies.remove.");
    CookieRemoval removal;
    // More than one cookie can go: the same name may be kept for "/" and "/docs", and both reach a
    // url under "/docs".
    for (const auto& cookie : jar)
        if (cookie.name == *name && cookieGoesTo(cookie, url.absoluteString()))
            removal.removed.push_back(cookie);
    // The url is echoed as the extension wrote it, not in its parsed form. grantedURL has already
    // thrown if it was missing, so the pointer can be followed. The answer is the same when no
    // cookie matched.
    removal.answer =
        JsonValue::object({{"url", *stringMember(details, "url")}, {"name", *name}, {"storeId", storeID}});
    return removal;
}

JsonValue cookieStores(const std::vector<std::int64_t>& tabs) {
    JsonValue ids = JsonValue::array();
    for (auto tab : tabs) ids.push_back(tab);
    return JsonValue::array({JsonValue::object({{"id", storeID}, {"tabIds", std::move(ids)}})});
}

}  // namespace mirl
