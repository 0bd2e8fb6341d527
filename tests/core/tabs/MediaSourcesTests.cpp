/*
 * Covers the list of playing media that a tab collects from reports of its page's scripts. Parsing
 * turns one report into checked sources, and apply() replaces the sources of the reporting script
 * while leaving those of others alone. A script that falls silent loses its sources after a time,
 * so the tests move a manual clock and a queue built on it.
 */
#include <gtest/gtest.h>

#include "core/tabs/MediaSources.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/NlohmannJson.h"

using namespace mirl;
using namespace std::chrono_literals;
using test::Json;
using test::jsonValue;

namespace {

// Gives the id and title an entry needs to be accepted; keys in `extra` are added or replace
// these.
Json entry(std::string id, Json extra = Json::object()) {
    Json e = {{"id", std::move(id)}, {"title", "song"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) e[it.key()] = it.value();
    return e;
}

class MediaSourcesTest : public ::testing::Test {
protected:
    MediaSourcesTest() : queue(clock), media(clock, queue) {
        // Counts change signals, so a test can tell a report that altered the list from one that
        // did not.
        media.media.changed().connect([this] { ++publications; });
    }
    std::vector<std::string> ids() const {
        std::vector<std::string> result;
        for (const auto& source : media.media.get()) result.push_back(source.id);
        return result;
    }
    test::ManualClock clock;
    test::ManualMainQueue queue;
    TabMediaSources media;
    int publications = 0;
};

}  // namespace

TEST(MediaSourceParsingTest, EntriesAreCheckedOneByOne) {
    Json sources = Json::array({
        entry("1", {{"volume", 1.7}, {"position", -3}, {"artist", std::string(130, 'a')}}),
        entry(std::string(21, '9')),
        Json{{"id", "3"}},
        Json::object(),
        entry("5", {{"volume", -0.3}, {"paused", false}, {"artwork", "http://a.test/a.png"}}),
        entry("6", {{"volume", "loud"}, {"artwork", "https://u:p@a.test/a.png"}}),
        entry("7", {{"artwork", "https://a.test/a.png"}, {"pip", true}, {"airplay", true}, {"muted", true}}),
    });
    auto parsed = parseMediaSources("f", jsonValue(sources), 42, {}, 5s);
    // Three of the seven are dropped: the id of 21 characters, the entry without a title and the
    // empty object. Results 0 to 3 are therefore ids 1, 5, 6 and 7.
    ASSERT_EQ(parsed.size(), 4u);
    EXPECT_EQ(parsed[0].id, "f:1");
    // Numbers out of range are clamped and do not cost the entry: volume 1.7 becomes 1, position
    // -3 becomes 0, and the artist's 130 characters are cut to 120.
    EXPECT_EQ(parsed[0].volume, 1);
    EXPECT_EQ(parsed[0].position, 0);
    EXPECT_EQ(parsed[0].artist.size(), 120u);
    // With no flags reported, a source counts as paused and not muted.
    EXPECT_TRUE(parsed[0].paused);
    EXPECT_FALSE(parsed[0].muted);
    EXPECT_EQ(parsed[0].frame, 42u);
    EXPECT_EQ(parsed[1].volume, 0);
    EXPECT_FALSE(parsed[1].paused);
    // Plain http artwork is dropped, as is the next one, which carries a user and password; both
    // sources stay listed.
    EXPECT_FALSE(parsed[1].artworkURL);
    EXPECT_FALSE(parsed[2].artworkURL);
    EXPECT_EQ(parsed[3].artworkURL->absoluteString(), "https://a.test/a.png");
    EXPECT_TRUE(parsed[3].pictureInPicture && parsed[3].supportsAirPlay && parsed[3].muted);

    Json thirteen = Json::array();
    for (int i = 0; i < 13; ++i) thirteen.push_back(entry(std::to_string(i)));
    EXPECT_EQ(parseMediaSources("f", jsonValue(thirteen), 1, {}, 0s).size(), 12u);
    // 15 characters plus 4090 make 4105, too long for an artwork address.
    EXPECT_FALSE(mediaArtworkURL("https://a.test/" + std::string(4090, 'a')));
}

TEST_F(MediaSourcesTest, FramesKeepTheirPlaceAndOnlyTheirOwnSources) {
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    clock.advance(1s);
    media.apply("B", jsonValue(Json::array({entry("1")})), 2);
    clock.advance(1s);
    media.apply("A", jsonValue(Json::array({entry("1", {{"position", 3}})})), 1);
    EXPECT_EQ(ids(), (std::vector<std::string>{"A:1", "B:1"}));
    media.apply("A", jsonValue(Json::array()), 1);
    EXPECT_EQ(ids(), std::vector<std::string>{"B:1"});
}

TEST_F(MediaSourcesTest, AHeartbeatThatChangesNothingPublishesNothing) {
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    // Later counts are compared with this one, so the test does not depend on how often the first
    // report publishes.
    int after = publications;
    clock.advance(2s);
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    EXPECT_EQ(publications, after);
    media.apply("A", jsonValue(Json::array({entry("1", {{"position", 2}})})), 1);
    EXPECT_EQ(publications, after + 1);
}

TEST_F(MediaSourcesTest, ASilentFrameExpiresAfterEightSeconds) {
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    clock.advance(2s);
    media.apply("B", jsonValue(Json::array({entry("1")})), 2);
    queue.advance(6s);
    // A is exactly 8 seconds old here (2 + 6) and still listed. At 8.5 it goes, and B follows once
    // it has reached 8.5 itself.
    EXPECT_EQ(ids(), (std::vector<std::string>{"A:1", "B:1"}));
    queue.advance(500ms);
    EXPECT_EQ(ids(), std::vector<std::string>{"B:1"});
    queue.advance(2s);
    EXPECT_TRUE(ids().empty());
}

TEST_F(MediaSourcesTest, DismissedSourcesStayListedButHiddenUntilReset) {
    media.apply("A", jsonValue(Json::array({entry("1", {{"paused", false}}), entry("2")})), 1);
    media.dismissedMedia = std::set<std::string>{"A:1"};
    ASSERT_EQ(media.visibleMedia().size(), 1u);
    EXPECT_EQ(media.visibleMedia()[0].id, "A:2");
    // The sound comes from the dismissed A:1, as A:2 counts as paused; hiding a source does not
    // silence the tab.
    EXPECT_TRUE(media.playsAudio());
    media.reset();
    EXPECT_TRUE(media.media->empty());
    EXPECT_TRUE(media.dismissedMedia->empty());
}

// A navigation that starts may still end on the same document, whose scripts report on; once
// another document shows, the scripts of the one left are heard no more, however late their
// report comes.
TEST_F(MediaSourcesTest, OnlyTheShownDocumentsScriptsAreHeard) {
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    media.reset();
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    EXPECT_EQ(ids(), std::vector<std::string>{"A:1"});

    // B reports no sources, yet this makes it known to the tab, so it too is ignored after the
    // document is left.
    media.apply("B", jsonValue(Json::array()), 2);
    media.leaveDocument();
    EXPECT_TRUE(ids().empty());
    media.apply("A", jsonValue(Json::array({entry("1")})), 1);
    media.apply("B", jsonValue(Json::array({entry("1")})), 2);
    EXPECT_TRUE(ids().empty());
    // C reports from frame 1 as A did and is accepted: the script's own id decides who is heard,
    // not the frame number.
    media.apply("C", jsonValue(Json::array({entry("1")})), 1);
    EXPECT_EQ(ids(), std::vector<std::string>{"C:1"});
}
