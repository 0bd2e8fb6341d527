/*
 * Pins the wording of the extension permission prompts: a table sets permission names against
 * labels, then whole prompt texts are compared exactly, so a changed phrase, order or line break
 * fails here.
 */
#include <gtest/gtest.h>

#include "core/extensions/PermissionPrompt.h"

namespace mirl {
namespace {

TEST(PermissionPrompt, LabelsKnownPermissionsAndSplitsCamelCase) {
    struct Case {
        const char* permission;
        const char* label;
    };
    // The first five rows have phrases of their own, the rest show the fallback. A space goes
    // where a small letter meets a capital, then all is lowercased: "printerProviderXYZ" gives
    // "printer provider xyz", while the digit before D in "pageCapture2D" adds none.
    const Case cases[] = {
        {"webNavigation", "observe page navigation"},
        {"declarativeNetRequestWithHostAccess", "filter requests on permitted websites"},
        {"nativeMessaging", "communicate with another app (not supported)"},
        {"menus", "add items to website menus"},
        {"sidePanel", "show an extension side panel"},
        {"topSites", "top sites"},
        {"documentScan", "document scan"},
        {"printerProviderXYZ", "printer provider xyz"},
        {"pageCapture2D", "page capture2d"},
        {"ABCdef", "abcdef"},
        {"storage_v2", "storage_v2"},
        {"Storage", "storage"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(permissionLabel(c.permission), c.label) << c.permission;
}

TEST(PermissionPrompt, OrdersLinesByName) {
    EXPECT_EQ(permissionPromptText({"tabs", "contextMenus"}),
              "add items to website menus\nread open tab titles and addresses");
    // Two permissions that share a label keep a line each; equal lines aren't merged.
    EXPECT_EQ(permissionPromptText({"menus", "contextMenus"}),
              "add items to website menus\nadd items to website menus");
    EXPECT_EQ(permissionPromptText({}), "");
    // Patterns sort as plain text, so "*" comes before "h".
    EXPECT_EQ(accessPromptText({"https://b.example/", "*://a.example/*", "https://a.example/"}),
              "*://a.example/*\nhttps://a.example/\nhttps://b.example/");
    EXPECT_EQ(accessPromptText({}), "");
}

}  // namespace
}  // namespace mirl
