/*
 * Checks how the browsingData calls of an extension turn into DataRemoval requests. A Fixture
 * registers the API with a recorder in place of the profile's clearing, and call() sends one call
 * through the dispatch table and returns its answer. A test then compares both sides: the answer
 * the extension gets and the removal, if any, that was asked for. Refused calls must leave the
 * record empty.
 */
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/api/BrowsingDataApi.h"
#include "core/model/InstalledExtension.h"

namespace mirl {
namespace {

// The API holds a callback with this fixture's address, so a Fixture must stay where it was built
// and not be copied or moved.
struct Fixture {
    std::vector<DataRemoval> removals;
    ExtensionApiTable table;
    InstalledExtension caller;

    Fixture() {
        table.add(makeBrowsingDataApi([this](const DataRemoval& removal, std::function<void()> done) {
            removals.push_back(removal);
            // Reports completion before returning, which lets call() read the answer directly
            // after dispatch.
            done();
        }));
        caller.permissions = {"browsingData"};
    }

    // Takes the calling extension separately, so a test can send the same call from one without
    // the permission. The answer is written through a reference to a local, so it has to arrive
    // before dispatch returns; when none does, the result is a refusal reading "no answer".
    ExtensionApiAnswer call(const InstalledExtension& who, const std::string& api, const std::string& args) {
        ExtensionCall call{api, parseJson(args)};
        ExtensionCallSource source;
        std::optional<ExtensionApiAnswer> answer;
        table.dispatch({who.id, who, call, source}, [&](ExtensionApiAnswer given) { answer = given; });
        return answer.value_or(ExtensionApiAnswer::reject("no answer"));
    }
};

// Expects exactly five flags, in the order history, cookies, storage, cache, downloads; the
// iterator is not checked against the end. The moment is in seconds here but in milliseconds in
// the calls, so "since": 5000 is compared with 5.
DataRemoval removal(double sinceSeconds, std::initializer_list<bool> kinds) {
    DataRemoval out;
    out.since = Date::fromUnixSeconds(sinceSeconds);
    auto kind = kinds.begin();
    out.history = *kind++;
    out.cookies = *kind++;
    out.storage = *kind++;
    out.cache = *kind++;
    out.downloads = *kind++;
    return out;
}

// Without a list (nullopt) the removal is not limited to certain sites, which is also how one with
// only exceptions looks.
DataRemoval withSites(DataRemoval removal, std::optional<std::vector<std::string>> sites,
                      std::vector<std::string> exceptSites = {}) {
    removal.sites = std::move(sites);
    removal.exceptSites = std::move(exceptSites);
    return removal;
}

// Each call asks the profile's clearing for the kinds it names, since the given moment (all time
// without one); the kinds mirl keeps no store for, and saved passwords, remove nothing and resolve.
TEST(BrowsingDataApi, CallsMapOntoTheClearingOfTheProfile) {
    struct Case {
        const char* what;
        const char* api;
        const char* args;
        std::optional<DataRemoval> expected;  // none: nothing to clear, resolved at once
    };
    //                                  history cookies storage cache downloads
    const std::vector<Case> cases = {
        {"history since a moment", "browsingData.removeHistory", R"([{"since": 1700000000000}])",
         removal(1700000000, {true, false, false, false, false})},
        {"cookies of all time", "browsingData.removeCookies", R"([{}])",
         removal(0, {false, true, false, false, false})},
        {"absent options are all time", "browsingData.removeCache", "[null]",
         removal(0, {false, false, false, true, false})},
        {"downloads", "browsingData.removeDownloads", R"([{"since": 5000}])",
         removal(5, {false, false, false, false, true})},
        {"local storage is website storage", "browsingData.removeLocalStorage", "[{}]",
         removal(0, {false, false, true, false, false})},
        {"so is IndexedDB", "browsingData.removeIndexedDB", "[{}]",
         removal(0, {false, false, true, false, false})},
        {"and service workers", "browsingData.removeServiceWorkers", "[{}]",
         removal(0, {false, false, true, false, false})},
        {"and cache storage", "browsingData.removeCacheStorage", "[{}]",
         removal(0, {false, false, true, false, false})},
        {"form data has no store", "browsingData.removeFormData", "[{}]", std::nullopt},
        {"saved passwords stay", "browsingData.removePasswords", "[{}]", std::nullopt},
        {"plug-in data has no store", "browsingData.removePluginData", "[{}]", std::nullopt},
        {"a negative moment is all time", "browsingData.removeHistory", R"([{"since": -10}])",
         removal(0, {true, false, false, false, false})},
        {"remove takes every kind it names true", "browsingData.remove",
         R"([{"since": 1000}, {"cache": true, "cookies": true, "downloads": false, "formData": false,
              "history": false, "indexedDB": true, "localStorage": true, "pluginData": true,
              "passwords": true, "serverBoundCertificates": true, "webSQL": true}])",
         removal(1, {false, true, true, true, false})},
        {"remove of everything", "browsingData.remove",
         R"([{}, {"appcache": true, "cache": true, "cacheStorage": true, "cookies": true, "downloads": true,
              "fileSystems": true, "formData": true, "history": true, "indexedDB": true, "localStorage": true,
              "passwords": true, "serviceWorkers": true, "webSQL": true}])",
         removal(0, {true, true, true, true, true})},
        {"unknown kinds are ignored", "browsingData.remove", R"([{}, {"somethingElse": true}])",
         std::nullopt},
        {"origins limit to their hosts", "browsingData.removeCookies",
         R"([{"origins": ["https://Example.com", "http://a.b.org:8080"]}])",
         withSites(removal(0, {false, true, false, false, false}),
                   std::vector<std::string>{"example.com", "a.b.org"})},
        {"host names too", "browsingData.removeLocalStorage", R"([{"hostnames": ["mail.example.com"]}])",
         withSites(removal(0, {false, false, true, false, false}),
                   std::vector<std::string>{"mail.example.com"})},
        {"excluded origins keep theirs", "browsingData.remove",
         R"([{"excludeOrigins": ["https://keep.example"]}, {"cookies": true, "cache": true}])",
         withSites(removal(0, {false, true, false, true, false}), std::nullopt, {"keep.example"})},
    };
    for (const auto& [what, api, args, expected] : cases) {
        // A new fixture for each row, so the record holds only what this call caused.
        Fixture fixture;
        auto answer = fixture.call(fixture.caller, api, args);
        EXPECT_TRUE(answer.ok) << what << ": " << answer.error;
        EXPECT_TRUE(answer.value.isNull()) << what;
        if (expected) {
            // However many kinds a call names, they are asked for in one removal.
            ASSERT_EQ(fixture.removals.size(), 1u) << what;
            EXPECT_TRUE(fixture.removals[0] == *expected) << what;
        } else {
            // The call still succeeded with a null value above: having nothing to clear is not an
            // error.
            EXPECT_TRUE(fixture.removals.empty()) << what;
        }
    }
}

// Malformed options, both site lists at once, sites for history or downloads (which can't be
// limited to a site), and callers without the permission are refused before anything is removed.
TEST(BrowsingDataApi, RefusesWhatItCantDoAsAsked) {
    // A null error stands for the general text of an unsupported call, which depends on the call's
    // name and is built in the loop.
    struct Case {
        const char* api;
        const char* args;
        const char* error;
    };
    // Null is refused as the data to remove, although null options are accepted and mean all time.
    // A text where a list belongs is not taken as a list of one. Excluding sites counts as a limit
    // just as naming them does, so both are refused for history and downloads.
    const std::vector<Case> cases = {
        {"browsingData.removeHistory", R"(["yesterday"])", "The removal options must be an object."},
        {"browsingData.removeHistory", R"([{"since": "yesterday"}])", "“since” must be a number."},
        {"browsingData.remove", R"([{}, null])", "The data to remove must be an object."},
        {"browsingData.removeCookies",
         R"([{"origins": ["https://a.com"], "excludeOrigins": ["https://b.com"]}])",
         "“origins” and “excludeOrigins” can’t be used together."},
        {"browsingData.removeCookies", R"([{"origins": "https://a.com"}])",
         "“origins” must be a list of texts."},
        {"browsingData.removeCookies", R"([{"origins": ["not an origin"]}])",
         "Invalid origin: not an origin"},
        {"browsingData.removeHistory", R"([{"origins": ["https://a.com"]}])",
         "Origin filtering is only supported for cookies, storage and cache."},
        {"browsingData.remove", R"([{"excludeOrigins": ["https://a.com"]}, {"downloads": true}])",
         "Origin filtering is only supported for cookies, storage and cache."},
        {"browsingData.removeEverything", "[{}]", nullptr},
    };
    for (const auto& [api, args, error] : cases) {
        Fixture fixture;
        auto answer = fixture.call(fixture.caller, api, args);
        EXPECT_FALSE(answer.ok) << api << " " << args;
        EXPECT_EQ(answer.error, error ? std::string(error) : unsupportedCall(api)) << api << " " << args;
        EXPECT_TRUE(fixture.removals.empty()) << api << " " << args;
    }
    Fixture fixture;
    // Has no permissions. The call is one that succeeds for the fixture's caller, so the missing
    // permission is the only thing that can refuse it.
    InstalledExtension other;
    EXPECT_EQ(fixture.call(other, "browsingData.removeCookies", "[{}]").error,
              "The extension has no “browsingData” permission.");
    EXPECT_TRUE(fixture.removals.empty());
}

// settings() answers all time, nothing chosen, and every kind permitted but saved passwords.
TEST(BrowsingDataApi, SettingsAnswerTheDefaultsAndWhatMayBeRemoved) {
    Fixture fixture;
    auto answer = fixture.call(fixture.caller, "browsingData.settings", "[]");
    ASSERT_TRUE(answer.ok) << answer.error;
    EXPECT_EQ(answer.value["options"]["since"].asInteger(), 0);
    for (const char* kind : {"appcache", "cache", "cacheStorage", "cookies", "downloads", "fileSystems",
                             "formData", "history", "indexedDB", "localStorage", "passwords", "pluginData",
                             "serverBoundCertificates", "serviceWorkers", "webSQL"}) {
        // Asserted before the value is read, so that a kind left out of the answer fails here
        // instead of passing for false.
        ASSERT_TRUE(answer.value["dataToRemove"][kind].isBool()) << kind;
        EXPECT_FALSE(answer.value["dataToRemove"][kind].asBool()) << kind;
        // The string_view compares the letters, where two plain pointers would compare addresses.
        // Form and plug-in data are reported as permitted although removing them clears nothing.
        EXPECT_EQ(answer.value["dataRemovalPermitted"][kind].asBool(), std::string_view(kind) != "passwords")
            << kind;
    }
    // The loop has found its 15 kinds, so an equal size means there are no others.
    EXPECT_EQ(answer.value["dataToRemove"].size(), 15u);
}

}  // namespace
}  // namespace mirl
