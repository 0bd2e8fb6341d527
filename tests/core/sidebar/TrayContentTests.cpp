/*
 * Checks the functions that turn profiles, visits, favourites and downloads into the rows, texts,
 * positions and animation values of the sidebar tray. Inputs are built by hand and the animation
 * time is a plain argument, so nothing here needs a clock or a queue. Download items take the
 * longest path: they are filtered by `isActive`, handed to a DownloadProgressState and summarised
 * for one profile, and such a summary then decides the width and offset of the button's bar. Texts
 * and numbers are compared exactly in many places, so a change of wording or layout has to be made
 * here too.
 */
#include <gtest/gtest.h>

#include "core/sidebar/DownloadTrayProgress.h"
#include "core/sidebar/TrayContent.h"
#include "support/FakeDownloads.h"

#include <cmath>

namespace mirl {
namespace {

Visit visit(const std::string& title, const std::string& address) {
    Visit v;
    v.title = title;
    v.address = address;
    return v;
}

TEST(TrayContentTest, SectionsKeepTheirNamesIconsAndPages) {
    // The round trip covers what `allTraySections` lists, so a new section is checked here once it
    // joins that array.
    for (auto section : allTraySections) EXPECT_EQ(traySectionFromString(toString(section)), section);
    EXPECT_FALSE(traySectionFromString("recent"));
    EXPECT_EQ(traySectionPage(TraySection::history), BrowserPage::history);
    EXPECT_EQ(trayFooter(TraySection::history), (TrayFooter{"all history", "open full history view"}));
    // A footer without a second text carries an empty optional, not an empty string.
    EXPECT_EQ(trayFooter(TraySection::more), (TrayFooter{"about mirl", std::nullopt}));
}

TEST(TrayContentTest, EachSectionShowsThreeRowsOrItsEmptyText) {
    Profile regular, privateProfile, empty;
    privateProfile.privateMode = true;
    // Four visits are one more than a section shows. The private profile gets the same visits, so
    // its zero rows below come from private mode and not from an empty history.
    for (int i = 0; i < 4; ++i) {
        regular.history.push_back(visit("page " + std::to_string(i), "https://example.com/" + std::to_string(i)));
        privateProfile.history.push_back(regular.history.back());
        Favorite favorite;
        favorite.title = "saved " + std::to_string(i);
        favorite.address = "https://saved.test/" + std::to_string(i);
        // One of the four favourites lies in a folder, which leaves exactly three for the tray.
        if (i == 0) favorite.folderID = Uuid::make();
        regular.favorites.push_back(favorite);
    }
    Favorite inFolder;
    inFolder.folderID = Uuid::make();
    // The otherwise empty profile owns a foldered favourite, so the "no favorites yet" case also
    // proves that such favourites do not count.
    empty.favorites = {inFolder};
    std::vector<std::shared_ptr<DownloadItem>> downloads;
    // Item 1 belongs to the private profile and items 0, 2, 3 and 4 to the regular one, so both
    // the filter by profile and the limit of three have something to drop.
    for (int i = 0; i < 5; ++i)
        downloads.push_back(
            std::make_shared<DownloadItem>(Uuid::make(), i == 1 ? privateProfile.id : regular.id, Uuid::make(), Date{}));

    using Empty = std::optional<std::pair<std::string, std::string>>;
    struct Case {
        const char* what;
        TraySection section;
        const Profile* profile;
        std::size_t rows;
        Empty empty;
    };
    const Case cases[] = {
        {"history", TraySection::history, &regular, 3, std::nullopt},
        {"private history", TraySection::history, &privateProfile, 0,
         Empty({"private visits stay private", "history isn’t saved in this session."})},
        {"no visits", TraySection::history, &empty, 0, Empty({"no recent visits", "pages you visit appear here."})},
        {"favourites outside folders", TraySection::favorites, &regular, 3, std::nullopt},
        {"only foldered favourites", TraySection::favorites, &empty, 0,
         Empty({"no favorites yet", "save a site with Ctrl+D."})},
        {"downloads of the profile", TraySection::downloads, &regular, 3, std::nullopt},
        {"private downloads", TraySection::downloads, &privateProfile, 1, std::nullopt},
        {"no downloads", TraySection::downloads, &empty, 0,
         Empty({"no recent downloads", "transfers in this profile appear here."})},
        {"more", TraySection::more, &regular, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        // The whole download list goes in for each section and profile; picking the profile's own
        // items is the work of `trayBody`.
        auto body = trayBody(c.section, *c.profile, downloads);
        // The sum lets one number serve link sections and the download section alike.
        EXPECT_EQ(body.links.size() + body.downloads.size(), c.rows) << c.what;
        EXPECT_EQ(body.empty, c.empty) << c.what;
    }
    // The newest three downloads of the profile, in the manager's order.
    auto body = trayBody(TraySection::downloads, regular, downloads);
    // Item 1 is skipped as another profile's, and item 4 falls off the end as the fourth match.
    EXPECT_EQ(body.downloads, (std::vector<Uuid>{downloads[0]->id, downloads[2]->id, downloads[3]->id}));
    EXPECT_EQ(trayBody(TraySection::favorites, regular, {}).links.front().title, "saved 1");
}

TEST(TrayContentTest, LinkRowsDropTheSchemeButKeepTheRest) {
    Profile profile;
    // The three visits cover an untitled page, a title that itself starts with a scheme in
    // capitals, and an address with no scheme at all.
    profile.history = {visit("", "https://Example.com/Path"), visit("HTTP://Shout", "http://shout.test/"),
                       visit("", "plain text")};
    auto links = trayBody(TraySection::history, profile, {}).links;
    ASSERT_EQ(links.size(), 3u);
    EXPECT_EQ(links[0].title, "Example.com/Path");
    // The subtitle keeps just the host, while the title of an untitled page and the help keep the
    // path. The capital E shows that the host is not lowercased.
    EXPECT_EQ(links[0].subtitle, "Example.com");
    EXPECT_EQ(links[0].help, "Example.com/Path");
    EXPECT_EQ(links[1].title, "Shout");
    EXPECT_EQ(links[2].title, "plain text");
    EXPECT_EQ(links[2].subtitle, "plain text");
}

TEST(TrayContentTest, ThePickerFollowsClicksKeysAndSwipes) {
    // The four segments share what is left of the width after 12 points of insets and gaps: (212 -
    // 12) / 4 = 50. A width of 4 would give a negative result and yields 0 instead.
    EXPECT_EQ(traySegmentWidth(212), 50);
    EXPECT_EQ(traySegmentWidth(4), 0);
    struct Case {
        std::size_t index;
        double swipe, x;
    };
    // One step is 52 points, a segment of 50 and a gap of 2, counted from an inset of 3: index 2
    // stands at 3 + 2 × 52 = 107. A swipe is added to that, so index 1 with 26 gives 81. The
    // result stays between 3 and 159, the places of the first and last segments, which is why -40
    // and 80 move nothing.
    const Case cases[] = {{0, 0, 3}, {2, 0, 107}, {1, 26, 81}, {0, -40, 3}, {3, 80, 159}};
    for (const auto& c : cases) EXPECT_EQ(trayIndicatorX(212, c.index, c.swipe), c.x) << c.index << " " << c.swipe;
    // The arrow keys stop at both ends and do not wrap around.
    EXPECT_EQ(traySectionForKey(TraySection::downloads, TrayKey::left), TraySection::downloads);
    EXPECT_EQ(traySectionForKey(TraySection::favorites, TrayKey::right), TraySection::more);
    EXPECT_EQ(traySectionForKey(TraySection::more, TrayKey::right), TraySection::more);
    EXPECT_EQ(traySectionForKey(TraySection::history, TrayKey::end), TraySection::more);
    EXPECT_EQ(traySectionForKey(TraySection::more, TrayKey::home), TraySection::downloads);
}

TEST(TrayContentTest, ADownloadRowShowsItsProgressOrItsState) {
    // The items have no transfer attached, so the status has to come from the fields that `shape`
    // sets.
    auto make = [](const std::function<void(DownloadItem&)>& shape) {
        auto item = std::make_shared<DownloadItem>(Uuid::make(), Uuid::make(), Uuid::make(), Date{});
        shape(*item);
        return item;
    };
    auto running = make([](DownloadItem& d) { d.fraction = 0.25; });
    auto waiting = make([](DownloadItem& d) {
        d.fraction = 0.25;
        d.starting = true;
    });
    auto done = make([](DownloadItem& d) {
        d.finished = true;
        d.destination = "/tmp/a";
    });
    auto deleted = make([](DownloadItem& d) {
        d.finished = true;
        d.destination = "/tmp/a";
        d.fileMissing = true;
    });
    // The fraction stays set after a failure, yet the error text must replace the bar.
    auto failed = make([](DownloadItem& d) {
        d.fraction = 0.25;
        d.error = "disk full";
    });
    // Being finished outranks an error: the row says "saved" and "late" is not shown.
    auto finishedWithError = make([](DownloadItem& d) {
        d.finished = true;
        d.error = "late";
    });
    // A status holds either a fraction for the bar or a text, with an empty text beside a
    // fraction.
    const std::pair<std::shared_ptr<DownloadItem>, TrayDownloadStatus> cases[] = {
        {running, {0.25, ""}},           {waiting, {0.25, ""}},          {done, {std::nullopt, "saved"}},
        {deleted, {std::nullopt, "deleted"}}, {failed, {std::nullopt, "disk full"}},
        {finishedWithError, {std::nullopt, "saved"}},
    };
    for (const auto& [item, status] : cases) EXPECT_EQ(trayDownloadStatus(*item), status) << item->statusText();
}

TEST(TrayContentTest, ARunningRowsBarTellsTheSpeedAndTheTimeLeft) {
    auto item = std::make_shared<DownloadItem>(Uuid::make(), Uuid::make(), Uuid::make(), Date{});
    item->download = std::make_shared<test::ScriptedTransfer>();
    item->fraction = 1.2 / 3.4;
    // Received bytes, expected bytes, seconds elapsed and bytes per second. The remaining
    // 2,200,000 bytes at 300,000 a second take 7.33 s, which is rounded up to "about 8s"; 185 s
    // reads as 3m 5s.
    item->statistics = {1'200'000, 3'400'000, 185, 300'000.0};
    // Units are decimal, and a no-break space keeps each number on the same line as its unit.
    EXPECT_EQ(trayDownloadHelp(*item),
              "1.2\u00A0MB of 3.4\u00A0MB · 300.0\u00A0kB/s\n3m 5s elapsed · about 8s remaining");
    // The time left is derived from the speed, so losing the speed replaces both texts, while the
    // sizes and the elapsed time stay.
    item->statistics.bytesPerSecond.reset();
    EXPECT_EQ(trayDownloadHelp(*item),
              "1.2\u00A0MB of 3.4\u00A0MB · calculating speed…\n3m 5s elapsed · estimating time remaining…");
    item->error = "paused";
    EXPECT_EQ(trayDownloadHelp(*item), std::nullopt);  // the row says "paused" instead
}

TEST(TrayContentTest, TheTrayButtonSummarisesTheRunningDownloadsOfItsProfile) {
    const Uuid mine = Uuid::make(), theirs = Uuid::make();
    // The fraction is given apart from the byte counts so that a case can make it disagree with
    // them or be no number.
    auto item = [](const Uuid& profile, std::int64_t done, std::int64_t total, double fraction) {
        auto d = std::make_shared<DownloadItem>(Uuid::make(), profile, Uuid::make(), Date{});
        auto transfer = std::make_shared<test::ScriptedTransfer>();
        transfer->received = done;
        transfer->expected = total;
        d->download = transfer;
        d->fraction = fraction;
        return d;
    };
    auto starting = item(mine, 0, 0, 0);
    // An item without a transfer still counts as active while `starting` is set; the paused one
    // below lacks both and is left out.
    starting->download.reset();
    starting->starting = true;
    auto finished = item(mine, 1, 1, 1);
    finished->download.reset();
    finished->finished = true;
    auto failed = item(mine, 50, 100, 0.5);
    failed->error = "lost";
    auto paused = item(mine, 70, 100, 0.7);
    paused->download.reset();
    // An expected size of -1 and a fraction of NaN must not leak into the summary: its share
    // becomes 0 and its last flag true.
    auto broken = item(mine, 0, -1, std::nan(""));
    struct Case {
        const char* what;
        std::vector<std::shared_ptr<DownloadItem>> items;
        DownloadProgressSummary summary;
        const char* spoken;
    };
    // A summary holds the number of downloads, their share, and whether a size is still unknown.
    // Two downloads with 25 and 75 of 100 bytes give 100 / 200 = 0.5. The starting one adds to the
    // number but not to the share, and its unknown size turns the spoken percentage into "in
    // progress". The percentage is cut and not rounded: 0.426 is spoken as 42%.
    const Case cases[] = {
        {"none", {}, {}, ""},
        {"another profile's", {item(theirs, 50, 100, 0.5)}, {}, ""},
        {"finished, failed and paused ones", {finished, failed, paused}, {}, ""},
        {"one", {item(mine, 426, 1000, 0.426)}, {1, 0.426, false}, "1 download, 42%"},
        {"two", {item(mine, 25, 100, 0.25), item(mine, 75, 100, 0.75), item(theirs, 0, 100, 0)}, {2, 0.5, false},
         "2 downloads, 50%"},
        {"one without a size yet", {starting, item(mine, 50, 100, 0.5)}, {2, 0.5, true}, "2 downloads in progress"},
        {"a share that is no number", {broken}, {1, 0, true}, "1 download in progress"},
    };
    for (const auto& c : cases) {
        // These are plain pointers; `c.items` keeps the downloads alive while the state uses them.
        std::vector<const DownloadItem*> active;
        for (const auto& i : c.items)
            if (i->isActive()) active.push_back(i.get());
        DownloadProgressState state;
        // The update takes the active downloads of both profiles, and the profile is chosen
        // afterwards in `summary`.
        state.update(active);
        const auto summary = state.summary(mine);
        EXPECT_EQ(summary, c.summary) << c.what;
        EXPECT_EQ(summary.accessibilityText(), c.spoken) << c.what;
    }
}

TEST(TrayContentTest, TheTrayButtonsBarShowsTheShareOrSweeps) {
    const DownloadProgressSummary known{1, 0.6, false}, unknown{1, 0, true};
    struct Case {
        DownloadProgressSummary summary;
        bool reduceMotion;
        double time, width, offset;
    };
    const double quarter = std::acos(-1) / 6;  // sin(3t) = 1
    // A known share is the width itself, at offset 0 whatever the time. An unknown one sweeps a
    // bar of width 0.3 with offset 0.35 + 0.35 × sin(3t), so it runs from 0 to 0.7 and its far
    // edge reaches 1 but does not pass it. With reduced motion it stands still at width 0.4.
    const Case cases[] = {
        {known, false, 5, 0.6, 0},
        {unknown, true, 5, 0.4, 0},
        {unknown, false, 0, 0.3, 0.35},
        {unknown, false, quarter, 0.3, 0.7},
        {unknown, false, -quarter, 0.3, 0},
    };
    for (const auto& c : cases) {
        const auto indicator = trayProgressIndicator(c.summary, c.reduceMotion, c.time);
        EXPECT_DOUBLE_EQ(indicator.width, c.width) << c.time;
        EXPECT_NEAR(indicator.offset, c.offset, 1e-12) << c.time;
    }
    EXPECT_EQ(trayButtonHelp(0), "open tray (Ctrl+Alt+Y)");
    EXPECT_EQ(trayButtonLabel(0), "open tray");
    // The argument is how far the tray is open, and even 0.01 already counts as open.
    EXPECT_EQ(trayButtonHelp(0.5), "close tray (Ctrl+Alt+Y)");
    EXPECT_EQ(trayButtonLabel(0.01), "close tray");
}

TEST(TrayContentTest, TheTrayButtonBouncesAndFlashes) {
    // Both ends equal the resting value, so the animation starts and stops without a jump.
    EXPECT_EQ(trayBounce(0), TrayBounce{});
    EXPECT_EQ(trayBounce(trayBounceDuration), TrayBounce{});
    // It dips 2 points, then jumps about 3 above its place while it swells to 115 %.
    auto dip = trayBounce(0.08);
    EXPECT_NEAR(dip.offset, 2, 1e-9);
    auto swell = trayBounce(0.10);
    EXPECT_NEAR(swell.scale, 1.15, 0.01);
    double highest = 0;
    // Positive offsets point down, so the highest place is the smallest value. Sampling each 0.01
    // s finds the peak without fixing when it comes.
    for (double t = 0; t < trayBounceDuration; t += 0.01) highest = std::min(highest, trayBounce(t).offset);
    EXPECT_LT(highest, -2.0);
    EXPECT_GT(highest, -3.01);
    EXPECT_NEAR(trayBounce(0.49).offset, 0, 0.2);
    EXPECT_NEAR(trayBounce(0.49).scale, 1, 0.02);

    // The flash rises to 0.18 within 0.1 s, still has that value at 0.4 s, is fading by 0.5 s and
    // ends at 0.
    EXPECT_DOUBLE_EQ(trayFlashOpacity(0), 0);
    EXPECT_DOUBLE_EQ(trayFlashOpacity(0.1), 0.18);
    EXPECT_DOUBLE_EQ(trayFlashOpacity(0.3), 0.18);
    EXPECT_NEAR(trayFlashOpacity(0.4), 0.18, 1e-12);
    EXPECT_LT(trayFlashOpacity(0.5), 0.18);
    EXPECT_DOUBLE_EQ(trayFlashOpacity(trayFlashDuration), 0);
}

}  // namespace
}  // namespace mirl
