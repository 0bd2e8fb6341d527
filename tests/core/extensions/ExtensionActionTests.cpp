/*
 * Checks how an extension's toolbar action is built from its manifest, changed by the extension's
 * calls, and run when the user clicks it. The first tests work on a bare ExtensionActionState: the
 * manifest gives its starting values, applyActionCall changes or reads them as JSON, and values
 * set for one tab sit over the values for the rest. The later tests drive a real ExtensionManager
 * in a window, with a recording runtime in place of the one that would run the extension. There a
 * click either toggles a pop-up or reaches the runtime with a description of the tab. Many tables
 * run their rows over one shared state, so the order of those rows is part of the test.
 */
#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionAction.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/model/Profile.h"
#include "core/profiles/ProfileRuntime.h"
#include "support/WindowFixture.h"

using namespace mirl;
using namespace mirl::test;
namespace fs = std::filesystem;

namespace {

const std::string base = "webkit-extension://abc/";

JsonValue json(const char* text) { return parseJson(text); }

// The call's result as JSON text, or its error's text.
std::string apply(ExtensionActionState& state, const std::string& api, const char* details) {
    try {
        // The written JSON escapes slashes, which is why expected addresses in the tables below
        // are spelled with "\/". A setter's result is the text "null".
        return writeJson(applyActionCall(state, api, json(details), base));
    } catch (const ExtensionCallError& error) {
        // Only the error meant for the extension becomes text, so a row can expect a refusal. An
        // exception of another type passes through and fails the test.
        return std::string("error: ") + error.what();
    }
}

}  // namespace

// Both an absent title and an empty one give way to the name passed in. A lone icon string is
// filed under 16, so "one.png" becomes {16, "one.png"}. The extension's icons come in when the
// manifest has no action; a page_action without icons beside no "icons" key gives an empty map.
TEST(ExtensionActionManifest, TakesTheActionOfEitherVersionAndFallsBackToTheExtensionsIcons) {
    struct Case {
        const char* manifest;
        const char* title;
        const char* popup;
        // Keyed by pixel size as a number, so "128" written before "48" still compares equal, and
        // a key such as "x" has no place and is dropped.
        std::map<int, std::string> icons;
    };
    const Case cases[] = {
        {R"({"action": {"default_title": "Count", "default_popup": "popup/index.html",
             "default_icon": {"16": "i16.png", "32": "i32.png"}}})",
         "Count",
         "popup/index.html",
         {{16, "i16.png"}, {32, "i32.png"}}},
        {R"({"browser_action": {"default_icon": "one.png"}, "icons": {"48": "big.png"}})",
         "Name",
         "",
         {{16, "one.png"}}},
        {R"({"page_action": {"default_popup": "p.html"}})", "Name", "p.html", {}},
        // No action: the extension's name and icons.
        {R"({"icons": {"128": "icon128.png", "48": "icon48.png", "x": "bad.png"}})",
         "Name",
         "",
         {{48, "icon48.png"}, {128, "icon128.png"}}},
        // Paths that leave the extension count for nothing.
        {R"({"action": {"default_popup": "../outside.html", "default_icon": {"16": "../x.png"},
             "default_title": ""}, "icons": {"16": "/abs/../../y.png"}})",
         "Name",
         "",
         {}},
    };
    for (const auto& c : cases) {
        auto state = extensionActionFromManifest(json(c.manifest), "Name");
        EXPECT_EQ(state.title(), c.title) << c.manifest;
        EXPECT_EQ(state.popup(), c.popup) << c.manifest;
        EXPECT_EQ(state.icons(), c.icons) << c.manifest;
        EXPECT_EQ(state.badgeText(), "") << c.manifest;
        EXPECT_EQ(state.badgeColor(), defaultBadgeColor) << c.manifest;
        EXPECT_TRUE(state.enabled()) << c.manifest;
    }
}

// For 17 pixels 16 is too small, so 32 is taken; for 36 the next size up is 128. Nothing reaches
// 512, so the largest, 128, has to do.
TEST(ExtensionActionManifest, PicksTheSmallestIconAtLeastAsLargeElseTheLargest) {
    const std::map<int, std::string> icons{{16, "a"}, {32, "b"}, {128, "c"}};
    struct Case {
        int pixels;
        const char* path;
    };
    const Case cases[] = {{1, "a"}, {16, "a"}, {17, "b"}, {36, "c"}, {128, "c"}, {512, "c"}};
    for (const auto& c : cases) EXPECT_EQ(actionIconPath(icons, c.pixels), c.path) << c.pixels;
    // With no icons there is no path at all, so a caller has to be ready for an empty optional.
    EXPECT_EQ(actionIconPath({}, 18), std::nullopt);
}

// Text forms carry no alpha and come out opaque, with a short form's digits doubled: "#f00" gives
// 255, 0, 0, 255. The array form needs exactly four whole numbers from 0 to 255, so three entries,
// 256 and 0.5 are each refused rather than clamped or rounded.
TEST(ExtensionActionCalls, BadgeColoursInEachFormTheAPITakes) {
    struct Case {
        const char* value;
        std::optional<BadgeColor> color;
    };
    // The raw strings with colours in rgb() need their own delimiters: the text contains a closing
    // bracket followed by a quote, which would end a plain raw string early. The row ending in
    // ")x" needs a different letter again for the same reason.
    const Case cases[] = {
        {R"("#f00")", BadgeColor{255, 0, 0, 255}},
        {R"("#1a2B3c")", BadgeColor{0x1a, 0x2b, 0x3c, 255}},
        {R"x("rgb(1, 2,3)")x", BadgeColor{1, 2, 3, 255}},
        {"[10, 20, 30, 128]", BadgeColor{10, 20, 30, 128}},
        {R"("red")", std::nullopt},
        {R"("#12345")", std::nullopt},
        {R"("#ggg")", std::nullopt},
        {R"x("rgb(1, 2, 300)")x", std::nullopt},
        {R"y("rgb(1, 2, 3)x")y", std::nullopt},
        {"[1, 2, 3]", std::nullopt},
        {"[1, 2, 3, 256]", std::nullopt},
        {"[1, 2, 3, 0.5]", std::nullopt},
        {"12", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseBadgeColor(json(c.value)), c.color) << c.value;
}

// The choice weighs the channels differently rather than averaging them: pure red and pure green
// have the same sum, yet red takes white ink and green takes black.
TEST(ExtensionActionCalls, BadgeTextIsBlackOnLightBackgroundsElseWhite) {
    const BadgeColor white{255, 255, 255, 255}, black{0, 0, 0, 255};
    EXPECT_EQ(badgeInk(defaultBadgeColor), white);
    EXPECT_EQ(badgeInk({255, 0, 0, 255}), white);
    EXPECT_EQ(badgeInk({0, 255, 0, 255}), black);
    EXPECT_EQ(badgeInk({255, 230, 0, 255}), black);
    EXPECT_EQ(badgeInk({0, 0, 255, 255}), white);
}

// The manifest has no default_title, so the first getTitle answers the name "Counter".
TEST(ExtensionActionCalls, SettersChangeWhatTheGettersAndTheStripRead) {
    auto state = extensionActionFromManifest(json(R"({"action": {"default_popup": "p.html"}})"), "Counter");
    struct Step {
        const char* api;
        const char* details;
        const char* result;
    };
    // The rows share one state and each getter reads what the rows above left behind, so moving or
    // adding a row can change later results. Null means different things by call: it clears badge
    // text and colour back to the value underneath, but is a wrong argument for a title. A missing
    // "color" is an error too, unlike a null one.
    const Step steps[] = {
        {"action.getTitle", "{}", R"("Counter")"},
        {"action.setBadgeText", R"({"text": "7"})", "null"},
        {"action.getBadgeText", "{}", R"("7")"},
        // A tab's own value wins for that tab only, and goes again with null.
        {"action.setBadgeText", R"({"text": "tab", "tabId": 4})", "null"},
        {"action.getBadgeText", R"({"tabId": 4})", R"("tab")"},
        {"action.getBadgeText", R"({"tabId": 5})", R"("7")"},
        {"action.getBadgeText", "{}", R"("7")"},
        {"action.setBadgeText", R"({"text": null, "tabId": 4})", "null"},
        {"action.getBadgeText", R"({"tabId": 4})", R"("7")"},
        {"action.setBadgeText", R"({"text": null})", "null"},
        {"action.getBadgeText", "{}", R"("")"},
        {"action.getBadgeBackgroundColor", "{}", "[96,96,96,255]"},
        {"action.setBadgeBackgroundColor", R"({"color": "#00ff00"})", "null"},
        {"action.getBadgeBackgroundColor", "{}", "[0,255,0,255]"},
        {"action.setBadgeBackgroundColor", R"({"color": "green"})",
         "error: The badge colour is not a colour."},
        {"action.setBadgeBackgroundColor", R"({"color": "#ff0000", "tabId": 4})", "null"},
        {"action.getBadgeBackgroundColor", R"({"tabId": 4})", "[255,0,0,255]"},
        {"action.setBadgeBackgroundColor", R"({"color": null, "tabId": 4})", "null"},
        {"action.getBadgeBackgroundColor", R"({"tabId": 4})", "[0,255,0,255]"},
        {"action.setBadgeBackgroundColor", R"({"color": null})", "null"},
        {"action.getBadgeBackgroundColor", "{}", "[96,96,96,255]"},
        {"action.setBadgeBackgroundColor", "{}", "error: The badge colour is not a colour."},
        {"action.setTitle", R"({"title": "Counted"})", "null"},
        {"action.getTitle", "{}", R"("Counted")"},
        {"action.setTitle", R"({"title": null})", "error: Wrong arguments for action.setTitle."},
        {"action.getPopup", "{}", R"("webkit-extension:\/\/abc\/p.html")"},
        {"action.setPopup", R"({"popup": "webkit-extension://abc/other.html"})", "null"},
        {"action.getPopup", "{}", R"("webkit-extension:\/\/abc\/other.html")"},
        {"action.setPopup", R"({"popup": "../../etc/passwd"})",
         "error: The pop-up must be a page of the extension."},
        {"action.setPopup", R"({"popup": "https://example.com/p.html"})",
         "error: The pop-up must be a page of the extension."},
        {"action.getPopup", "{}", R"("webkit-extension:\/\/abc\/other.html")"},
        {"action.setPopup", R"({"popup": ""})", "null"},
        {"action.getPopup", "{}", R"("")"},
        {"action.setIcon", R"({"path": {"16": "on16.png", "32": "on32.png"}})", "null"},
        {"action.setIcon", R"({"imageData": {}})", "error: The icon’s image data is not an image."},
        {"action.setIcon", R"({"path": "../x.png"})", "error: The icon must be a file of the extension."},
        {"action.setIcon", R"({"path": "https://example.com/x.png"})",
         "error: The icon must be a file of the extension."},
        {"action.setIcon", R"({"path": "webkit-extension://other/x.png"})",
         "error: The icon must be a file of the extension."},
        // The extension's own address for a file names that file.
        {"action.setIcon", R"({"path": {"16": "webkit-extension://abc/on16.png", "32": "on32.png"}})",
         "null"},
        {"action.disable", "{}", "null"},
        {"action.isEnabled", "{}", "false"},
        {"action.enable", R"({"tabId": 2})", "null"},
        {"action.isEnabled", R"({"tabId": 2})", "true"},
        {"action.getTitle", R"({"tabId": "2"})", "error: Wrong arguments for action.getTitle."},
        {"action.getTitle", "[]", "error: Wrong arguments for action.getTitle."},
        {"action.openPopup", "{}", "error: unsupported extension API: action.openPopup"},
    };
    for (const auto& step : steps)
        EXPECT_EQ(apply(state, step.api, step.details), step.result) << step.api << " " << step.details;
    // The refused setIcon calls left no trace, and the file given by the extension's full address
    // is stored as the plain path "on16.png", the same form a relative path takes.
    EXPECT_EQ(state.icons(), (std::map<int, std::string>{{16, "on16.png"}, {32, "on32.png"}}));
    // Enabling tab 2 gave that tab its own value; the value for the other tabs is still the one
    // action.disable set.
    EXPECT_FALSE(state.enabled());
}

// An icon the extension drew comes as its size and its RGBA bytes: one image, keyed by its width,
// or images by their sizes. Sizes outside 1…256 pixels and bytes that are not four a pixel are
// refused and change nothing; a tab keeps its drawn icon as it keeps a file's.
TEST(ExtensionActionCalls, SetIconTakesImageDataOfCheckedSizes) {
    const ActionIconImage red{1, 1, {255, 0, 0, 255}};
    // Two pixels by one at four bytes each makes eight bytes, so the byte count has to equal width
    // × height × 4.
    const ActionIconImage pair{2, 1, {0, 0, 255, 255, 0, 255, 0, 128}};
    struct Case {
        const char* details;
        const char* result;
        std::map<int, ActionIconImage> images;  // on tab 4 afterwards, where the call succeeds
    };
    // The refusals have an order. Wrong shapes, such as a fractional width or data that is not a
    // string, are "not an image"; then the size range is checked, and then the byte count. The 1
    // by 0 row shows why the range comes first: zero bytes would match zero pixels. One bad entry
    // refuses the whole call, so the valid "16" beside "big" is not kept.
    const Case cases[] = {
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 1, "data": "/wAA/w=="}})", "null", {{1, red}}},
        {R"({"tabId": 4, "imageData": {"16": {"width": 1, "height": 1, "data": "/wAA/w=="},
            "32": {"width": 2, "height": 1, "data": "AAD//wD/AIA="}}})",
         "null",
         {{16, red}, {32, pair}}},
        {R"({"tabId": 4, "imageData": {"width": 2, "height": 1, "data": "/wAA/w=="}})",
         "error: The icon’s image data does not hold four bytes for each pixel."},
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 1, "data": "AQID"}})",
         "error: The icon’s image data does not hold four bytes for each pixel."},
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 1, "data": "not base64!"}})",
         "error: The icon’s image data does not hold four bytes for each pixel."},
        {R"({"tabId": 4, "imageData": {"width": 257, "height": 1, "data": ""}})",
         "error: The icon’s image must be 1 to 256 pixels wide and high."},
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 0, "data": ""}})",
         "error: The icon’s image must be 1 to 256 pixels wide and high."},
        {R"({"tabId": 4, "imageData": {"width": -3, "height": 1, "data": ""}})",
         "error: The icon’s image must be 1 to 256 pixels wide and high."},
        {R"({"tabId": 4, "imageData": {"width": 1.5, "height": 1, "data": "/wAA/w=="}})",
         "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 1}})",
         "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": {"width": 1, "height": 1, "data": [255, 0, 0, 255]}})",
         "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": {"16": {"width": 1, "height": 1, "data": "/wAA/w=="}, "big": {}}})",
         "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": {"16": "icon.png"}})", "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": 7})", "error: The icon’s image data is not an image."},
        {R"({"tabId": 4, "imageData": {}})", "error: The icon’s image data is not an image."},
    };
    for (const auto& c : cases) {
        // A fresh state for each row keeps a drawing accepted by one row from being taken for the
        // result of the next.
        auto state = extensionActionFromManifest(json(R"({"action": {"default_icon": "on.png"}})"), "Drawer");
        // A full copy, so a refused call is checked against the whole state and not just its
        // icons.
        const auto before = state;
        EXPECT_EQ(apply(state, "action.setIcon", c.details), c.result) << c.details;
        // The result is wrapped in std::string because comparing two char pointers would compare
        // addresses, not text.
        if (std::string(c.result) != "null") {
            EXPECT_EQ(state, before) << c.details;
            continue;
        }
        EXPECT_EQ(state.iconImages(4), c.images) << c.details;
        // Tab 4 must report no files once it has a drawing; otherwise the manifest's "on.png"
        // would still be offered beside it.
        EXPECT_TRUE(state.icons(4).empty()) << c.details;
        // The other tabs keep the manifest's file.
        EXPECT_EQ(state.icons(5), (std::map<int, std::string>{{16, "on.png"}})) << c.details;
        EXPECT_TRUE(state.iconImages(5).empty()) << c.details;
    }

    // A drawn icon for every tab gives way to a tab's file, and a file for every tab to a tab's
    // drawing; setting one kind takes the other away.
    auto state = extensionActionFromManifest(json(R"({"action": {}})"), "Drawer");
    // Without a tabId the call sets the value that tabs without their own fall back to.
    EXPECT_EQ(
        apply(state, "action.setIcon", R"({"imageData": {"width": 1, "height": 1, "data": "/wAA/w=="}})"),
        "null");
    EXPECT_EQ(apply(state, "action.setIcon", R"({"tabId": 2, "path": "two.png"})"), "null");
    // Tab 2's own file does not disturb the shared drawing, and tab 3, which has set nothing,
    // still reads it.
    EXPECT_EQ(state.iconImages(), (std::map<int, ActionIconImage>{{1, red}}));
    EXPECT_EQ(state.iconImages(3), (std::map<int, ActionIconImage>{{1, red}}));
    EXPECT_TRUE(state.iconImages(2).empty());
    EXPECT_EQ(state.icons(2), (std::map<int, std::string>{{16, "two.png"}}));
    // Replaces the shared drawing with a shared file. Tab 3 follows at once because it holds no
    // icon of its own yet.
    EXPECT_EQ(apply(state, "action.setIcon", R"({"path": "all.png"})"), "null");
    EXPECT_TRUE(state.iconImages().empty());
    EXPECT_EQ(state.icons(3), (std::map<int, std::string>{{16, "all.png"}}));
    EXPECT_EQ(apply(state, "action.setIcon", R"({"tabId": 3, "imageData": {"width": 1, "height": 1,
        "data": "/wAA/w=="}})"),
              "null");
    EXPECT_EQ(state.iconImages(3), (std::map<int, ActionIconImage>{{1, red}}));
    EXPECT_TRUE(state.icons(3).empty());
}

// The strip draws the drawn icon of the size nearest its own, the larger of two as near.
TEST(ExtensionActionCalls, TheNearestDrawnIconShows) {
    const std::map<int, ActionIconImage> images{{16, {16, 16, {}}}, {32, {32, 32, {}}}, {48, {48, 48, {}}}};
    const std::pair<int, int> cases[] = {{1, 16}, {16, 16}, {18, 16}, {25, 32}, {36, 32}, {40, 48}, {96, 48}};
    for (const auto& [pixels, size] : cases) {
        const auto* image = actionIconImage(images, pixels);
        // Stops the test on a null result, since the next line reads through the pointer.
        ASSERT_TRUE(image) << pixels;
        EXPECT_EQ(image->width, size) << pixels;
    }
    EXPECT_FALSE(actionIconImage({}, 18));
}

// A version 2 page action shows on no tab until the extension shows it there, and only there;
// an action of another kind shows everywhere until hidden.
TEST(ExtensionActionCalls, APageActionShowsOnlyOnTheTabsItWasShownOn) {
    auto page = extensionActionFromManifest(json(R"({"manifest_version": 2, "page_action": {}})"), "Pager");
    auto browser =
        extensionActionFromManifest(json(R"({"manifest_version": 2, "browser_action": {}})"), "Browser");
    EXPECT_FALSE(page.shown());
    EXPECT_FALSE(page.shown(4));
    EXPECT_TRUE(browser.shown(4));
    // Holds a pointer to one of the two states above, so calls build up on that state from row to
    // row.
    struct Case {
        ExtensionActionState* state;
        const char* api;
        const char* details;
        const char* answer;
    };
    // Unlike the badge calls, show and hide require a whole-number tabId: leaving it out, null and
    // the string "4" are all refused. Hiding works per tab on a browser action too, so tab 5 stays
    // shown after tab 4 is hidden.
    const Case cases[] = {
        {&page, "pageAction.isShown", R"({"tabId": 4})", "false"},
        {&page, "pageAction.show", R"({"tabId": 4})", "null"},
        {&page, "pageAction.isShown", R"({"tabId": 4})", "true"},
        {&page, "pageAction.isShown", R"({"tabId": 5})", "false"},
        {&page, "pageAction.hide", R"({"tabId": 4})", "null"},
        {&page, "pageAction.isShown", R"({"tabId": 4})", "false"},
        {&page, "pageAction.show", R"({})", "error: Wrong arguments for pageAction.show."},
        {&page, "pageAction.show", R"({"tabId": null})", "error: Wrong arguments for pageAction.show."},
        {&page, "pageAction.hide", R"({"tabId": "4"})", "error: Wrong arguments for pageAction.hide."},
        {&browser, "pageAction.hide", R"({"tabId": 4})", "null"},
        {&browser, "pageAction.isShown", R"({"tabId": 4})", "false"},
        {&browser, "pageAction.isShown", R"({"tabId": 5})", "true"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(apply(*test.state, test.api, test.details), test.answer) << test.api << " " << test.details;
    // The pageAction prefix alone is not enough; a name such as setBadgeText that exists under
    // "action" is not accepted under it.
    EXPECT_TRUE(isActionCall("pageAction.show"));
    EXPECT_FALSE(isActionCall("pageAction.setBadgeText"));
    // The decoder has to let the same names through, or the call would be refused before it
    // reached the action's state.
    EXPECT_EQ(decodeExtensionCall(R"({"api": "pageAction.show", "args": [{"tabId": 4}]})").api, "pageAction.show");
}

TEST(ExtensionActionCalls, TheDecoderTakesOneDetailsObjectPerActionCall) {
    EXPECT_EQ(decodeExtensionCall(R"({"api": "action.setBadgeText", "args": [{"text": "1"}]})").api,
              "action.setBadgeText");
    // An empty argument list is refused while decoding, with the same wording applyActionCall uses
    // for wrong arguments.
    EXPECT_EQ(failureText([] { decodeExtensionCall(R"({"api": "action.setBadgeText", "args": []})"); }),
              "Wrong arguments for action.setBadgeText.");
}

namespace {

// Loads what it is told and records the clicks it hears.
class ClickRecordingRuntime final : public ExtensionRuntime {
public:
    // Does not call its callback, so a test that waited for a reading here would get no answer.
    void read(const fs::path&,
              std::function<void(std::optional<ExtensionReading>, std::exception_ptr)>) override {}
    void load(const InstalledExtension&, const fs::path&, const std::string&,
              std::function<void(std::exception_ptr)> done) override {
        // Reports success before load returns. The fixture's loaded() depends on this, as it
        // checks the outcome right after the call.
        done(nullptr);
    }
    std::exception_ptr unload(const Uuid&) override { return nullptr; }
    // Stands in for the extension's background hearing a click; an entry in clicks means the
    // manager chose this over a pop-up.
    void performAction(const Uuid& recordID, const JsonValue& tab) override {
        clicks.push_back({recordID, tab});
    }
    // Keeps the function the manager supplies, so a test can call it as the extension would.
    void setActionCalls(ActionCalls answer) override { calls = std::move(answer); }

    std::vector<std::pair<Uuid, JsonValue>> clicks;
    ActionCalls calls;
};

class ExtensionActionWindow : public WindowTest {
protected:
    void SetUp() override {
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        // Hands out a copy of the profile, so a change made to it would be lost; changes have to
        // go through updateProfile, which works on the fixture's own member.
        services.profile = [this]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [this](const std::function<void(Profile&)>& change) { change(profile); };
        // The tab as the extensions know it, by its number.
        services.describeTab = [](const Uuid&, const BrowserTab&) {
            return JsonValue::object({{"id", tabNumber}, {"active", true}});
        };
        // Attached before any extension is loaded, because loading needs the storage and runtime
        // handed over here.
        manager().attach(std::move(services));
        tab = showPages(1)[0];
        // Finishes the page under the title "page", which the click test expects back in the tab's
        // description.
        finishLoading(*tab, "page");
    }
    // The runtime goes before the application: its manager lets go of it first.
    void TearDown() override { manager().dispose(); }
    ExtensionManager& manager() { return app.runtime(first)->extensions(); }

    // Puts an extension in place as if installed, then loads it. The manifest file and the
    // profile's record both exist before load is called, and the returned copy carries the id by
    // which tests address the extension.
    InstalledExtension loaded(const std::string& name, const std::string& manifest) {
        InstalledExtension record;
        record.name = name;
        writeTestFile(
            ExtensionStorage{data.path()}.recordFolder(first, record.id) / "runtime" / "manifest.json",
            manifest);
        profile.extensions.push_back(record);
        // Two layers tell three outcomes apart: an empty optional means the callback has not run,
        // a null pointer inside means success, and anything else is the failure.
        std::optional<std::exception_ptr> done;
        // The callback writes to a local by reference, so it must run before this function
        // returns, as the recording runtime makes it do.
        manager().load(record, [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(done && !*done);
        return record;
    }

    // The same number is written out as "tabId": 7 in the page action test's JSON, so the two must
    // change together. Being static, it can be used in the describeTab lambda without a capture.
    static constexpr std::int64_t tabNumber = 7;
    TempDir data;
    Profile profile;
    ClickRecordingRuntime runtime;
    std::shared_ptr<BrowserTab> tab;
};

}  // namespace

TEST_F(ExtensionActionWindow, AnActionWithAPopUpOpensItAndASecondUseClosesIt) {
    auto record = loaded("Notes", R"({"manifest_version": 3, "name": "Notes", "version": "1",
        "action": {"default_popup": "popup.html"}})");
    // The first use opens the pop-up and records which extension and window it belongs to, with
    // the action's title and the page's full address.
    manager().performAction(record.id, window->id, window->selectedTab().get());
    ASSERT_TRUE(manager().popup.get());
    EXPECT_EQ(manager().popup.get()->recordID, record.id);
    EXPECT_EQ(manager().popup.get()->windowID, window->id);
    EXPECT_EQ(manager().popup.get()->title, "Notes");
    EXPECT_EQ(manager().popup.get()->url, manager().contexts->at(record.id).baseURL + "popup.html");
    // A pop-up takes the place of the click, so the background hears nothing.
    EXPECT_TRUE(runtime.clicks.empty());
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_FALSE(manager().popup.get());

    // Turning the extension off closes its pop-up.
    manager().performAction(record.id, window->id, window->selectedTab().get());
    ASSERT_TRUE(manager().popup.get());
    manager().setEnabled(record, false);
    EXPECT_FALSE(manager().popup.get());
}

TEST_F(ExtensionActionWindow, AnActionWithoutAPopUpTellsTheBackgroundAboutTheTab) {
    auto record =
        loaded("Clicker", R"({"manifest_version": 3, "name": "Clicker", "version": "1", "action": {}})");
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_FALSE(manager().popup.get());
    // Exactly one click must be there before its first entry is read.
    ASSERT_EQ(runtime.clicks.size(), 1u);
    EXPECT_EQ(runtime.clicks[0].first, record.id);
    EXPECT_EQ(runtime.clicks[0].second["url"].asString(), tab->url.get()->absoluteString());
    EXPECT_EQ(runtime.clicks[0].second["title"].asString(), "page");

    // The extension's calls change its action as the strip reads it; a pop-up set later opens.
    ASSERT_TRUE(runtime.calls);
    runtime.calls(record.id, "action.setBadgeText", json(R"({"text": "3"})"));
    runtime.calls(record.id, "action.setPopup", json(R"({"popup": "later.html"})"));
    // The manager keeps the live action state in the extension's context, and the calls change it
    // there rather than in the profile's record.
    EXPECT_EQ(manager().contexts->at(record.id).action.badgeText(), "3");
    manager().performAction(record.id, window->id, window->selectedTab().get());
    ASSERT_TRUE(manager().popup.get());
    EXPECT_TRUE(manager().popup.get()->url.ends_with("/later.html"));
    // Still the one click from before: once setPopup has run, the same action opens a page instead
    // of telling the background.
    EXPECT_EQ(runtime.clicks.size(), 1u);
    // A new id belongs to no loaded extension, and the call fails instead of creating a state for
    // it.
    EXPECT_EQ(failureText([&] { runtime.calls(Uuid::make(), "action.getTitle", JsonValue::object()); }),
              "The extension is not loaded.");
}

TEST_F(ExtensionActionWindow, NothingRunsForAnUnloadedOrTurnedOffActionOrATabOfAnotherProfile) {
    // The manifest names no action at all, yet the extension still gets one that can be disabled
    // and enabled.
    auto record = loaded("Clicker", R"({"manifest_version": 3, "name": "Clicker", "version": "1"})");
    manager().performAction(Uuid::make(), window->id, window->selectedTab().get());
    EXPECT_TRUE(runtime.clicks.empty());
    runtime.calls(record.id, "action.disable", JsonValue::object());
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_TRUE(runtime.clicks.empty());
    // Enabled again so that the check below can pass only because of the profile, not because the
    // action is still off.
    runtime.calls(record.id, "action.enable", JsonValue::object());
    // The window now shows the other profile: the first one's extensions don't act on its tab.
    window->selectProfile(second, false);
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_TRUE(runtime.clicks.empty());
}

// A page action runs only on a tab it shows on, as a turned-off one runs on none.
TEST_F(ExtensionActionWindow, APageActionRunsOnlyOnTheTabsItShowsOn) {
    auto record = loaded("Pager", R"({"manifest_version": 2, "name": "Pager", "version": "1",
        "page_action": {}})");
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_TRUE(runtime.clicks.empty());
    // Tab 8 is not the fixture's tab, which is 7, so showing the action there must not let it run
    // here.
    runtime.calls(record.id, "pageAction.show", json(R"({"tabId": 8})"));
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_TRUE(runtime.clicks.empty());
    runtime.calls(record.id, "pageAction.show", json(R"({"tabId": 7})"));
    EXPECT_TRUE(manager().contexts->at(record.id).action.shown(tabNumber));
    manager().performAction(record.id, window->id, window->selectedTab().get());
    ASSERT_EQ(runtime.clicks.size(), 1u);
    // The recorded number comes from describeTab, the same number by which pageAction.show names
    // the tab.
    EXPECT_EQ(runtime.clicks[0].second["id"].asInteger(), tabNumber);
    runtime.calls(record.id, "pageAction.hide", json(R"({"tabId": 7})"));
    manager().performAction(record.id, window->id, window->selectedTab().get());
    // The count stays at one, which shows that hiding took effect after a click had already gone
    // through.
    EXPECT_EQ(runtime.clicks.size(), 1u);
    // Turned off for the tab alone, an action runs there no more either.
    runtime.calls(record.id, "pageAction.show", json(R"({"tabId": 7})"));
    // The action is shown on the tab again just before this, so being disabled is the sole reason
    // it does not run. Shown and enabled are separate conditions, and both must hold for the tab.
    runtime.calls(record.id, "action.disable", json(R"({"tabId": 7})"));
    manager().performAction(record.id, window->id, window->selectedTab().get());
    EXPECT_EQ(runtime.clicks.size(), 1u);
}
