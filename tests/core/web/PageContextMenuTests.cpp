#include <gtest/gtest.h>

#include "core/web/PageContextMenu.h"

#include <algorithm>

using namespace mirl;

namespace {

std::vector<std::string> titles(const std::vector<PageMenuEntry>& menu) {
    std::vector<std::string> out;
    for (const auto& entry : menu) out.push_back(entry.kind == PageMenuEntry::Kind::separator ? "—" : entry.title);
    return out;
}

const PageMenuEntry* entry(const std::vector<PageMenuEntry>& menu, const std::string& title) {
    for (const auto& e : menu)
        if (e.title == title) return &e;
    return nullptr;
}

using Titles = std::vector<std::string>;

}  // namespace

TEST(PageContextMenu, TheEngineItemsThatNavigateSearchOrInspectGo) {
    struct Case {
        ProposedMenuItem item;
        bool removed;
    };
    const Case cases[] = {
        {{"WKMenuItemIdentifierCopyLink", "", "Copy Link"}, true},
        {{"WKMenuItemIdentifierInspectElement", "", "Inspect Element"}, true},
        {{"WKMenuItemIdentifierDownloadLinkedFile", "", "Download Linked File"}, true},
        {{"", "reloadFromOrigin", "Refresh"}, true},
        {{"", "_searchWithSpotlight", "Look it up"}, true},
        {{"", "goBackInHistory", "Previous"}, true},
        {{"", "", "Search With Some Engine"}, true},
        {{"", "", "Search the Web for “x”"}, true},
        {{"WKMenuItemIdentifierCopy", "copy", "Copy"}, false},
        {{"WKMenuItemIdentifierCopyImage", "copyImage", "Copy Image"}, false},
        {{"WKMenuItemIdentifierDownloadImage", "", "Download Image"}, false},
        {{"", "", "Researched"}, false},
    };
    for (const auto& c : cases) EXPECT_EQ(removesProposedItem(c.item), c.removed) << c.item.title;
}

TEST(PageContextMenu, AnEmptyPageGetsThePageGroupWithoutASeparator) {
    ContextMenuTab tab;
    tab.hasURL = true;
    auto menu = buildPageContextMenu({}, {}, tab, std::nullopt);
    EXPECT_EQ(titles(menu), (Titles{"enter full screen", "back", "forward", "reload", "save as…", "print…",
                                    "view page source"}));
    EXPECT_FALSE(entry(menu, "back")->enabled);
    EXPECT_TRUE(entry(menu, "save as…")->enabled);

    tab.loading = true;
    tab.canGoBack = true;
    tab.inspectable = true;
    tab.windowInFullScreen = true;
    menu = buildPageContextMenu({{"", "", "Enter Full Screen"}}, {}, tab, std::nullopt);
    // The engine offers full screen itself; the rest of the page group stays.
    EXPECT_EQ(titles(menu), (Titles{"enter full screen", "—", "back", "forward", "reload", "save as…", "print…",
                                    "view page source", "inspect"}));
    EXPECT_EQ(menu[0].kind, PageMenuEntry::Kind::engineItem);
    EXPECT_TRUE(entry(menu, "back")->enabled);
    EXPECT_FALSE(entry(menu, "save as…")->enabled);
}

TEST(PageContextMenu, LinksImagesSelectionsAndMediaGetTheirGroups) {
    std::vector<ProposedMenuItem> engine{{"WKMenuItemIdentifierOpenLinkInNewWindow", "", "Open Link in New Window"},
                                         {"WKMenuItemIdentifierCopyLink", "", "Copy Link"},
                                         {"WKMenuItemIdentifierCopyImage", "", "Copy Image"}};
    ContextMenuElement linkedImage;
    linkedImage.linkURL = "https://example.com/to";
    linkedImage.imageURL = "https://example.com/cat.png";
    auto menu = buildPageContextMenu(engine, linkedImage, {}, std::nullopt);
    EXPECT_EQ(titles(menu), (Titles{"copy image", "—", "open link in new tab", "open link in new window", "copy link",
                                    "download linked file", "open image in new tab", "open image in new window",
                                    "download image"}));
    EXPECT_EQ(entry(menu, "open link in new tab")->command, PageMenuCommand::openLinkInNewTab);
    EXPECT_EQ(entry(menu, "open link in new tab")->argument, "https://example.com/to");
    EXPECT_EQ(entry(menu, "download image")->argument, "https://example.com/cat.png");

    // The engine's own download item replaces ours.
    engine.push_back({"WKMenuItemIdentifierDownloadImage", "", "Download Image"});
    menu = buildPageContextMenu(engine, linkedImage, {}, std::nullopt);
    auto shown = titles(menu);
    EXPECT_EQ(std::count(shown.begin(), shown.end(), "download image"), 1);

    // A selection in a link: the link items and the selection items, no page group.
    ContextMenuElement selection;
    selection.linkURL = "http://example.com/";
    selection.selected = true;
    selection.lookupText = "word";
    menu = buildPageContextMenu({}, selection, {}, std::string("chosen words"));
    EXPECT_EQ(titles(menu), (Titles{"open link in new tab", "open link in new window", "copy link",
                                    "download linked file", "search with Google", "translate selection…"}));
    EXPECT_EQ(entry(menu, "search with Google")->argument, "chosen words");
    // An empty selection offers no selection items; a link that isn't a web address no link items.
    selection.linkURL = "mailto:someone@example.com";
    EXPECT_EQ(titles(buildPageContextMenu({}, selection, {}, std::string())), Titles{});
    EXPECT_EQ(titles(buildPageContextMenu({}, selection, {}, std::nullopt)),
              (Titles{"search with Google", "translate selection…"}));
}

TEST(PageContextMenu, EngineWindowItemsForOtherSchemesComeAgainAtTheEnd) {
    std::vector<ProposedMenuItem> engine{{"WKMenuItemIdentifierOpenImageInNewWindow", "openImageInNewWindow",
                                          "Open Image in New Window"},
                                         {"WKMenuItemIdentifierCopyImage", "copyImage", "Copy Image"}};
    ContextMenuElement element;
    element.imageURL = "data:image/png;base64,AAAA";
    auto menu = buildPageContextMenu(engine, element, {}, std::nullopt);
    ASSERT_GE(menu.size(), 3u);
    EXPECT_EQ(titles(menu)[0], "copy image");
    EXPECT_EQ(menu[1].kind, PageMenuEntry::Kind::engineItem);
    EXPECT_EQ(menu[1].command, PageMenuCommand::engineWindowItem);
    EXPECT_EQ(menu[1].title, "open image in new window");
    EXPECT_EQ(menu[1].proposedIndex, 0u);
    EXPECT_EQ(menu[1].argument, "data:image/png;base64,AAAA");
    EXPECT_EQ(menu[2].kind, PageMenuEntry::Kind::separator);
    EXPECT_EQ(entry(menu, "open image in new tab"), nullptr);

    // Media with a blob address: picture in picture where the platform has it, no open items.
    ContextMenuElement media;
    media.mediaURL = "blob:https://example.com/1";
    ContextMenuTab tab;
    EXPECT_EQ(entry(buildPageContextMenu({}, media, tab, std::nullopt), "picture in picture"), nullptr);
    tab.pictureInPictureAvailable = true;
    menu = buildPageContextMenu({}, media, tab, std::nullopt);
    EXPECT_NE(entry(menu, "picture in picture"), nullptr);
    EXPECT_EQ(entry(menu, "open media in new tab"), nullptr);
    menu = buildPageContextMenu({{"", "", "Enter Picture-in-Picture"}}, media, tab, std::nullopt);
    EXPECT_EQ(entry(menu, "picture in picture"), nullptr);
}
