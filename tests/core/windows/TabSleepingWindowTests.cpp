/*
 * Checks which tabs may be unloaded while their window, the downloads or the profile still need
 * them. The fixture loads four pages and lets an hour pass, and the tests then change what is held
 * and ask the tabs again through canUnload. Lists of answers are in tab order, so the first entry
 * stands for the selected tab.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadManager.h"
#include "support/FakeDownloads.h"
#include "core/passwords/PasswordOffer.h"
#include "core/web/PointerLockOffer.h"
#include "support/WindowFixture.h"

namespace mirl::test {
namespace {

using namespace std::chrono_literals;

// Four pages of the first profile, all loaded an hour ago, the first one shown.
class TabSleepingWindowTest : public WindowTest {
protected:
    void SetUp() override {
        tabs = showPages(4);
        for (const auto& tab : tabs) {
            tab->activate();
            finishLoading(*tab);
        }
        // The loop activates the tabs in turn, so the first one is selected afterwards. The clock
        // moves last, which puts every load and activation an hour back, far beyond the 60 s
        // passed to canUnload.
        window->selectTab(*tabs[0]);
        env.clock.advance(1h);
    }
    // Which of the tabs may sleep now.
    std::vector<bool> sleepable() const {
        std::vector<bool> out;
        for (const auto& tab : tabs) out.push_back(tab->canUnload(60s, true));
        return out;
    }
    // A running or finished download of the profile in the application's list.
    void addDownload(const Uuid& profileID, bool finished) {
        test::addDownload(app.downloads(), profileID, [&](DownloadItem& item) {
            item.finished = finished;
            // Only a running download carries a transfer; a finished one has the flag alone.
            if (!finished) item.download = std::make_shared<test::ScriptedTransfer>();
        });
    }
    void removeDownloads() {
        // Takes the front item anew on each pass, because remove shortens the list.
        while (!app.downloads().items().empty()) {
            auto item = app.downloads().items().front();
            item->download.reset();
            app.downloads().remove(*item);
        }
    }

    std::vector<std::shared_ptr<BrowserTab>> tabs;
};

}  // namespace

TEST_F(TabSleepingWindowTest, WhatTheWindowHoldsKeepsTabsAwake) {
    // The starting point of all cases: with nothing held, only the selected tab stays awake.
    ASSERT_EQ(sleepable(), (std::vector<bool>{false, true, true, true}));
    struct Case {
        const char* what;
        std::function<void()> set, reset;
        std::vector<bool> sleepable;
    };
    // A hold that names a tab adds just that tab, so the lock on tabs[1] gives false, false, true,
    // true. A hold on the window or a running download of its profile keeps all four awake.
    const Case cases[] = {
        {"a pointer lock offered by a tab",
         [&] { window->pointerLock.offer = std::make_shared<PointerLockOffer>(tabs[1]->id, [](bool) {}); },
         [&] { window->pointerLock.offer = nullptr; },
         {false, false, true, true}},
        {"a password fill offered in a tab",
         [&] {
             PasswordFillOffer offer;
             offer.tabID = tabs[2]->id;
             window->passwords.passwordFillOffer = offer;
         },
         [&] { window->passwords.passwordFillOffer = std::nullopt; },
         {false, true, false, true}},
        {"a password offered for saving",
         [&] { window->passwords.passwordOffer = PasswordOffer{}; },
         [&] { window->passwords.passwordOffer = std::nullopt; },
         {false, false, false, false}},
        {"a sheet on the window",
         [&] { native.sheet = true; },
         [&] { native.sheet = false; },
         {false, false, false, false}},
        {"a running download of the profile",
         [&] { addDownload(first, false); },
         [&] { removeDownloads(); },
         {false, false, false, false}},
        {"a finished download of the profile",
         [&] { addDownload(first, true); },
         [&] { removeDownloads(); },
         {false, true, true, true}},
        {"a running download of another profile",
         [&] { addDownload(second, false); },
         [&] { removeDownloads(); },
         {false, true, true, true}},
    };
    for (const auto& c : cases) {
        c.set();
        EXPECT_EQ(sleepable(), c.sleepable) << c.what;
        // Undone and checked again, so that no hold leaks into the next case.
        c.reset();
        EXPECT_EQ(sleepable(), (std::vector<bool>{false, true, true, true})) << c.what;
    }
}

TEST_F(TabSleepingWindowTest, BothTabsOfTheSplitShownStayAwake) {
    window->split.show(*tabs[1], *tabs[2]);
    ASSERT_TRUE(window->split.active());
    EXPECT_EQ(window->split.active()->left, tabs[1]->id);
    EXPECT_EQ(window->split.active()->right, tabs[2]->id);
    // With another hour gone, recent use cannot be what keeps the two halves awake.
    env.clock.advance(1h);
    EXPECT_FALSE(tabs[1]->canUnload(60s, true));
    EXPECT_FALSE(tabs[2]->canUnload(60s, true));
    EXPECT_TRUE(tabs[3]->canUnload(60s, true));
    window->split.end();
    // Selecting the fourth tab leaves neither former half on show, so both may sleep after the
    // next hour.
    window->selectTab(*tabs[3]);
    env.clock.advance(1h);
    EXPECT_TRUE(tabs[1]->canUnload(60s, true));
    EXPECT_TRUE(tabs[2]->canUnload(60s, true));
}

TEST_F(TabSleepingWindowTest, NoTabOfAPrivateProfileSleeps) {
    app.updateProfile(first, [](Profile& p) { p.privateMode = true; });
    EXPECT_EQ(sleepable(), (std::vector<bool>{false, false, false, false}));
}

}  // namespace mirl::test
