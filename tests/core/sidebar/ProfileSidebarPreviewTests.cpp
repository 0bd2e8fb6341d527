/*
 * Checks the sidebar preview of a profile: the rows it lists, its pin area, titles and icons, and
 * which tab counts as live or selected. Entries are computed from a profile record plus, when
 * there is one, the window's workspace, which supplies groups and order; windowRecord joins the
 * two by reference. Live tabs come from a real window fixture, and icons from a fake provider that
 * fails the test if anything beyond memory is asked. The common rule is that a preview only reads:
 * it creates no runtime, fetches no icon and copies no tab list.
 */
#include <gtest/gtest.h>

#include "core/model/Profile.h"
#include "core/model/WindowWorkspace.h"
#include "core/sidebar/ProfileSidebarPreview.h"
#include "core/sidebar/window/SidebarPreviewTabs.h"
#include "core/sites/FaviconProvider.h"
#include "support/WindowFixture.h"

namespace mirl {
namespace sidebar_preview_tests {

namespace Preview = ProfileSidebarPreview;

// No address is set, so tests that look up icons have to add one.
SavedTab tab(const char* title, bool pinned = false, std::optional<Uuid> group = std::nullopt) {
    SavedTab saved;
    saved.title = title;
    saved.pinned = pinned;
    saved.groupID = group;
    return saved;
}

// Among pinned tabs, the "row" presentation is what gives a tab a place in the entries; other pins
// belong to the grid and are not listed.
SavedTab rowPin(const char* title) {
    SavedTab saved = tab(title, true);
    saved.pinPresentation = "row";
    return saved;
}

TabGroup group(const char* name, bool collapsed = false) {
    TabGroup g;
    g.name = name;
    g.collapsed = collapsed;
    return g;
}

// Entries written as the titles and names they show, members prefixed with "  ".
std::vector<std::string> shown(const std::vector<Preview::Entry>& entries) {
    std::vector<std::string> out;
    for (const auto& entry : entries) {
        switch (entry.kind) {
            case Preview::Entry::Kind::tab:
                // The indent follows the tab's group id, not the presence of a header, so a member
                // whose group is not shown is still indented.
                out.push_back((entry.groupID ? "  " : "") + entry.tab->title);
                break;
            case Preview::Entry::Kind::group: out.push_back("[" + entry.group->name + "]"); break;
            case Preview::Entry::Kind::newTab: out.push_back("new tab"); break;
        }
    }
    return out;
}

using Lines = std::vector<std::string>;

TEST(SidebarPreviewEntriesTest, EmptyProfileHasTheNewTabRowAlone) {
    Profile profile;
    auto entries = Preview::entries(profile, nullptr);
    ASSERT_EQ(entries.size(), 1u);
    // The new-tab row has a fixed id, the same for each profile, so it can be recognised without a
    // tab or group behind it.
    EXPECT_EQ(entries[0].id(), *Uuid::fromString("00000000-0000-0000-0000-000000000001"));
}

TEST(SidebarPreviewEntriesTest, Cases) {
    Profile profile;
    WindowWorkspace workspace;
    auto g1 = group("g1");
    auto t1 = tab("t1"), t2 = tab("t2");
    // The pinned member is in g1 as well, yet none of the lists below contain it: being a grid pin
    // outweighs group membership.
    auto m1 = tab("m1", false, g1.id), pinnedMember = tab("pm", true, g1.id);
    profile.tabs = {t1, m1, pinnedMember, t2};
    workspace.groups = std::vector<TabGroup>{g1};
    // Without an order: placed groups, then loose tabs in the profile's order.
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)), (Lines{"new tab", "[g1]", "  m1", "t1", "t2"}));
    // Without the window's groups a member is a loose tab; it keeps its group id (and indent).
    EXPECT_EQ(shown(Preview::entries(profile, nullptr)), (Lines{"new tab", "t1", "  m1", "t2"}));
    // The window's order first, unknown ids ignored, the rest after.
    workspace.sidebarOrder = std::vector<Uuid>{t2.id, Uuid::make(), g1.id};
    // The order lists t2 and g1, so t1 comes last although it is first in the profile. A member
    // needs no place in the order; it follows its header.
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)), (Lines{"new tab", "t2", "[g1]", "  m1", "t1"}));
    // Collapsed: the header alone.
    workspace.groups->front().collapsed = true;
    // m1 disappears with the collapsed group instead of falling back to the loose tabs.
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)), (Lines{"new tab", "t2", "[g1]", "t1"}));
    workspace.groups->front().collapsed = false;

    // Row pins first of all; grid pins are no entries.
    auto r1 = rowPin("r1");
    profile.tabs.insert(profile.tabs.begin(), {tab("grid", true), r1});
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)), (Lines{"r1", "new tab", "t2", "[g1]", "  m1", "t1"}));
    // Pin shortcuts, when present even empty, replace the pinned tabs, which show nowhere.
    profile.pinShortcuts = std::vector<SavedTab>{};
    // r1 has gone as well: an empty shortcut list means "no pins", whereas an unset one means "use
    // the pinned tabs".
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)), (Lines{"new tab", "t2", "[g1]", "  m1", "t1"}));
    EXPECT_TRUE(Preview::pinnedTabs(profile).empty());
}

TEST(SidebarPreviewEntriesTest, CarryingAndPinnedGroups) {
    Profile profile;
    WindowWorkspace workspace;
    auto carrying = group("carry");
    // A group with saved tabs of its own lists those, even one flagged pinned, and stands above
    // the new-tab row. The profile tab that names this group, inCarry, is not shown.
    carrying.savedTabs = std::vector<SavedTab>{tab("own", true), tab("own2")};
    // Without saved tabs a pinned group stands below the new-tab row and collects its members from
    // the profile's tabs.
    auto pinnedGroup = group("pinned");
    profile.pinnedGroups = std::vector<TabGroup>{carrying, pinnedGroup};
    // A window group with a pinned group's id is left out.
    auto shadow = group("shadow");
    // Sharing the id makes the window's group a duplicate; listing both would show the same group
    // and member twice.
    shadow.id = pinnedGroup.id;
    auto orphanGroup = Uuid::make();
    workspace.groups = std::vector<TabGroup>{shadow};
    profile.tabs = {tab("inCarry", false, carrying.id), tab("inPinned", false, pinnedGroup.id),
                    tab("orphan", false, orphanGroup)};
    EXPECT_EQ(shown(Preview::entries(profile, &workspace)),
              (Lines{"[carry]", "  own", "  own2", "new tab", "[pinned]", "  inPinned", "  orphan"}));
}

TEST(SidebarPreviewEntriesTest, PinAreaAndTitles) {
    // The grid uses up to 3 columns here, with rows of 32 and gaps of 6: 4 pins make 2 by 2, so 32
    // + 6 + 32 = 70. Long areas are capped: 20 pins need 7 rows, yet the height stops at 184,
    // which is 5 rows and 4 gaps. Seven row pins stop at 212, less than the 224 their rows alone
    // would take.
    struct Case {
        int count;
        bool row;
        double height;
        int columns;
    };
    const Case cases[] = {{0, false, 0, 1}, {1, false, 32, 1}, {4, false, 70, 2}, {20, false, 184, 3},
                          {7, true, 212, 3},  {1, true, 32, 1},  {5, false, 70, 3}};
    for (const auto& c : cases) {
        EXPECT_EQ(Preview::pinAreaHeight(c.count, c.row), c.height) << c.count << c.row;
        // Columns apply to a grid with pins in it; for the other cases the number in the table is
        // not checked.
        if (!c.row && c.count) {
            EXPECT_EQ(Preview::pinColumns(c.count), c.columns) << c.count;
        }
    }
    EXPECT_EQ(Preview::tabListTopInset(false, true), 10);
    EXPECT_EQ(Preview::tabListTopInset(false, false), 0);
    EXPECT_EQ(Preview::tabListTopInset(true, true), 0);
    auto saved = tab("HTTP://Example.com/a");
    // The scheme is matched without regard to case and removed from the front only; the rest keeps
    // its spelling.
    EXPECT_EQ(Preview::rowTitle(saved, nullptr), "Example.com/a");
    saved.title = "see https://x";
    EXPECT_EQ(Preview::rowTitle(saved, nullptr), "see https://x");
    saved.customTitle = "https://custom";
    // A custom title replaces the page's title and loses a leading scheme in the same way.
    EXPECT_EQ(Preview::rowTitle(saved, nullptr), "custom");
    saved.pinned = true;
    saved.pinnedTitle = "pin";
    // Once the tab is pinned, its pinned title outranks the custom one.
    EXPECT_EQ(Preview::rowTitle(saved, nullptr), "pin");
}

class SidebarPreviewLiveTest : public test::WindowTest {};

TEST_F(SidebarPreviewLiveTest, LiveTabsAndSelection) {
    auto tabs = showPages(3);
    const Profile& profile = window->profileRecord(first);
    // The result maps ids to borrowed tab pointers, so it is valid only as long as the window
    // keeps those tabs.
    auto live = Preview::liveTabs(*window, window->pinPreviews, window->groupPreviews, profile);
    for (const auto& t : tabs) EXPECT_EQ(live.at(t->id), t.get());
    // Another profile of the window has no runtime until it is shown: reading makes none.
    const auto runtimesBefore = app.runtimes().size();
    EXPECT_TRUE(
        Preview::liveTabs(*window, window->pinPreviews, window->groupPreviews, window->profileRecord(second))
            .empty());
    EXPECT_EQ(app.runtimes().size(), runtimesBefore);

    // A live tab standing for a pin selects the pin.
    Profile copy = profile;
    const Uuid pinID = Uuid::make();
    tabs[1]->pinnedShortcutID = pinID;
    copy.selectedTab = tabs[1]->id;
    auto* runtime = app.runtimes().at(first).get();
    EXPECT_TRUE(Preview::isSelected(copy, runtime, tabs[1]->id));
    EXPECT_TRUE(Preview::isSelected(copy, runtime, pinID));
    EXPECT_FALSE(Preview::isSelected(copy, runtime, tabs[0]->id));
    // The record stores the live tab's id, not the pin's. Without a runtime there is no way from
    // one to the other, so the pin is not selected.
    EXPECT_FALSE(Preview::isSelected(copy, nullptr, pinID));
    copy.selectedTab.reset();
    EXPECT_FALSE(Preview::isSelected(copy, runtime, tabs[1]->id));
    // The same tab is now found under the pin's id too, which lets a pin's row reach its live
    // page.
    EXPECT_EQ(Preview::liveTabs(*window, window->pinPreviews, window->groupPreviews, profile).at(pinID),
              tabs[1].get());
}

}  // namespace sidebar_preview_tests
}  // namespace mirl

namespace mirl {
namespace sidebar_preview_tests {

// Site icons in memory only, recording each look-up.
class MemoryIcons : public FaviconProvider {
public:
    IconImageRef cachedIcon(const Url& page, const std::optional<Uuid>& profileID) const override {
        asked.push_back({page.absoluteString(), profileID});
        // The address alone decides the answer: one containing "known" gets the shared image, any
        // other gets null.
        return page.absoluteString().find("known") != std::string::npos ? image : nullptr;
    }
    IconRequest storedIcon(const Url&, const std::optional<Uuid>&, IconCallback) override {
        ADD_FAILURE() << "the preview only reads memory";
        return {};
    }
    IconRequest icon(const Url&, const std::optional<Uuid>&, const IconLookup&, IconCallback) override {
        ADD_FAILURE() << "the preview never fetches";
        return {};
    }
    IconImageRef image = std::make_shared<IconImage>();
    // Mutable because cachedIcon is const but still has to record what it was asked.
    mutable std::vector<std::pair<std::string, std::optional<Uuid>>> asked;
};

TEST(SidebarPreviewIconTest, GlyphsLiveIconsAndIconsFromMemory) {
    MemoryIcons icons;
    Profile regular, secret;
    secret.privateMode = true;
    SavedTab pin = tab("pin", true);
    pin.pinnedIcon = "⭐";
    pin.customIcon = "🍀";
    pin.address = "https://known.example/page";
    // Both addresses contain "known" and would return the same image, so only the recorded look-up
    // shows which one was used.
    pin.pinnedAddress = "https://known.example/home";
    SavedTab plain = tab("plain");
    plain.customIcon = "🍀";
    plain.address = "https://elsewhere.example/";
    SavedTab bare = tab("bare");
    bare.page = BrowserPage::history;

    auto icon = Preview::siteIcon(regular, pin, nullptr, &icons);
    // The pinned icon wins over the custom one. The image is returned beside the glyph, leaving
    // the choice to the caller.
    EXPECT_EQ(icon.glyph, "⭐");
    EXPECT_EQ(icon.image, icons.image);
    // The pin's home address, without a profile for a regular profile.
    ASSERT_EQ(icons.asked.size(), 1u);
    EXPECT_EQ(icons.asked[0].first, "https://known.example/home");
    EXPECT_FALSE(icons.asked[0].second);
    // A private profile looks under its own id.
    Preview::siteIcon(secret, pin, nullptr, &icons);
    // The profile id keeps a private profile's look-up apart from the regular ones, which pass
    // none.
    EXPECT_EQ(icons.asked.back().second, secret.id);
    icon = Preview::siteIcon(regular, plain, nullptr, &icons);
    EXPECT_EQ(icon.glyph, "🍀");
    EXPECT_FALSE(icon.image);
    // Without an address nothing is looked up: the page's own icon shows.
    const auto before = icons.asked.size();
    icon = Preview::siteIcon(regular, bare, nullptr, &icons);
    EXPECT_EQ(icons.asked.size(), before);
    EXPECT_FALSE(icon.glyph);
    EXPECT_FALSE(icon.image);
    EXPECT_EQ(icon.page, BrowserPage::history);
}

TEST(SidebarPreviewIconTest, TheWindowsWorkspaceHoldsTheProfilesTabs) {
    Profile profile;
    profile.tabs = {tab("version one")};
    WindowWorkspace workspace;
    // The titles differ from the profile's single tab, so the listing below reveals which of the
    // two sources was read.
    workspace.tabs = {tab("one"), tab("two")};
    workspace.selectedTab = workspace.tabs[1].id;
    // Borrowed, not copied: a swipe reads it on every frame.
    auto record = Preview::windowRecord(profile, &workspace);
    // Addresses are compared, not contents, because an equal copy would pass a comparison by
    // value. The record borrows, so the profile and the workspace have to outlive it.
    EXPECT_EQ(&record.tabs, &workspace.tabs);
    EXPECT_EQ(&record.selectedTab, &workspace.selectedTab);
    EXPECT_EQ(&record.profile, &profile);
    EXPECT_EQ(&Preview::windowRecord(profile, nullptr).tabs, &profile.tabs);
    // The workspace's tabs are the ones listed, its selected tab the one selected.
    EXPECT_EQ(shown(Preview::entries(record, &workspace)), (Lines{"new tab", "one", "two"}));
    // The selected id is the tab's own, so it matches directly and needs no runtime, unlike a pin.
    EXPECT_TRUE(Preview::isSelected(record, nullptr, workspace.tabs[1].id));
    EXPECT_FALSE(Preview::isSelected(Preview::windowRecord(profile, nullptr), nullptr, workspace.tabs[1].id));
}

}  // namespace sidebar_preview_tests
}  // namespace mirl
