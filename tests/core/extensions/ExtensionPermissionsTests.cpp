#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionPermissions.h"

namespace mirl {
namespace {

using test::failureText;

const char* manifestText = R"({"permissions": ["storage", "https://required.example/*"],
    "host_permissions": ["https://*.host.example/*"],
    "optional_permissions": ["tabs", "bookmarks"], "optional_host_permissions": ["*://*/*"]})";

PermissionSet set(const char* json) { return permissionSet(parseJson(json), "permissions.request"); }

TEST(ExtensionPermissions, RequestsNameOnlyWhatTheManifestDeclares) {
    auto manifest = parseJson(manifestText);
    struct Case {
        const char* request;
        bool allowed;
    };
    const Case cases[] = {
        {R"({"permissions": ["tabs"]})", true},
        {R"({"permissions": ["storage", "bookmarks"]})", true},
        {R"({"origins": ["https://a.example/*"]})", true},
        {R"({"origins": ["https://www.host.example/path/*"]})", true},
        {R"({"permissions": ["history"]})", false},
        {R"({"origins": ["file:///*"]})", false},
        {"{}", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!permissionRequestRefusal(manifest, set(c.request)).has_value(), c.allowed) << c.request;
    EXPECT_EQ(permissionRequestRefusal(manifest, set(R"({"permissions": ["history"]})")),
              "Only permissions specified in the manifest may be requested.");
    EXPECT_EQ(failureText([] { set(R"({"permissions": "tabs"})"); }),
              "Wrong arguments for permissions.request.");
    EXPECT_EQ(failureText([] { set(R"({"origins": ["nonsense"]})"); }),
              "Invalid value for origin pattern nonsense.");
}

TEST(ExtensionPermissions, GrantingAddsEverythingAndRemovingKeepsTheRequired) {
    auto manifest = parseJson(manifestText);
    InstalledExtension record;
    record.permissions = {"storage"};
    record.hosts = {"https://required.example/*", "https://*.host.example/*"};
    auto asked = set(R"({"permissions": ["tabs", "storage"], "origins": ["https://a.example/*"]})");
    EXPECT_FALSE(holdsPermissions(record, asked));
    auto granted = withPermissions(record, asked);
    EXPECT_EQ(granted.permissions, (std::vector<std::string>{"storage", "tabs"}));
    EXPECT_EQ(granted.hosts.back(), "https://a.example/*");
    EXPECT_TRUE(holdsPermissions(granted, asked));
    // A narrower website than a granted pattern is held already.
    EXPECT_TRUE(holdsPermissions(granted, set(R"({"origins": ["https://a.example/page/*"]})")));
    EXPECT_TRUE(holdsPermissions(granted, set(R"({"origins": ["https://x.host.example/*"]})")));

    auto removed = withoutPermissions(
        granted, set(R"({"permissions": ["tabs"], "origins": ["https://a.example/*"]})"), manifest);
    EXPECT_EQ(removed, record);
    EXPECT_EQ(
        failureText([&] { withoutPermissions(granted, set(R"({"permissions": ["storage"]})"), manifest); }),
        "You cannot remove required permissions.");
    EXPECT_EQ(failureText([&] {
                  withoutPermissions(granted, set(R"({"origins": ["https://required.example/*"]})"),
                                     manifest);
              }),
              "You cannot remove required permissions.");
    EXPECT_EQ(
        writeJson(permissionSetJson(grantedPermissions(record))),
        R"({"permissions":["storage"],"origins":["https:\/\/required.example\/*","https:\/\/*.host.example\/*"]})");
}

TEST(ExtensionPermissions, ThePromptListsPermissionsThenWebsites) {
    auto text = permissionRequestText(set(
        R"({"permissions": ["tabs", "bookmarks"], "origins": ["https://b.example/*", "https://a.example/*"]})"));
    auto firstBreak = text.find('\n');
    ASSERT_NE(firstBreak, std::string::npos);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3);
    EXPECT_TRUE(text.ends_with("https://a.example/*\nhttps://b.example/*")) << text;
    EXPECT_EQ(permissionRequestText(set(R"({"origins": ["https://a.example/*"]})")), "https://a.example/*");
}

}  // namespace
}  // namespace mirl
