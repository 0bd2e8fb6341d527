/*
 * Tests the media cards in the sidebar of a real browser window, from a page's report of its media
 * down to the widgets and back from the widgets to the page's elements. One test plays real tones
 * from a loopback server; others feed JSON straight into a tab with report(), which gives exact
 * titles, positions and ids. Either way the cards change later than their cause, so tests wait for
 * upToDate() or a similar condition before reading them. Pointers to cards are kept across updates
 * to prove that the same widget lives on; they are borrowed from the window.
 */
#include <gtest/gtest.h>
#include <gtkmm.h>
#include <gtkmm/init.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "core/app/Appearance.h"
#include "core/app/VardelWorkspace.h"
#include "core/base/AtomicFile.h"
#include "core/base/Edition.h"
#include "core/base/JsonValue.h"
#include "core/media/CapsuleSliderLook.h"
#include "core/sites/tab/TabFavicons.h"
#include "core/tabs/BrowserTab.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/media/MediaMiniPlayer.h"
#include "gui/media/SidebarMediaPlayers.h"
#include "gui/sidebar/SidebarView.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "support/HeldTimersMainQueue.h"
#include "support/HttpsLoopbackServer.h"
#include "support/LoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ToneWave.h"
#include "support/ViewChanges.h"
#include "support/WebApplication.h"
#include "support/WindowPicture.h"

using namespace mirl;

namespace {

// Walks the tree depth first, the root included, and returns the first widget of the type, or null
// if there is none. Where several match, the earliest in child order wins.
template <class T>
T* findWidget(Gtk::Widget& root) {
    if (auto* found = dynamic_cast<T*>(&root)) return found;
    for (auto* child = root.get_first_child(); child; child = child->get_next_sibling())
        if (auto* found = findWidget<T>(*child)) return found;
    return nullptr;
}

// A page with a looping tone, and a frame of the same site with its own.
constexpr const char* tonesPage = R"(<html><head><title>tones</title></head><body>
<audio id="tone" src="/tone.wav" loop></audio>
<iframe id="inner" src="/inner"></iframe></body></html>)";
// The label is what the card takes as its title, so the framed tone appears as "inner tone" while
// the outer one goes by its page's title, "tones". The tests tell the two cards apart by these
// names.
constexpr const char* innerPage = R"(<html><head><title>inner</title></head><body>
<audio id="tone" src="/tone.wav" loop aria-label="inner tone"></audio></body></html>)";

// The clock stands still, so reported media never goes stale during a test; the players'
// timers wait for the test once it holds them.
class MediaPlayerViewsTest : public test::WebApplicationTest<test::ManualBackgroundQueue, test::ManualClock,
                                                             test::HeldTimersMainQueue> {
protected:
    // No Gtk::Application is made here, so GTK and gtkmm's wrapper tables are set up by hand, once
    // for the suite. Without a display the assertion leaves this function before gtkmm is touched.
    static void SetUpTestSuite() {
        ASSERT_TRUE(gtk_init_check()) << "no display";
        Gtk::init_gtkmm_internals();
    }
    void SetUp() override {
        server.server.Get("/tones", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(tonesPage, "text/html");
        });
        server.server.Get("/inner", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(innerPage, "text/html");
        });
        // The wave is made once and kept in the handler, which sends the same bytes for every
        // request.
        server.server.Get("/tone.wav",
                          [wave = test::toneWave(4)](const httplib::Request&, httplib::Response& res) {
                              res.set_content(wave, "audio/wav");
                          });
        // Handlers are tried in the order they were added, so this catch-all has to come last;
        // placed first it would answer for /tones, /inner and the wave as well.
        server.server.Get("(.*)", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html><head><title>page</title></head><body>page</body></html>", "text/html");
        });
        server.start();
        state = app.openWindow(profileID, std::nullopt, false);
        state->restoreProfileTabs(profileID);
        window = std::make_unique<MirlBrowserWindow>(*state);
        window->set_default_size(900, 640);
        window->present();
        players = findWidget<SidebarMediaPlayers>(*window);
        ASSERT_TRUE(players);
    }
    void TearDown() override {
        // The window goes before the state is told of the closing, because its widgets still work
        // on that state while they are taken down.
        if (window) window->destroy();
        window.reset();
        state->windowWillClose();
    }

    // The page's answer to `script` (an expression), run in the page's own world.
    std::string pageText(BrowserTab& tab, const std::string& script) {
        // The answer arrives through the main loop, so the optional tells "not yet" from an empty
        // answer. Anything but a string becomes "", which is why scripts wrap numbers and booleans
        // in String(...).
        std::optional<std::string> answer;
        tab.existingWebView()->evaluateScript(script, ScriptWorld::page, [&](const ScriptResult& result) {
            answer = result.value && result.value->isString() ? result.value->asString() : "";
        });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return answer.has_value(); }));
        return answer.value_or("");
    }
    // Runs the script again on every poll, so it must be one that can be repeated without effect,
    // such as reading a property.
    bool pageSays(BrowserTab& tab, const std::string& script, const std::string& expected) {
        return test::runMainLoopUntil([&] { return pageText(tab, script) == expected; }, 60);
    }
    // Gives the first card with the title, or null. Cards that share a title cannot be told apart
    // here, so each test keeps its titles distinct.
    MediaMiniPlayer* playerTitled(const std::string& title) {
        for (auto* player : players->players())
            if (player->source().title == title) return player;
        return nullptr;
    }
    // Waits until the player titled so is shown and `holds` is true of it.
    MediaMiniPlayer* playerWhen(const std::string& title, const std::function<bool(MediaMiniPlayer&)>& holds,
                                double limit = 120) {
        // The card is looked up afresh on every poll, since it may not exist yet when the wait
        // starts.
        MediaMiniPlayer* found = nullptr;
        test::runMainLoopUntil(
            [&] {
                found = playerTitled(title);
                return found && players->upToDate() && holds(*found);
            },
            limit);
        // The loop may have ended by its limit, so the condition is asked once more. Null means
        // that the card is missing or did not reach the wanted state.
        return found && holds(*found) ? found : nullptr;
    }
    // The page's report of its media, as its script sends it.
    static void report(BrowserTab& tab, const std::string& sources) {
        // The first argument becomes part of the media's id: item "2" reported here is known as
        // "main:2" when a card is dismissed.
        tab.mediaSources.apply("main", parseJson(sources), 1);
    }

    test::LoopbackServer server;
    std::shared_ptr<BrowserWindowState> state;
    std::unique_ptr<MirlBrowserWindow> window;
    // Borrowed from the window's widget tree, so it is valid only until TearDown destroys the
    // window.
    SidebarMediaPlayers* players = nullptr;
};

// A click on the button, as its press and release under the pointer end.
void click(Gtk::Button& button) { g_signal_emit_by_name(button.gobj(), "clicked"); }

// These two read what the card knows, not the element. Where a test must know what the page really
// did, it asks with pageText() as well.
bool playing(MediaMiniPlayer& player) { return !player.source().paused; }
bool paused(MediaMiniPlayer& player) { return player.source().paused; }

TEST_F(MediaPlayerViewsTest, APlayingToneGetsAPlayerWhoseControlsReachTheElementAndGoesWithItsTab) {
    auto tab = state->openTab(Url::parse(server.url("/tones")));
    ASSERT_TRUE(tab);
    MediaMiniPlayer* top = nullptr;
    MediaMiniPlayer* framed = nullptr;
    // On a loaded machine WebKit now and then fails a page's load internally; the page is then
    // opened again on a new web process, as its user would reload it.
    for (int attempt = 0; attempt < 2 && !(top && framed); ++attempt) {
        // The second try starts from a new web process and a new load, so the check below that
        // nothing plays yet holds again.
        if (attempt > 0) {
            test::restartWebProcess(*tab);
            tab->load(*Url::parse(server.url("/tones")));
        }
        ASSERT_TRUE(test::waitForPage(*tab, "tones"));
        // The script below reaches into the frame, so the frame's document must be complete too
        // and not just the outer page.
        ASSERT_TRUE(pageSays(*tab, "String(inner.contentDocument?.readyState)", "complete"));
        EXPECT_TRUE(players->players().empty()) << "nothing plays yet";
        // play() gives a promise, which is no string, so the script ends in the literal 'asked' to
        // show that it ran. Rejections are swallowed, as the cards decide whether the tones really
        // play. Any other answer moves on to the next attempt.
        if (pageText(*tab,
                     "tone.play().then(() => {}, () => {}); inner.contentDocument.getElementById('tone')"
                     ".play().then(() => {}, () => {}); 'asked'") != "asked")
            continue;
        // The first attempt gives each card 60 seconds, which leaves room for a retry; the second
        // gives 180. If the outer card does not come, the framed one is not waited for.
        top = playerWhen("tones", playing, attempt == 0 ? 60 : 180);
        if (top) framed = playerWhen("inner tone", playing, attempt == 0 ? 60 : 180);
    }
    ASSERT_TRUE(top && framed) << "the playing tones never showed players";
    EXPECT_TRUE(players->get_visible());
    ASSERT_EQ(players->players().size(), 2u);
    // The cards are compared with the tab's own list, so the test does not assume which of the two
    // tones was reported first.
    const auto listed = tab->mediaSources.visibleMedia();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(players->players()[0]->source().id, listed[0].id) << "in the order of the tab's media list";
    EXPECT_EQ(players->players()[1]->source().id, listed[1].id);
    EXPECT_FALSE(top->state().expanded()) << "a new card starts compact";
    EXPECT_EQ(top->subtitle().text(), "127.0.0.1") << "the page names its host as the artist";
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj())));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-players-compact");

    // Under the pointer the compact card offers play/pause at the title's end: it pauses the
    // framed tone only.
    framed->setHovered(true);
    EXPECT_TRUE(framed->overlayButton().get_can_target());
    EXPECT_EQ(framed->overlayButton().label(), "pause");
    EXPECT_EQ(framed->state().artworkLabel(framed->source().title), "close miniplayer");
    click(framed->overlayButton());
    ASSERT_TRUE(playerWhen("inner tone", paused));
    // Both elements are asked, because a command that reached the wrong document would still pause
    // something.
    EXPECT_EQ(pageText(*tab, "String(inner.contentDocument.getElementById('tone').paused)"), "true");
    EXPECT_EQ(pageText(*tab, "String(tone.paused)"), "false");
    EXPECT_EQ(framed->overlayButton().label(), "play");
    framed->setHovered(false);

    // Expanded: the transport row pauses, and the position scrubber seeks once, at the release.
    click(top->expandButton());
    ASSERT_TRUE(top->state().expanded());
    EXPECT_EQ(top->expandButton().label(), "collapse player");
    click(top->playButton());
    // The pause also stops the tone's position, which the check during the drag relies on.
    ASSERT_TRUE(top = playerWhen("tones", paused));
    // The scrubber needs its final width first: the points pressed below are computed from it, and
    // an expansion still under way would shift them.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return top->showsTimeline() && top->settled() && top->positionScrubber().get_width() > 0; }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj())));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-players-expanded");
    const double duration = top->source().duration;
    EXPECT_NEAR(duration, 4, 0.1);
    // The tone is paused, so this position should stand until the release; the later comparison
    // allows 0.01 for rounding.
    const double before = std::stod(pageText(*tab, "String(tone.currentTime)"));
    auto& slider = top->positionScrubber().slider();
    // Turns a fraction of the track into the x of the knob's centre. It uses the slider's own
    // geometry and not plain fraction times width, so the points match where the knob is drawn.
    auto at = [&](double fraction) {
        auto look = capsuleSliderLook(slider.get_width(), slider.get_height(), fraction, true);
        return look.knob.x + look.knob.width / 2;
    };
    slider.press(at(0.25));
    slider.dragTo(at(0.75));
    // 0.75 of the 4 second tone is 3 seconds, hence 0:03 elapsed and 0:01 left, the latter written
    // with a true minus sign and not a hyphen.
    EXPECT_EQ(top->elapsedText().get_text(), "0:03") << "the times follow the drag";
    EXPECT_EQ(top->remainingText().get_text(), "\u22120:01");
    // A script run after any command sent meanwhile sees what it did.
    EXPECT_NEAR(std::stod(pageText(*tab, "String(tone.currentTime)")), before, 0.01)
        << "nothing sent during the drag";
    slider.release();
    // The release sends the seek and the element follows later, so its position is polled until it
    // is within 0.05 of 0.75 * 4 = 3 seconds.
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] {
            return std::abs(std::stod(pageText(*tab, "String(tone.currentTime)")) - 0.75 * duration) < 0.05;
        },
        60));
    EXPECT_TRUE(playerWhen("tones", [&](MediaMiniPlayer& p) {
        return std::abs(p.source().position - 3) < 0.05;
    })) << "the page reports the new position";

    // The volume panel: the slider sets the element's volume, the button mutes it.
    click(top->volumeButton());
    EXPECT_EQ(top->volumeButton().label(), "hide volume");
    // The signal is emitted directly, with no press or drag. 0.25 has an exact binary form, so
    // both the page's text and the == on the card can match it exactly.
    top->volumeControls().scrubber().slider().changed.emit(0.25);
    ASSERT_TRUE(pageSays(*tab, "String(tone.volume)", "0.25"));
    EXPECT_TRUE(playerWhen("tones", [](MediaMiniPlayer& p) { return p.source().volume == 0.25; }));
    EXPECT_EQ(top->volumeControls().percent().get_text(), "25%");
    click(top->volumeControls().muteButton());
    ASSERT_TRUE(pageSays(*tab, "String(tone.muted)", "true"));
    ASSERT_TRUE(playerWhen("tones", [](MediaMiniPlayer& p) { return p.source().muted; }));
    EXPECT_EQ(top->volumeControls().muteButton().label(), "unmute");
    // The panel shows what is heard: 0% while muted, not the 25% set before.
    EXPECT_EQ(top->volumeControls().percent().get_text(), "0%");
    EXPECT_EQ(top->volumeButton().icon(), MirlIcon::muted);

    // Closing the tab takes its players away.
    state->closeTab(*tab);
    // The list must be both empty and up to date, so that a moment within an update does not pass.
    // The card pointers top and framed must not be used after this.
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return players->players().empty() && players->upToDate(); }, 60));
    EXPECT_FALSE(players->get_visible());
}

TEST_F(MediaPlayerViewsTest, PlayersFollowTheTabOrderKeepTheirStateAndADismissedCardGoes) {
    // Timers are held before a tab or a card exists, so none started by a card runs on its own
    // during the comparisons.
    queue.holdTimers();
    auto first = state->openTab(Url::parse(server.url("/a")));
    auto second = state->openTab(Url::parse(server.url("/b")));
    ASSERT_TRUE(first && second);
    // A page's report counts for the document it came from.
    ASSERT_TRUE(test::waitForPage(*first, "page"));
    ASSERT_TRUE(test::waitForPage(*second, "page"));
    // Both tabs use the id "1", which must still give separate cards: one from this tab and two
    // from the other make three. The stream below has a duration of 0, which makes it live, and
    // names no artist.
    report(*first,
           R"([{"id":"1","title":"first song","artist":"Ada","paused":false,"duration":90,"position":30}])");
    report(*second, R"([{"id":"1","title":"a stream","paused":false,"duration":0},
                        {"id":"2","title":"second clip","paused":true,"duration":60}])");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return players->players().size() == 3 && players->upToDate(); }));
    // The newer tab stands first in the window, and a tab's media keeps its order.
    auto shown = players->players();
    EXPECT_EQ(shown[0]->source().title, "a stream");
    EXPECT_EQ(shown[1]->source().title, "second clip");
    EXPECT_EQ(shown[2]->source().title, "first song");
    // With no artist the page's host stands in, and the live mark follows it; the song has an
    // artist, so its host is not shown.
    EXPECT_EQ(shown[0]->subtitle().text(), "127.0.0.1 \u00b7 live");
    EXPECT_EQ(shown[2]->subtitle().text(), "Ada");

    // A live stream has no position and no skipping; a song shows its times.
    shown[0]->toggleExpanded();
    EXPECT_FALSE(shown[0]->showsTimeline());
    EXPECT_FALSE(shown[0]->backButton().is_sensitive());
    EXPECT_FALSE(shown[0]->forwardButton().is_sensitive());
    auto* song = shown[2];
    song->toggleExpanded();
    EXPECT_TRUE(song->showsTimeline());
    EXPECT_EQ(song->elapsedText().get_text(), "0:30");
    // 90 - 30 = 60 seconds are left.
    EXPECT_EQ(song->remainingText().get_text(), "\u22121:00");

    // Moving the song's tab to the top moves its card, which keeps its layout.
    state->moveTab(first->id, second->id, false);
    // This compares pointers: the card is moved and not made anew, which is how it can stay
    // expanded.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return players->upToDate() && players->players()[0] == song; }));
    EXPECT_TRUE(song->state().expanded());
    // A new report reaches the same card.
    report(*first,
           R"([{"id":"1","title":"first song","artist":"Ada","paused":true,"duration":90,"position":45}])");
    // The report comes from the same tab with the same id, so it changes the card in place: paused
    // now, and at 45 seconds instead of 30.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return players->upToDate() && song->source().paused; }));
    EXPECT_EQ(players->players()[0], song);
    EXPECT_EQ(song->playButton().label(), "play");
    EXPECT_EQ(song->elapsedText().get_text(), "0:45");

    // The artwork under the pointer closes the card; the tab's other media stays.
    auto* clip = players->players()[2];
    ASSERT_EQ(clip->source().title, "second clip");
    // The artwork button has two jobs. Hovered, it closes the card; not hovered, as further down,
    // it selects the tab. The hover must therefore be set before the click.
    clip->setHovered(true);
    click(clip->artworkButton());
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return players->upToDate() && players->players().size() == 2; }));
    // The tab itself remembers the dismissal, under "main:" and the reported id. Its stream,
    // "main:1", is not in the set and keeps its card.
    EXPECT_EQ(second->mediaSources.dismissedMedia.get(), std::set<std::string>{"main:2"});
    EXPECT_EQ(players->players()[1]->source().title, "a stream");

    // Without the pointer the artwork selects the tab.
    click(players->players()[1]->artworkButton());
    EXPECT_EQ(state->selectedTab(), second);

    // A tab that goes takes its cards.
    second->dispose();
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return players->upToDate() && players->players().size() == 1; }));
    // The song's card is still expanded; waiting until it has settled keeps a half-finished
    // movement out of the picture.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return song->settled(); }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj())));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-players-song");
    // The choice is written to the defaults and the window follows from there, so a few frames
    // pass before the dark picture is taken.
    defaults.setString(appearanceChoiceKey, "dark");
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj()), 3));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-players-song-dark");
}

// The players follow their tabs' media, which tabs have it and the tabs' order: a tab's title,
// load or selection, or another part of the window, leaves them alone.
TEST_F(MediaPlayerViewsTest, PlayersUpdateForTheMediaAndOrderOfTheirTabsAndForNothingElse) {
    queue.holdTimers();
    auto first = state->openTab(Url::parse(server.url("/a")));
    auto second = state->openTab(Url::parse(server.url("/b")));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(test::waitForPage(*first, "page"));
    ASSERT_TRUE(test::waitForPage(*second, "page"));
    report(*first, R"([{"id":"1","title":"first song","paused":false,"duration":90,"position":30}])");
    report(*second, R"([{"id":"1","title":"second song","paused":false,"duration":60}])");
    ASSERT_TRUE(
        test::runMainLoopUntil([&] { return players->players().size() == 2 && players->upToDate(); }));

    // Each report has to differ from the one before, so the position climbs by 5: the first one
    // sends 35.
    int position = 30;
    // Each row has a name, a change, and whether the cards owe an update for it. "main:9" matches
    // no reported media, so that set changes without a card going. Booleans are flipped and the
    // selection goes to the other tab, so these are real changes whatever the state was. Naming
    // only the first tab in tabIDs drops the second tab's card for the rest of the test.
    const std::vector<test::ViewChange> changes = {
        {"media", [&] {
             position += 5;
             report(*first, R"([{"id":"1","title":"first song","paused":false,"duration":90,"position":)" +
                                std::to_string(position) + "}]");
         }, true},
        {"dismissed", [&] { first->mediaSources.dismissedMedia = std::set<std::string>{"main:9"}; }, true},
        {"tab order", [&] { state->moveTab(first->id, second->id, false); }, true},
        {"tabs with media", [&] { state->sidebarMedia.tabIDs = std::set<Uuid>{first->id}; }, true},
        {"title", [&] { first->title = "retitled"; }, false},
        {"loading", [&] { first->loading = !first->loading.get(); }, false},
        {"progress", [&] { first->progress = 0.5; }, false},
        {"selection", [&] { state->selectTab(state->selectedTab() == first ? *second : *first); }, false},
        {"window error", [&] { state->error = std::string("gone"); }, false},
        {"sidebar extensions", [&] { state->sidebar.extensionsVisible = !state->sidebar.extensionsVisible.get(); },
         false},
    };
    // An update is owed while upToDate() is false, so the predicate turns it round.
    test::expectUpdatesFor(changes, [&] { return !players->upToDate(); });
    // What it heard shows: the first tab's song, now alone and on top.
    ASSERT_EQ(players->players().size(), 1u);
    // This song names no artist, so its card shows the host of the tab's address. That is why a
    // new address counts as a change below while a new title does not.
    auto* card = players->players()[0];
    EXPECT_EQ(card->source().title, "first song");

    // The card shows its tab's address and site icon, and nothing else of the tab.
    const std::vector<test::ViewChange> tabChanges = {
        {"site icon", [&] { TabFavicons::of(*first)->icon = IconImageRef{}; }, true},
        {"title", [&] { first->title = "retitled again"; }, false},
        {"loading", [&] { first->loading = !first->loading.get(); }, false},
        {"progress", [&] { first->progress = 0.25; }, false},
        {"hovered link", [&] { first->hoveredLink = std::string("http://127.0.0.1/x"); }, false},
        {"back", [&] { first->canGoBack = !first->canGoBack.get(); }, false},
        {"secure", [&] { first->secure = !first->secure.get(); }, false},
        {"address", [&] { first->url = Url::parse("http://localhost/song"); }, true},
    };
    test::expectUpdatesFor(tabChanges, [&] { return card->updatePending(); });
}

// The page's artwork comes over https, is decoded off the main thread and replaces the site icon;
// a new title loads it again, the site icon standing in meanwhile.
TEST_F(MediaPlayerViewsTest, APagesArtworkReplacesTheSiteIcon) {
    queue.holdTimers();
    test::HttpsLoopbackServer art;
    // The server runs its handlers on threads of its own, hence the atomic. The count tells how
    // often the picture was fetched.
    std::atomic<int> asked{0};
    const std::string picture = readFile(std::string(MIRL_TESTS_DIR "/core/sites/fixtures/wide.png"));
    art.server.Get("/art.png", [&](const httplib::Request&, httplib::Response& res) {
        ++asked;
        res.set_content(picture, "image/png");
    });
    art.start();
    auto tab = state->openTab(Url::parse(server.url("/a")));
    ASSERT_TRUE(tab && test::waitForPage(*tab, "page"));
    const std::string artwork = art.url("/art.png");
    // Only the title varies between calls. The artwork address stays the same, so a second fetch
    // must come from the new title.
    auto song = [&](const std::string& title) {
        return R"([{"id":"1","title":")" + title + R"(","artist":"Ada","artwork":")" + artwork +
               R"(","paused":false,"duration":90,"position":30}])";
    };
    report(*tab, song("first song"));
    MediaMiniPlayer* player = nullptr;
    // The decoding job waits in the manual queue until runAll() takes it, so every poll runs the
    // queue. Without that the artwork would not arrive and the wait would time out.
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        background.runAll();
        player = playerTitled("first song");
        return player && player->artwork();
    }));
    EXPECT_EQ(player->artwork()->width, 128);
    EXPECT_EQ(player->artwork()->height, 64);
    EXPECT_EQ(asked.load(), 1);
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj())));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-player-artwork");

    // Playing on under the same identity asks nothing again.
    report(*tab, R"([{"id":"1","title":"first song","artist":"Ada","artwork":")" + artwork +
                     R"(","paused":true,"duration":90,"position":31}])");
    // Only the paused flag and the position, 30 to 31, have changed, so the artwork must stay. A
    // needless fetch would show up in the count at the end.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return players->upToDate() && player->source().paused; }));
    EXPECT_TRUE(player->artwork());

    report(*tab, song("second song"));
    ASSERT_TRUE(test::runMainLoopUntil(
        [&] { return players->upToDate() && player->source().title == "second song"; }));
    // Nothing has run the background queue since the new title was reported, so the new picture
    // cannot have been decoded yet and this check does not race with it.
    EXPECT_FALSE(player->artwork()) << "the site icon stands in while the new load runs";
    ASSERT_TRUE(test::runMainLoopUntil([&] {
        background.runAll();
        return player->artwork() != nullptr;
    }));
    // One fetch for each of the two titles and none for the report in between makes 2.
    EXPECT_EQ(asked.load(), 2);
    player->toggleExpanded();
    ASSERT_TRUE(test::runMainLoopUntil([&] { return player->settled(); }));
    ASSERT_TRUE(test::waitForFrames(GTK_WIDGET(window->gobj())));
    test::saveWindowPicture(GTK_WIDGET(window->gobj()), "media-player-artwork-expanded");
}

}  // namespace

TEST_F(MediaPlayerViewsTest, TheDemonstrationsSilentSongPagePlaysSomedayInTheSidebar) {
    setMainBundleIdentifier(std::string(vardelBundleIdentifier));
    // The guard resets the identifier however the test ends, a failed ASSERT included. Left set,
    // it would carry over into tests that run later in the same process.
    struct Ordinary {
        ~Ordinary() { setMainBundleIdentifier(""); }
    } ordinary;
    const std::string song = "https://music.apple.com/us/song/someday/6789365001";
    auto tab = state->openTab(Url::parse(song));
    // There is no network: the song page's own load ends at once.
    ASSERT_TRUE(test::runMainLoopUntil([&] { return !tab->loading.get(); }, 120));
    VardelStaging::Options options;
    // The list of extensions is emptied, as the test needs just the song page and its card.
    options.extensions.clear();
    // Declared after the guard and so destroyed before it, while the identifier is still set.
    VardelStaging staging(app, std::move(options));
    staging.start();
    // The test runs no main loop between start() and this check, so start() itself has to bring
    // the staging to its end.
    ASSERT_TRUE(staging.finished());

    auto* player = playerWhen("Someday", playing);
    ASSERT_TRUE(player) << "no player for the silent page";
    EXPECT_EQ(player->subtitle().text(), "Valley");
    // Address and content are checked apart: the tab still names the song page, whose own load
    // ended without a network, while the heading below comes from the staged page.
    EXPECT_EQ(tab->url.get()->absoluteString(), song) << "the tab keeps the song page's address";
    EXPECT_TRUE(pageSays(*tab, "document.querySelector('h1').textContent", "Someday"));
}
