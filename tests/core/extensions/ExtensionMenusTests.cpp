/*
 * Checks the menu items an extension adds to the context menu, from the API call to what a click
 * reports. Calls go into ExtensionMenuItems through perform, by API name and argument list, and
 * shownMenuItems then filters the stored items by a MenuContext, which describes what was under
 * the pointer, into a tree. The menuClickInfo and menuShownInfo functions turn the same context
 * into the JSON an extension receives. Reporting a click and applying it are separate steps:
 * menuClickInfo reads the item's old check state, so it comes before clicked, which changes that
 * state.
 */
#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionMenus.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

JsonValue json(const std::string& text) { return parseJson(text); }

// Takes just the properties object and wraps it in the one-element argument list that perform
// expects. A refused item throws, so a test's setup cannot fail unnoticed.
void create(ExtensionMenuItems& items, const std::string& properties) {
    items.perform("contextMenus.create", JsonValue::array({json(properties)}));
}

// The shown items as "title" lines, children indented, with "[x]" for checked ones and "(off)"
// for disabled ones.
std::string shown(const std::vector<ShownMenuItem>& items, const std::string& indent = "") {
    // Each level adds two spaces, so one string comparison covers order, nesting and state. A
    // separator prints as "---" whatever its title.
    std::string text;
    for (const auto& item : items) {
        text += indent + (item.type == "separator" ? "---" : item.title) + (item.checked ? " [x]" : "") +
                (item.enabled ? "" : " (off)") + "\n";
        text += shown(item.children, indent + "  ");
    }
    return text;
}

// "all" comes first for each click here, followed by the specific kinds. "page" is given only when
// nothing more specific applies: a link, image, selection, frame or editable field replaces it,
// while a link around an image gives both.
TEST(ExtensionMenus, ClicksHaveTheContextsChromeGives) {
    struct Case {
        MenuContext context;
        const char* expected;
    };
    // The context is filled by position: page address, frame address, link, source, media type,
    // selection, editable. An empty string stands for no frame, and nullopt for no link, source or
    // selection.
    const Case cases[] = {
        {{"https://a.test/"}, "all page"},
        {{"https://a.test/", "", "https://b.test/"}, "all link"},
        {{"https://a.test/", "", std::nullopt, "https://a.test/i.png", "image"}, "all image"},
        {{"https://a.test/", "", "https://b.test/", "https://a.test/i.png", "image"}, "all link image"},
        {{"https://a.test/", "", std::nullopt, std::nullopt, "", "words"}, "all selection"},
        {{"https://a.test/", "https://f.test/"}, "all frame"},
        {{"https://a.test/", "", std::nullopt, std::nullopt, "", std::nullopt, true}, "all editable"},
    };
    for (const auto& c : cases) {
        std::string text;
        for (const auto& kind : menuContexts(c.context)) text += (text.empty() ? "" : " ") + kind;
        EXPECT_EQ(text, c.expected);
    }
}

TEST(ExtensionMenus, ShowTheItemsOfTheClicksContextAndAddress) {
    ExtensionMenuItems items;
    // Without "contexts" an item belongs to the page alone, so this one and "Tools" disappear when
    // the click is on a link, a selection, an image or in a frame.
    create(items, R"({"id": "page", "title": "On the page"})");
    create(items, R"({"id": "all", "title": "Everywhere", "contexts": ["all"]})");
    // "%s" stands for the selected text, not for the link. The link cases below select nothing, so
    // the quotes stay empty.
    create(items, R"({"id": "link", "title": "Open “%s” link", "contexts": ["link"]})");
    create(items, R"({"id": "look", "title": "Look up “%s”", "contexts": ["selection"]})");
    create(items, R"({"id": "image", "title": "Keep the image", "contexts": ["image", "video"]})");
    // documentUrlPatterns is matched against the document clicked in, while targetUrlPatterns of
    // the next item is matched against the link's address: a link to b.test shows that item on
    // c.test too, and a link to d.test does not.
    create(items, R"({"id": "a-only", "title": "On a.test", "contexts": ["all"],
        "documentUrlPatterns": ["https://a.test/*"]})");
    create(items, R"({"id": "to-b", "title": "Links to b.test", "contexts": ["link"],
        "targetUrlPatterns": ["*://b.test/*"]})");
    // It matches each context but is not visible, so it must be missing from all the expected
    // texts.
    create(items, R"({"id": "hidden", "title": "Hidden", "visible": false, "contexts": ["all"]})");
    create(items, R"({"id": "tools", "title": "Tools"})");
    // An id may be a number as well as a string. A disabled item is still listed, only marked,
    // unlike an invisible one.
    create(items, R"({"id": 7, "parentId": "tools", "title": "Seven", "enabled": false})");
    create(items, R"({"id": "line", "parentId": "tools", "type": "separator"})");
    create(items,
           R"({"id": "box", "parentId": "tools", "type": "checkbox", "title": "Box", "checked": true})");

    struct Case {
        MenuContext context;
        const char* expected;
    };
    // The case with 60 letters shows that a long selection is cut and ends in an ellipsis before
    // it goes into the title.
    const Case cases[] = {
        {{"https://a.test/"}, "On the page\nEverywhere\nOn a.test\nTools\n  Seven (off)\n  ---\n  Box [x]\n"},
        {{"https://c.test/"}, "On the page\nEverywhere\nTools\n  Seven (off)\n  ---\n  Box [x]\n"},
        {{"https://c.test/", "", "https://b.test/x"}, "Everywhere\nOpen “” link\nLinks to b.test\n"},
        {{"https://c.test/", "", "https://d.test/x"}, "Everywhere\nOpen “” link\n"},
        {{"https://c.test/", "", std::nullopt, std::nullopt, "", "a word"}, "Everywhere\nLook up “a word”\n"},
        {{"https://c.test/", "", std::nullopt, std::nullopt, "", std::string(60, 'w')},
         "Everywhere\nLook up “wwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwwww…”\n"},
        {{"https://c.test/", "", std::nullopt, "https://c.test/v.webm", "video"},
         "Everywhere\nKeep the image\n"},
        // In a frame, the frame's address is the document's.
        {{"https://c.test/", "https://a.test/inner"}, "Everywhere\nOn a.test\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shown(shownMenuItems(items.items(), c.context)), c.expected) << c.context.pageURL;
}

// A refused call must change nothing. The cases share one set of items and reuse the id "t", so an
// item left behind by one failure would make the next create fail as a duplicate instead of for
// its own reason.
TEST(ExtensionMenus, RefuseWhatChromeRefuses) {
    ExtensionMenuItems items;
    create(items, R"({"id": "one", "title": "One"})");
    create(items, R"({"id": "box", "type": "checkbox", "title": "Box"})");
    struct Case {
        const char* api;
        const char* args;
        const char* expected;
    };
    const Case cases[] = {
        {"contextMenus.create", R"([{"id": "one", "title": "Again"}])",
         "Cannot create item with duplicate id one"},
        {"contextMenus.create", R"([{"id": "t"}])",
         "All menu items except for separators must have a title."},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "parentId": "none"}])",
         "Cannot find menu item with id none"},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "parentId": "box"}])",
         "Parent items must have type \"normal\""},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "checked": true}])",
         "Only items with type \"radio\" or \"checkbox\" can be checked"},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "contexts": ["nowhere"]}])",
         "Invalid value for contexts."},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "type": "fancy"}])", "Invalid value for type."},
        {"contextMenus.create", R"([{"id": "t", "title": "T", "documentUrlPatterns": ["nonsense"]}])",
         "Invalid url pattern 'nonsense'"},
        {"contextMenus.create", R"([{"id": true, "title": "T"}])", "Invalid value for id."},
        {"contextMenus.update", R"([3, {"title": "x"}])", "Cannot find menu item with id 3"},
        {"contextMenus.update", R"(["one", {"parentId": "one"}])", "Cannot make a menu item its own parent."},
        {"contextMenus.update", R"(["one", {"title": ""}])",
         "All menu items except for separators must have a title."},
        {"contextMenus.remove", R"(["none"])", "Cannot find menu item with id none"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(failureText([&] { items.perform(c.api, json(c.args)); }), c.expected) << c.args;
        EXPECT_EQ(items.items().size(), 2u) << c.args;
        // Ids are looked up as JSON values, hence the quotes inside the raw string: without them
        // the text one would not parse. The title shows that neither the duplicate create nor the
        // refused updates touched the item.
        EXPECT_EQ(items.find(json(R"("one")"))->title, "One") << c.args;
    }
}

TEST(ExtensionMenus, UpdateRemoveWithChildrenAndTurnChecks) {
    ExtensionMenuItems items;
    create(items, R"({"id": "top", "title": "Top"})");
    create(items, R"({"id": "mid", "parentId": "top", "title": "Mid"})");
    create(items, R"({"id": "low", "parentId": "mid", "title": "Low"})");
    create(items, R"({"id": "other", "title": "Other"})");
    create(items, R"({"id": "r1", "type": "radio", "title": "R1", "checked": true})");
    create(items, R"({"id": "r2", "type": "radio", "title": "R2"})");
    create(items, R"({"id": "box", "type": "checkbox", "title": "Box"})");
    // An update changes just the properties it names, so the item keeps its id and its place
    // between "Top" and "R1".
    items.perform("contextMenus.update", json(R"(["other", {"title": "Renamed", "enabled": false}])"));
    MenuContext page{"https://a.test/"};
    EXPECT_EQ(shown(shownMenuItems(items.items(), page)),
              "Top\n  Mid\n    Low\nRenamed (off)\nR1 [x]\nR2\nBox\n");

    // This is a copy of the item, taken while it is unchecked. The info tells the state before the
    // click and the one it leads to, so wasChecked is false and checked is true although nothing
    // has been clicked yet.
    auto box = *items.find(json(R"("box")"));
    EXPECT_EQ(
        menuClickInfo(box, page),
        json(
            R"({"menuItemId":"box","editable":false,"pageUrl":"https://a.test/","wasChecked":false,"checked":true})"));
    // A click turns a checkbox over, while a click on a radio item checks it and unchecks its
    // neighbour: r2 gains the mark and r1 loses it.
    items.clicked(json(R"("box")"));
    items.clicked(json(R"("r2")"));
    EXPECT_EQ(shown(shownMenuItems(items.items(), page)),
              "Top\n  Mid\n    Low\nRenamed (off)\nR1\nR2 [x]\nBox [x]\n");

    // Removing an item takes its children along, so "low" goes with "mid", but the parent "top"
    // stays.
    items.perform("contextMenus.remove", json(R"(["mid"])"));
    EXPECT_EQ(items.find(json(R"("low")")), nullptr);
    EXPECT_NE(items.find(json(R"("top")")), nullptr);
    items.perform("contextMenus.removeAll", json("[]"));
    EXPECT_TRUE(items.items().empty());
}

// A normal item reports no wasChecked or checked, unlike the checkbox above. With each part of the
// context filled in, each address and the selection appears under its own key, and the parent's id
// is added.
TEST(ExtensionMenus, ClickInfoTellsWhatWasUnderThePointer) {
    ExtensionMenuItem item{7, JsonValue("tools"), "normal", "Seven"};
    MenuContext context{"https://a.test/",
                        "https://f.test/",
                        "https://b.test/",
                        "https://a.test/i.png",
                        "image",
                        "words",
                        true};
    EXPECT_EQ(
        menuClickInfo(item, context),
        json(R"({"menuItemId":7,"editable":true,"parentMenuItemId":"tools","pageUrl":"https://a.test/",)"
             R"("frameUrl":"https://f.test/","linkUrl":"https://b.test/","srcUrl":"https://a.test/i.png",)"
             R"("mediaType":"image","selectionText":"words"})"));
}

// What menus.onShown hears: every shown id (those in submenus too), the contexts, and the
// addresses and selection only for an extension that may read the page.
TEST(ExtensionMenus, ShownInfoTellsTheShownIdsAndThePageOnlyToOneThatReadsIt) {
    ExtensionMenuItems items;
    create(items, R"({"id": "top", "title": "Top", "contexts": ["all"]})");
    create(items, R"({"id": 7, "parentId": "top", "title": "Under", "contexts": ["all"]})");
    create(items, R"({"id": "linky", "title": "Link", "contexts": ["link"]})");
    // The context starts with only a page address, and the link and selection are then set by
    // name, which spares the empty places in between.
    MenuContext onLink{"https://a.example/page"};
    onLink.linkURL = "https://b.example/";
    onLink.selectionText = "words";
    MenuContext onPage{"https://a.example/page"};
    struct Case {
        const char* name;
        const MenuContext* context;
        bool readsPage;
        const char* info;
    };
    // The infos are compared as written text, so key order counts and the slashes appear escaped,
    // as writeJson writes them. The ids run depth first, with 7 right after its parent "top" and
    // still a number. The first two cases differ only in readsPage: the ids and contexts stay, the
    // addresses and selection go.
    const Case cases[] = {
        {"a link, read", &onLink, true,
         R"({"menuIds":["top",7,"linky"],"contexts":["all","link","selection"],"editable":false,"viewType":"tab",)"
         R"("pageUrl":"https:\/\/a.example\/page","linkUrl":"https:\/\/b.example\/","selectionText":"words"})"},
        {"a link, not read", &onLink, false,
         R"({"menuIds":["top",7,"linky"],"contexts":["all","link","selection"],"editable":false,"viewType":"tab"})"},
        {"the page", &onPage, true,
         R"({"menuIds":["top",7],"contexts":["all","page"],"editable":false,"viewType":"tab",)"
         R"("pageUrl":"https:\/\/a.example\/page"})"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(writeJson(menuShownInfo(shownMenuItems(items.items(), *test.context), *test.context, test.readsPage)),
                  test.info)
            << test.name;
    // None of its items: it still hears the menu open.
    EXPECT_EQ(writeJson(menuShownInfo({}, onPage, false)),
              R"({"menuIds":[],"contexts":["all","page"],"editable":false,"viewType":"tab"})");
    // The call an extension makes to have its open menu refreshed is accepted by the decoder and
    // keeps its name.
    EXPECT_EQ(decodeExtensionCall(R"({"api": "menus.refresh", "args": []})").api, "menus.refresh");
}

TEST(ExtensionMenus, AreKeptForTheNextStart) {
    TempDir folder;
    auto file = folder / "menus.json";
    {
        // The block ends this object before the next one opens the same file, so what follows can
        // come only from disk.
        ExtensionMenuItems items(file);
        create(items, R"({"id": "top", "title": "Top", "documentUrlPatterns": ["https://a.test/*"]})");
        create(items,
               R"({"id": 2, "parentId": "top", "type": "checkbox", "title": "Two", "contexts": ["all"]})");
    }
    ExtensionMenuItems again(file);
    // Title, nesting and address pattern all come back. On b.test the child would match by itself,
    // having the context "all" and no pattern, but it is not shown because its parent is not.
    EXPECT_EQ(shown(shownMenuItems(again.items(), MenuContext{"https://a.test/"})), "Top\n  Two\n");
    EXPECT_EQ(shown(shownMenuItems(again.items(), MenuContext{"https://b.test/"})), "");

    // An entry without an id makes the stored list unreadable. Loading does not throw: it starts
    // with no items and deletes the file, so the next start does not meet it again.
    writeTestFile(file, R"([{"title": "no id"}])");
    ExtensionMenuItems unreadable(file);
    EXPECT_TRUE(unreadable.items().empty());
    EXPECT_FALSE(fs::exists(file));
}

}  // namespace
}  // namespace mirl
