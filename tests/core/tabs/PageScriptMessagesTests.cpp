#include <gtest/gtest.h>

#include <string>

#include "core/tabs/PageScriptMessages.h"
#include "support/NlohmannJson.h"

using namespace mirl;
using test::Json;

namespace {

std::vector<ScriptMessageAction> read(std::string_view name, const Json& body, const ScriptMessageSender& sender) {
    return readScriptMessage(name, test::jsonValue(body), sender);
}

ScriptMessageSender mainFrame() { return {true, 1, true, "https://a.test"}; }
ScriptMessageSender subFrame() { return {true, 2, false, "https://b.test"}; }
ScriptMessageSender pageWorld() { return {false, 1, true, "https://a.test"}; }
ScriptMessageSender credentials(bool mainFrame = true) { return {false, 1, mainFrame, "https://a.test", true}; }

const std::string token = "0123abcd-4567-89ef-0123-456789abcdef";

}  // namespace

TEST(PageScriptMessagesTest, SenderShapeAndSizeChecks) {
    struct Case {
        const char* what;
        std::string name;
        Json body;
        ScriptMessageSender sender;
        bool taken;
    };
    const Case cases[] = {
        {"an edit from a sub-frame", "mirlPageRevision", {{"edited", true}}, subFrame(), true},
        {"the page's own world", "mirlPageRevision", {{"edited", true}}, pageWorld(), false},
        {"an unknown handler", "mirlSomething", {{"edited", true}}, mainFrame(), false},
        {"an array body", "mirlPageRevision", Json::array({true}), mainFrame(), false},
        {"a string body", "mirlPageRevision", "edited", mainFrame(), false},
        {"a null body", "mirlPageRevision", nullptr, mainFrame(), false},
        {"icons from the main frame",
         "mirlFavicon",
         {{"url", "https://a.test/"}, {"links", Json::array()}},
         mainFrame(),
         true},
        {"icons from a sub-frame",
         "mirlFavicon",
         {{"url", "https://a.test/"}, {"links", Json::array()}},
         subFrame(),
         false},
        {"a login from a sub-frame", "mirlPassword", {{"password", "x"}}, subFrame(), false},
        {"a login from the password world", "mirlPassword", {{"password", "x"}}, credentials(), true},
        {"a login from the password world's sub-frame", "mirlPassword", {{"password", "x"}}, credentials(false),
         false},
        {"a login from the browser's other world", "mirlPassword", {{"password", "x"}}, mainFrame(), false},
        {"a login from the page's world", "mirlPassword", {{"password", "x"}}, pageWorld(), false},
        {"an edit from the password world", "mirlPageRevision", {{"edited", true}}, credentials(), false},
        {"a store message from a sub-frame",
         "mirlStore",
         {{"action", "state"}, {"id", ""}},
         subFrame(),
         false},
        {"an oversized link report",
         "mirlLinkPreview",
         {{"frame", "f"}, {"address", "https://a.test/"}, {"padding", std::string(100 * 1024, 'x')}},
         mainFrame(),
         false},
        {"a link frame name of 65 characters",
         "mirlLinkPreview",
         {{"frame", std::string(65, 'f')}, {"address", ""}},
         mainFrame(),
         false},
        {"a link address given as a number",
         "mirlLinkPreview",
         {{"frame", "f"}, {"address", 5}},
         mainFrame(),
         false},
        {"a well-formed pop-up token", "mirlBlockedPopup", {{"token", token}}, subFrame(), true},
        {"a pop-up token in capitals",
         "mirlBlockedPopup",
         {{"token", "0123ABCD-4567-89ef-0123-456789abcdef"}},
         mainFrame(),
         false},
        {"a pop-up token without hyphens",
         "mirlBlockedPopup",
         {{"token", std::string(36, 'a')}},
         mainFrame(),
         false},
        {"a shortcut key as a number", "mirlShortcut", {{"key", 5}}, mainFrame(), false},
        {"a shortcut key the browser doesn't hold back", "mirlShortcut", {{"key", "q"}}, mainFrame(), false},
        {"a store message naming no listing", "mirlStore", {{"action", "state"}}, mainFrame(), true},
        {"a store listing given as a number", "mirlStore", {{"action", "state"}, {"id", 5}}, mainFrame(), false},
        {"a store listing of the wrong letters",
         "mirlStore",
         {{"action", "install"}, {"id", std::string(32, 'z')}},
         mainFrame(),
         false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!read(c.name, c.body, c.sender).empty(), c.taken) << c.what;
}

TEST(PageScriptMessagesTest, PageRevisionsTakeOnlyBooleanTrueAndPreferTheWheelClaim) {
    EXPECT_TRUE(read("mirlPageRevision", {{"edited", false}}, mainFrame()).empty());
    EXPECT_TRUE(read("mirlPageRevision", {{"edited", "true"}}, mainFrame()).empty());
    auto both =
        read("mirlPageRevision", {{"edited", true}, {"wheelClaimed", true}}, mainFrame());
    ASSERT_EQ(both.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<WheelClaimReport>(both[0]));
}

TEST(PageScriptMessagesTest, AShortcutWithoutClaimedCountsAsClaimed) {
    auto unsaid = read("mirlShortcut", {{"key", "s"}}, mainFrame());
    ASSERT_EQ(unsaid.size(), 1u);
    EXPECT_TRUE(std::get<ShortcutAnswer>(unsaid[0]).claimed);
    auto free = read("mirlShortcut", {{"key", "s"}, {"claimed", false}}, subFrame());
    ASSERT_EQ(free.size(), 1u);
    EXPECT_FALSE(std::get<ShortcutAnswer>(free[0]).claimed);
}

TEST(PageScriptMessagesTest, AMediaMessageCarriesAPointerReportThenItsSources) {
    Json body = {
        {"pointer", true}, {"frame", "f1"}, {"sources", Json::array({{{"id", "1"}, {"title", "t"}}})}};
    auto actions = read("mirlMedia", body, subFrame());
    ASSERT_EQ(actions.size(), 2u);
    EXPECT_TRUE(std::get<PointerReport>(actions[0]).pointer);
    EXPECT_EQ(std::get<MediaReport>(actions[1]).frame, "f1");

    Json stringPointer = {{"pointer", "true"}, {"frame", "f1"}, {"sources", Json::array()}};
    auto onlyMedia = read("mirlMedia", stringPointer, subFrame());
    ASSERT_EQ(onlyMedia.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<MediaReport>(onlyMedia[0]));

    Json notDictionaries = {{"frame", "f1"}, {"sources", Json::array({1, 2})}};
    EXPECT_TRUE(read("mirlMedia", notDictionaries, subFrame()).empty());
}

TEST(PageScriptMessagesTest, LinkPreviewAddresses) {
    struct Case {
        const char* address;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"https://a.test/path?q=1#top", "https://a.test/path?q=1#top"},
        {"https://user:secret@a.test:8443/p?q#f", "https://a.test:8443/p?q#f"},
        {"HTTPS://A.test/", "HTTPS://A.test/"},
        {"mailto:someone@a.test", "mailto:someone@a.test"},
        {"tel:+15551234", "tel:+15551234"},
        {"ftp://a.test/file", "ftp://a.test/file"},
        {"javascript:alert(1)", std::nullopt},
        {"data:text/html,hi", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://a.test/\xE2\x80\xAEgnp.exe", std::nullopt},  // U+202E
        {"https://a.test/\xE2\x81\xA6x", std::nullopt},        // U+2066
        {"", std::nullopt},
        {"no scheme", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(linkPreviewAddress(c.address), c.shown) << c.address;
    EXPECT_FALSE(linkPreviewAddress("https://a.test/" + std::string(8200, 'a')));
}
