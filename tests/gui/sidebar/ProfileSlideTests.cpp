#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <chrono>
#include <cmath>

#include "core/app/Appearance.h"
#include "core/sidebar/ProfileSwitchMotion.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DesktopAppearance.h"
#include "gui/sidebar/ProfileSidebarPreviewView.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/sidebar/TabListView.h"
#include "gui/sidebar/TabRow.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/WebApplication.h"
#include "support/WindowFixture.h"
#include "support/WindowPicture.h"

using namespace mirl;
using namespace std::chrono_literals;

namespace profile_slide {

SidebarDock* dockIn(Gtk::Widget& root) {
    if (auto* dock = dynamic_cast<SidebarDock*>(&root)) return dock;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = dockIn(*child)) return found;
    return nullptr;
}

// A real window whose sidebar animates on a clock the test moves by hand; the queue is the
// real main loop's.
class ProfileSlideTest : public test::WebApplicationTest<test::ManualBackgroundQueue, test::ManualClock> {
protected:
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }

    void SetUp() override {
        second = app.profiles.get()[1].id;
        state = app.openWindow(profileID, std::nullopt, false);
        for (const auto& [profile, titles] :
             {std::pair{profileID, std::vector<std::string>{"first one", "first two"}},
              std::pair{second, std::vector<std::string>{"second one", "second two", "second three"}}}) {
            for (const auto& title : titles)
                state->tabStrip.workspaces[profile].tabs.push_back(test::savedPage("about:blank", title));
        }
        state->restoreProfileTabs(profileID);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->present();
    }
    void TearDown() override {
        // Deleting the window destroys it, as the program's windows go.
        window.reset();
        state->windowWillClose();
    }

    SidebarView& sidebar() { return dockIn(*window)->sidebar(); }
    double now() const { return std::chrono::duration<double>(clock.monotonic()).count(); }
    // The list shows the rows of these titles, and no others.
    bool listsTitles(const std::vector<std::string>& titles) {
        std::size_t rows = 0;
        for (const auto& [id, widget] : sidebar().tabList().mountedRows())
            if (auto* row = dynamic_cast<TabRow*>(widget)) {
                ++rows;
                if (std::find(titles.begin(), titles.end(), std::string(row->titleLabel().get_text())) == titles.end())
                    return false;
            }
        return rows == titles.size();
    }

    Uuid second;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
};

TEST_F(ProfileSlideTest, TheTabListSlidesInWithAProfileSwitchAndTheOutgoingProfileGoesAfter) {
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0 && listsTitles({"first one", "first two"}); }, 60));
    const double width = state->preferences().sidebarWidth;

    state->selectProfile(second, false);
    // The new profile's list is drawn first a sidebar's width to the side, where the switch
    // left it, and stays there while the clock stands.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return sidebar().profileMotion().moving(now()) && std::abs(sidebar().shownListOffset() - width) < 0.5 &&
                   listsTitles({"second one", "second two", "second three"});
        },
        60));
    EXPECT_TRUE(state->profileSwitch.transitionOrigin.get());

    // Each frame draws the spring where the clock stands.
    clock.advance(60ms);
    const double expected = width * (1 - AnimationCurve::spring(ProfileSwitchMotion::springResponse, 1).progress(0.06));
    ASSERT_GT(expected, 0.1 * width);
    ASSERT_TRUE(test::runMainLoopUntil([&] { return std::abs(sidebar().shownListOffset() - expected) < 0.5; }, 30))
        << sidebar().shownListOffset() << " drawn, " << expected << " expected";
    auto& list = sidebar().tabList();
    double midway = 0, rest = 0, y = 0;
    ASSERT_TRUE(list.translate_coordinates(sidebar(), 0, 0, midway, y));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "profile-switch-slide");

    // At rest in its place; the outgoing profile is let go after the slide's hold.
    clock.advance(1s);
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return sidebar().shownListOffset() == 0 && !state->profileSwitch.transitionOrigin.get(); },
        30));
    EXPECT_FALSE(sidebar().profileMotion().moving(now()));
    // The rows stood off their place by the spring's offset.
    ASSERT_TRUE(list.translate_coordinates(sidebar(), 0, 0, rest, y));
    EXPECT_NEAR(midway - rest, expected, 1);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "profile-switch-rest");
}

TEST_F(ProfileSlideTest, AHalfSwipeShowsTheNeighboursPinsAndTabsBesideTheList) {
    app.updateProfile(second, [](Profile& profile) {
        profile.pinShortcuts = std::vector<SavedTab>{test::savedPage("about:blank", "second pin one"),
                                                     test::savedPage("about:blank", "second pin two")};
        for (auto& pin : *profile.pinShortcuts) pin.pinned = true;
    });
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0 && listsTitles({"first one", "first two"}); }, 60));
    EXPECT_TRUE(sidebar().profilePreviews().empty());
    const double width = state->preferences().sidebarWidth;

    state->profileSwitch.swipeDistance = width / 2;
    ProfileSidebarPreviewView* preview = nullptr;
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto previews = sidebar().profilePreviews();
            preview = previews.size() == 1 ? previews[0] : nullptr;
            return preview && preview->get_width() > 0 && std::abs(sidebar().shownListOffset() + width / 2) < 0.5;
        },
        60));
    EXPECT_EQ(preview->profileID(), second);
    EXPECT_EQ(preview->listTitles(), (std::vector<std::string>{"new tab", "second one", "second two", "second three"}));
    EXPECT_EQ(preview->pinCount(), 2u);
    // A picture only: nothing in it takes the pointer, and assistive technologies skip it.
    EXPECT_FALSE(preview->get_can_target());
    EXPECT_FALSE(preview->get_focusable());
    // Beside the live list, the sidebar's width to its right.
    double x = 0, y = 0;
    ASSERT_TRUE(preview->translate_coordinates(*preview->get_parent(), 0, 0, x, y));
    EXPECT_NEAR(x, sidebar().shownListOffset() + preview->get_width(), 1);
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "profile-half-swipe");
    // The same in the dark appearance: the picture takes the sidebar's dark look too.
    DesktopAppearance look(MirlAppearance::shared(), defaults);
    defaults.setString(appearanceChoiceKey, "dark");
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            auto previews = sidebar().profilePreviews();
            return previews.size() == 1 && previews[0]->has_css_class("dark");
        },
        30));
    EXPECT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "profile-half-swipe-dark");
    defaults.setString(appearanceChoiceKey, "system");

    // The swipe let go: the picture goes.
    state->profileSwitch.swipeDistance = 0;
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().profilePreviews().empty(); }, 30));
}

TEST_F(ProfileSlideTest, WithReducedMotionNoPictureShows) {
    window.reset();
    desktop.reduceMotion = true;
    window = std::make_unique<MirlBrowserWindow>(*state);
    window->present();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return sidebar().get_width() > 0 && listsTitles({"first one", "first two"}); }, 60));
    state->profileSwitch.swipeDistance = state->preferences().sidebarWidth / 2;
    sidebar().update();
    EXPECT_TRUE(sidebar().profilePreviews().empty());
    EXPECT_EQ(sidebar().listOffset(), 0);
}

}  // namespace profile_slide
