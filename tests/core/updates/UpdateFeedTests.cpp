/*
 * Checks how the XML text of an update feed becomes a list of items, and how one of them is chosen
 * for a given program and system version. Two small builders wrap item markup in a fixed envelope,
 * and the tests pass the result through parseUpdateFeed to feedOffersNewerVersion or
 * newestInstallableUpdate. Parsing and choosing are separate steps: an item that can't be
 * installed still counts among the parsed items and is passed over only when a choice is made.
 */
#include <gtest/gtest.h>

#include "core/network/AssetTransfer.h"
#include "core/updates/UpdateFeed.h"

using namespace mirl;

namespace {

std::string feedWith(const std::string& items) {
    return "<?xml version=\"1.0\"?><rss "
           "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>mirl</title>" +
           items + "</channel></rss>";
}

// The defaults give an item that is offered to version 1.5 on system 12.0.0, so a case changes
// just the part it is about. The extra markup lands between the version and the enclosure.
std::string item(const std::string& version, const std::string& extra = "",
                 const std::string& url = "https://updates.example.com/mirl-2.0.tar.gz") {
    return "<item><sparkle:version>" + version + "</sparkle:version>" + extra + "<enclosure url=\"" + url +
           "\" length=\"10\" sparkle:edSignature=\"c2ln\"/></item>";
}

}  // namespace

TEST(UpdateFeed, AnItemIsOfferedOnlyWhenEveryConditionHolds) {
    struct Case {
        const char* name;
        std::string feed;
        bool offered;
    };
    // Both system limits are inclusive, and missing parts count as zero, so a maximum of 12 admits
    // 12.0.0. An empty channel element is refused although an absent one passes. Text is trimmed
    // and joined across child elements, so 2.<b>0</b> reads as 2.0. That last item has neither
    // length nor signature and is still offered.
    const Case cases[] = {
        {"newer", item("2.0"), true},
        {"equal version", item("1.5"), false},
        {"older version", item("1.4.9"), false},
        {"pre-release of the current", item("1.5b1"), false},
        {"stable channel", item("2.0", "<sparkle:channel>stable</sparkle:channel>"), true},
        {"beta channel", item("2.0", "<sparkle:channel>beta</sparkle:channel>"), false},
        {"empty channel", item("2.0", "<sparkle:channel></sparkle:channel>"), false},
        {"http enclosure", item("2.0", "", "http://updates.example.com/mirl-2.0.tar.gz"), false},
        {"HTTPS written upper case", item("2.0", "", "HTTPS://updates.example.com/a.tar.gz"), false},
        {"no version", "<item><enclosure url=\"https://a.example/x\"/></item>", false},
        {"no enclosure", "<item><sparkle:version>2.0</sparkle:version></item>", false},
        {"minimum equals the system",
         item("2.0", "<sparkle:minimumSystemVersion>12.0.0</sparkle:minimumSystemVersion>"), true},
        {"minimum above the system",
         item("2.0", "<sparkle:minimumSystemVersion>12.1</sparkle:minimumSystemVersion>"), false},
        {"maximum equals the system",
         item("2.0", "<sparkle:maximumSystemVersion>12</sparkle:maximumSystemVersion>"), true},
        {"maximum below the system",
         item("2.0", "<sparkle:maximumSystemVersion>11.9</sparkle:maximumSystemVersion>"), false},
        {"one bad item, one good", item("2.0", "", "http://a.example/x") + item("2.1"), true},
        {"no items", "", false},
        {"version laid out on lines of its own", item("\n  2.0\n  "), true},
        {"channel laid out with spaces", item("2.0", "<sparkle:channel> stable\n</sparkle:channel>"), true},
        {"version split in markup",
         "<item><version>2.<b>0</b></version><enclosure url=\"https://a.example/x\"/></item>", true},
    };
    for (const auto& c : cases) {
        auto feed = parseUpdateFeed(feedWith(c.feed));
        EXPECT_EQ(feedOffersNewerVersion(feed, "1.5", "12.0.0"), c.offered) << c.name;
    }
}

TEST(UpdateFeed, ReadsTheArchiveAndChoosesTheNewestInstallable) {
    auto feed = parseUpdateFeed(feedWith(
        item("2.0") +
        "<item><sparkle:version>3.0</sparkle:version><sparkle:shortVersionString>3</"
        "sparkle:shortVersionString>"
        "<enclosure url=\"https://a.example/3.tar.gz\" length=\"1234\" sparkle:edSignature=\"AAAA\"/></item>"
        "<item><sparkle:version>4.0</sparkle:version><enclosure url=\"https://a.example/4.tar.gz\" "
        "length=\"x\" "
        "sparkle:edSignature=\"AAAA\"/></item>"));
    // The length "x" doesn't drop the 4.0 item while parsing, so all three are here.
    ASSERT_EQ(feed.items.size(), 3u);
    auto newest = newestInstallableUpdate(feed, "1.0", "12.0.0");
    ASSERT_TRUE(newest);  // 4.0 has no usable length
    EXPECT_EQ(newest->version, "3.0");
    EXPECT_EQ(newest->displayVersion, "3");
    EXPECT_EQ(newest->enclosure->url, "https://a.example/3.tar.gz");
    EXPECT_EQ(newest->enclosure->length, 1234);
    EXPECT_EQ(newest->enclosure->edSignature, "AAAA");
    // Without a short version string the display version falls back to the version itself.
    EXPECT_EQ(feed.items[0].displayVersion, "2.0");
    // With 3.0 installed, 2.0 is older, 3.0 is equal and 4.0 has no usable length, so nothing is
    // left to choose.
    EXPECT_FALSE(newestInstallableUpdate(feed, "3.0", "12.0.0"));
}

TEST(UpdateFeed, AFeedWithoutAChannelOrNotXMLFails) {
    // Written out as try and catch because the error's code matters too, and EXPECT_THROW would
    // check only its type.
    try {
        parseUpdateFeed("<rss><item/></rss>");
        FAIL() << "no channel";
    } catch (const URLError& error) {
        EXPECT_EQ(error.code(), URLError::Code::cannotParseResponse);
    }
    // Empty or unclosed text isn't well-formed XML and has its own error type, apart from the
    // missing channel above. A channel that is present but empty is a valid feed with no items.
    EXPECT_THROW(parseUpdateFeed(""), UpdateFeedXMLError);
    EXPECT_THROW(parseUpdateFeed("<rss><channel>"), UpdateFeedXMLError);
    EXPECT_TRUE(parseUpdateFeed("<rss><channel/></rss>").items.empty());
}

TEST(UpdateFeed, NoEntityIsLoaded) {
    // An external entity would name a local file; it stays unexpanded text, so the version is not a number.
    auto feed = parseUpdateFeed(
        "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY v SYSTEM \"file:///etc/hostname\"><!ENTITY w "
        "\"9.0\">]>"
        "<rss><channel><item><version>&v;</version><enclosure url=\"https://a.example/x\"/></item>"
        "<item><version>&w;</version><enclosure url=\"https://a.example/x\"/></item></channel></rss>");
    ASSERT_EQ(feed.items.size(), 2u);
    EXPECT_EQ(feed.items[0].version, "&v;");
    EXPECT_EQ(feed.items[1].version, "&w;");
    // Both enclosures use https, so the unexpanded version text is what keeps these items back.
    // Had &w; become 9.0, it would have beaten 1.0.
    EXPECT_FALSE(feedOffersNewerVersion(feed, "1.0", "12.0.0"));
}
