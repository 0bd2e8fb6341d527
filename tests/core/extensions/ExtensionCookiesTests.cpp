/*
 * Works through the cookie calls of extensions on small jars held in memory: asking for cookies,
 * setting one, removing one and hearing of changes. These take an InstalledExtension record, whose
 * permissions and hosts bound what they answer; matching a cookie to an address and comparing two
 * jars need no record. Refused calls throw ExtensionCallError, whose text the tests compare word
 * for word.
 */
#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionCookies.h"

namespace mirl {
namespace {

// An empty list leaves the cookies permission but no site to use it on.
InstalledExtension granted(std::vector<std::string> hosts) {
    InstalledExtension record;
    record.permissions = {"cookies"};
    record.hosts = std::move(hosts);
    return record;
}

// The name comes first here but third in WebsiteCookie, so mixing up the two orders would still
// compile. A domain with a leading dot also covers its subdomains; one without is for that host
// alone.
WebsiteCookie cookie(const char* name, const char* domain, const char* path = "/", bool secure = false) {
    return WebsiteCookie{domain, path, name, "v", secure, false, std::nullopt};
}

// Only ExtensionCallError is turned into text. Another exception passes through and fails the
// calling test, and a run that throws nothing gives "(no error)", which matches none of the
// messages expected here.
std::string failure(const std::function<void()>& run) {
    try {
        run();
    } catch (const ExtensionCallError& error) {
        return error.what();
    }
    return "(no error)";
}

TEST(ExtensionCookies, ACookieGoesWhereTheJarWouldSendIt) {
    struct Case {
        WebsiteCookie cookie;
        const char* url;
        bool goes;
    };
    // Domains and paths match at whole parts, not as bare text: .a.example doesn't cover
    // ba.example, and /docs covers /docs and /docs/x but not /docsx. A secure cookie goes to https
    // alone. An address that can't be parsed gets no cookie and raises no error.
    const Case cases[] = {
        {cookie("a", "a.example"), "http://a.example/x", true},
        {cookie("a", "a.example"), "http://www.a.example/", false},
        {cookie("a", ".a.example"), "http://www.a.example/", true},
        {cookie("a", ".a.example"), "http://a.example/", true},
        {cookie("a", ".a.example"), "http://ba.example/", false},
        {cookie("a", "a.example", "/docs"), "http://a.example/docs/x", true},
        {cookie("a", "a.example", "/docs"), "http://a.example/docs", true},
        {cookie("a", "a.example", "/docs"), "http://a.example/docsx", false},
        {cookie("a", "a.example", "/", true), "http://a.example/", false},
        {cookie("a", "a.example", "/", true), "https://a.example/", true},
        {cookie("a", "a.example"), "not a url", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cookieGoesTo(c.cookie, c.url), c.goes) << c.cookie.domain << " " << c.url;
}

TEST(ExtensionCookies, QueriesSeeOnlyTheGrantedSites) {
    auto record = granted({"*://*.a.example/*"});
    std::vector<WebsiteCookie> jar = {cookie("one", "a.example"), cookie("two", ".www.a.example"),
                                      cookie("three", "b.example")};
    auto names = [](const JsonValue& list) {
        std::string text;
        for (const auto& entry : list.asArray()) text += (text.empty() ? "" : " ") + entry["name"].asString();
        return text;
    };
    // getAll passes over cookies of sites that aren't granted without an error, so three is
    // missing here, while get throws below when its url names such a site.
    EXPECT_EQ(names(answerCookieQuery("cookies.getAll", parseJson("{}"), jar, record)), "one two");
    EXPECT_EQ(
        names(answerCookieQuery("cookies.getAll", parseJson(R"({"domain": "www.a.example"})"), jar, record)),
        "two");
    EXPECT_EQ(answerCookieQuery("cookies.get", parseJson(R"({"url": "http://a.example/", "name": "one"})"),
                                jar, record)["domain"],
              JsonValue("a.example"));
    // two exists and its site is granted, but it isn't sent to the parent host a.example, so the
    // answer is null and not an error.
    EXPECT_TRUE(answerCookieQuery("cookies.get", parseJson(R"({"url": "http://a.example/", "name": "two"})"),
                                  jar, record)
                    .isNull());
    EXPECT_EQ(failure([&] {
                  answerCookieQuery("cookies.get",
                                    parseJson(R"({"url": "http://b.example/", "name": "three"})"), jar,
                                    record);
              }),
              "No host permissions for cookies at url: \"http://b.example/\".");
    EXPECT_EQ(
        failure([&] { answerCookieQuery("cookies.getAll", parseJson(R"({"storeId": "1"})"), jar, record); }),
        "Invalid cookie store id: \"1\".");
}

TEST(ExtensionCookies, ACookieToSetIsHostOnlyUnlessItNamesADomain) {
    auto record = granted({"<all_urls>"});
    auto set = cookieToSet(parseJson(R"({"url": "https://www.a.example/p", "name": "n", "value": "v",
                                        "secure": true, "expirationDate": 1700000000})"),
                           record);
    // With no domain in the details the cookie takes the address's host without a dot, and the
    // page's own path, /p, isn't taken over.
    EXPECT_EQ(set.domain, "www.a.example");
    EXPECT_EQ(set.path, "/");
    EXPECT_TRUE(set.secure);
    ASSERT_TRUE(set.expires);
    EXPECT_EQ(set.expires->unixSeconds(), 1700000000);
    EXPECT_EQ(
        cookieToSet(parseJson(R"({"url": "https://www.a.example/", "name": "n", "domain": "a.example"})"),
                    record)
            .domain,
        ".a.example");
    struct Case {
        const char* details;
        const char* error;
    };
    // A named domain must cover the address's host. A semicolon in the value would begin a new
    // attribute in a cookie's text, so the whole call is refused, as it is for a line break in the
    // name. A missing url is a wrong argument, while an unreadable one is quoted in the message.
    const Case refused[] = {
        {R"({"url": "https://www.a.example/", "name": "n", "domain": "b.example"})",
         "Failed to parse or set cookie named \"n\"."},
        {R"({"url": "https://a.example/", "name": "n", "value": "a; Domain=b.example"})",
         "Failed to parse or set cookie named \"n\"."},
        {R"({"url": "https://a.example/", "name": "a\nb"})", "Failed to parse or set cookie named \"a\nb\"."},
        {R"({"name": "n"})", "Wrong arguments for cookies.set."},
        {R"({"url": "nowhere", "name": "n"})", "Invalid url: \"nowhere\"."},
    };
    for (const auto& c : refused)
        EXPECT_EQ(failure([&] { cookieToSet(parseJson(c.details), record); }), c.error) << c.details;
    EXPECT_EQ(failure([&] {
                  cookieToSet(parseJson(R"({"url": "https://a.example/", "name": "n"})"), granted({}));
              }),
              "No host permissions for cookies at url: \"https://a.example/\".");
}

TEST(ExtensionCookies, ARemovalTakesTheCookiesSentToTheAddress) {
    auto record = granted({"<all_urls>"});
    // Of the two cookies named n, the one at /deep isn't sent to the address's path "/" and so
    // stays; m is sent there but has another name.
    std::vector<WebsiteCookie> jar = {cookie("n", "a.example"), cookie("n", "a.example", "/deep"),
                                      cookie("m", "a.example")};
    auto removal = cookieRemoval(parseJson(R"({"url": "http://a.example/", "name": "n"})"), jar, record);
    ASSERT_EQ(removal.removed.size(), 1u);
    EXPECT_EQ(removal.removed[0].path, "/");
    EXPECT_EQ(removal.answer, parseJson(R"({"url": "http://a.example/", "name": "n", "storeId": "0"})"));
}

TEST(ExtensionCookies, ChangesOfTheJarAreWhatCameAndWent) {
    const Date now = Date::fromUnixSeconds(2'000'000'000);
    auto valued = [](WebsiteCookie made, const char* value) {
        made.value = value;
        return made;
    };
    auto expiring = [](WebsiteCookie made, Date at) {
        made.expires = at;
        return made;
    };
    const WebsiteCookie a = cookie("a", "a.example");
    const WebsiteCookie b = cookie("b", ".a.example", "/docs");
    // One second past its expiry at now, which turns the cause of its removal from explicit into
    // expired.
    const WebsiteCookie old = expiring(cookie("old", "a.example"), now.addingSeconds(-1));
    struct Case {
        const char* what;
        std::vector<WebsiteCookie> before;
        std::vector<WebsiteCookie> after;
        std::vector<CookieChange> changes;
    };
    // A cookie is the same one when name, domain and path agree; its place in the jar doesn't
    // count. A new value makes two changes, the old cookie leaving as overwrite and then the new
    // one coming as explicit. The lists are compared in order, so in the last case a's removal
    // must stand before both changes of b.
    const Case cases[] = {
        {"nothing changed", {a, b}, {b, a}, {}},
        {"one came", {a}, {a, b}, {{false, b, "explicit"}}},
        {"one went", {a, b}, {b}, {{true, a, "explicit"}}},
        {"one went past its expiry", {a, old}, {a}, {{true, old, "expired"}}},
        {"one was replaced",
         {a, b},
         {valued(a, "w"), b},
         {{true, a, "overwrite"}, {false, valued(a, "w"), "explicit"}}},
        {"the same name elsewhere is another cookie",
         {a},
         {a, cookie("a", "a.example", "/x")},
         {{false, cookie("a", "a.example", "/x"), "explicit"}}},
        {"all went", {a, b}, {}, {{true, a, "explicit"}, {true, b, "explicit"}}},
        {"one went and one replaced",
         {a, b},
         {valued(b, "w")},
         {{true, a, "explicit"}, {true, b, "overwrite"}, {false, valued(b, "w"), "explicit"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(cookieChanges(c.before, c.after, now), c.changes) << c.what;
}

TEST(ExtensionCookies, OnlyTheGrantedSitesHearOfAChange) {
    // Being secure, this cookie is sent over https alone, so a grant for http on its own site
    // doesn't hear of it, while one for https or for both schemes does.
    const CookieChange change{true, cookie("a", ".a.example", "/", true), "overwrite"};
    auto withoutPermission = granted({"<all_urls>"});
    // The hosts stay, so this record is turned down for want of the cookies permission alone.
    withoutPermission.permissions.clear();
    struct Case {
        InstalledExtension record;
        bool hears;
    };
    const Case cases[] = {
        {granted({"*://*.a.example/*"}), true},
        {granted({"https://a.example/*"}), true},
        {granted({"http://a.example/*"}), false},
        {granted({"*://b.example/*"}), false},
        {withoutPermission, false},
    };
    for (const auto& c : cases) {
        auto event = cookieChangeEvent(change, c.record);
        // The label reads the first host, so a record in this table needs at least one.
        ASSERT_EQ(event.has_value(), c.hears) << c.record.hosts.front();
        if (!event) continue;
        EXPECT_EQ((*event)["removed"].asBool(), true);
        EXPECT_EQ((*event)["cause"].asString(), "overwrite");
        EXPECT_EQ((*event)["cookie"]["domain"].asString(), ".a.example");
        EXPECT_EQ((*event)["cookie"]["name"].asString(), "a");
    }
}

}  // namespace
}  // namespace mirl
