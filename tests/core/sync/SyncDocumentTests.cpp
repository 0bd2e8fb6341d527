/*
 * Pins down how two copies of a sync document become one, and how documents and SyncedMac records
 * pass through JSON. The tests build small SyncField values by hand, merge a remote document into
 * a local one and compare what is left. Stamps decide between two versions of a field, while a
 * deletion of the whole document overrides stamps. Refused merges are read through failureOf as a
 * Kind, whereas malformed JSON surfaces as JsonError.
 */
#include <gtest/gtest.h>

#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/sync/SyncDocument.h"

namespace mirl {
namespace {

using Kind = ICloudSyncFailure::Kind;

// The value is JSON text, which is why string values below carry their own escaped quotes. Passing
// nullopt builds a removal: the field still has a name and a stamp, so it takes part in a merge
// like a field with a value.
SyncField field(std::optional<std::string> value, std::uint64_t counter, std::string device) {
    return SyncField{value ? std::optional<Bytes>(Bytes{*value}) : std::nullopt,
                     {counter, std::move(device)}};
}

// An ICloudSyncFailure becomes its Kind; another exception type passes through and fails the
// calling test. If run() throws nothing, the failure is recorded here and the kind returned is
// just a filler.
Kind failureOf(const std::function<void()>& run) {
    try {
        run();
    } catch (const ICloudSyncFailure& failure) {
        return failure.kind();
    }
    ADD_FAILURE() << "no failure";
    return Kind::unavailable;
}

// The counter is compared first, so {1, "B"} is less than {2, "A"} although B sorts after A. The
// device text breaks ties between equal counters, which gives two computers the same winner for
// the same pair of stamps.
TEST(SyncStamp, OrdersByCounterThenByDeviceText) {
    struct Case {
        SyncStamp a, b;
        std::strong_ordering expected;
    };
    const Case cases[] = {
        {{1, "B"}, {2, "A"}, std::strong_ordering::less},
        {{2, "A"}, {2, "B"}, std::strong_ordering::less},
        {{2, "B"}, {2, "A"}, std::strong_ordering::greater},
        {{2, "A"}, {2, "A"}, std::strong_ordering::equal},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a <=> c.b, c.expected) << c.a.counter << c.a.device;
}

TEST(SyncDocument, MergeTakesTheGreaterStampPerFieldAndKeepsTheLocalOnATie) {
    SyncDocument local;
    local.fields["older"] = field("\"here\"", 5, "A");
    local.fields["tie"] = field("\"here\"", 7, "B");
    local.fields["newer"] = field("\"here\"", 9, "A");
    local.fields["onlyHere"] = field("1", 1, "A");
    SyncDocument remote;
    remote.fields["older"] = field("\"there\"", 5, "B");   // same counter, later device
    remote.fields["tie"] = field("\"there\"", 7, "B");     // equal stamp
    remote.fields["newer"] = field(std::nullopt, 8, "Z");  // smaller counter, even as removal
    remote.fields["onlyThere"] = field(std::nullopt, 2, "B");

    local.merge(remote);
    EXPECT_EQ(local.fields["older"], remote.fields["older"]);
    // Both sides carry the stamp {7, "B"} here, so neither is greater and the local value stays.
    EXPECT_EQ(local.fields["tie"].value->value, "\"here\"");
    EXPECT_EQ(local.fields["newer"].value->value, "\"here\"");
    EXPECT_EQ(local.fields["onlyHere"].value->value, "1");
    EXPECT_FALSE(local.fields["onlyThere"].value);
}

TEST(SyncDocument, ADeletionOnEitherSideWinsAndEmptiesTheFields) {
    for (bool localDeleted : {false, true}) {
        SyncDocument local;
        local.deleted = localDeleted;
        local.fields["name"] = field("\"a\"", 1, "A");
        SyncDocument remote;
        remote.deleted = !localDeleted;
        // Counter 99 against 1 shows that stamps have no say: when the local side is the deleted
        // one, this newer field is still discarded.
        remote.fields["name"] = field("\"b\"", 99, "B");
        local.merge(remote);
        EXPECT_TRUE(local.deleted);
        EXPECT_TRUE(local.fields.empty());
    }
}

// Each limit is tried on its last accepted value and on the first refused one. A refusal must
// leave no half-merged document behind, hence the comparison with a copy taken before the call.
TEST(SyncDocument, MergeRefusesDocumentsOutsideTheLimitsWithoutChangingAnything) {
    auto withFields = [](std::size_t count) {
        SyncDocument document;
        for (std::size_t i = 0; i < count; ++i) document.fields["f" + std::to_string(i)] = field("1", 1, "A");
        return document;
    };
    struct Case {
        const char* what;
        SyncDocument remote;
        bool accepted;
    };
    SyncDocument version2;
    version2.version = 2;
    SyncDocument name128, name129, counterAtLimit, counterPast, device64, device65, device64Accents;
    name128.fields[std::string(128, 'n')] = field("1", 1, "A");
    name129.fields[std::string(129, 'n')] = field("1", 1, "A");
    // 2^64 is 18446744073709551616, so this counter is 2^64-3, the highest one accepted, and the
    // next is one past it.
    counterAtLimit.fields["f"] = field("1", 18446744073709551613ULL, "A");
    counterPast.fields["f"] = field("1", 18446744073709551614ULL, "A");
    device64.fields["f"] = field("1", 1, std::string(64, 'D'));
    device65.fields["f"] = field("1", 1, std::string(65, 'D'));
    std::string accents;
    for (int i = 0; i < 64; ++i) accents += "é";  // 128 bytes, 64 characters
    // The limit of 64 counts characters; a check on bytes would see 128 and refuse this device.
    device64Accents.fields["f"] = field("1", 1, accents);
    const Case cases[] = {
        {"version 2", version2, false},
        {"4,096 fields", withFields(4096), true},
        {"4,097 fields", withFields(4097), false},
        {"name of 128 bytes", name128, true},
        {"name of 129 bytes", name129, false},
        {"counter 2^64-3", counterAtLimit, true},
        {"counter 2^64-2", counterPast, false},
        {"device of 64", device64, true},
        {"device of 65", device65, false},
        {"device of 64 accented characters", device64Accents, true},
    };
    for (const auto& c : cases) {
        SyncDocument local;
        // This name also occurs in the generated documents. With 4,096 remote fields the union
        // therefore stays at 4,096; a name of its own would make it 4,097 and the accepted case
        // would fail.
        local.fields["f0"] = field("1", 100, "A");
        const auto before = local;
        if (c.accepted) {
            EXPECT_NO_THROW(local.merge(c.remote)) << c.what;
        } else {
            EXPECT_EQ(failureOf([&] { local.merge(c.remote); }), Kind::invalidData) << c.what;
            EXPECT_EQ(local, before) << c.what;
        }
    }
}

// Each side is within the limit by itself, but the prefixes keep the names apart, so the union has
// 4000 + 97 = 4097 fields. That is reported as tooLarge, unlike a remote document that is already
// over the limit, which is invalidData.
TEST(SyncDocument, TooManyFieldsAfterAMergeIsTooLarge) {
    SyncDocument local, remote;
    for (int i = 0; i < 4000; ++i) local.fields["l" + std::to_string(i)] = field("1", 1, "A");
    for (int i = 0; i < 97; ++i) remote.fields["r" + std::to_string(i)] = field("1", 1, "A");
    EXPECT_EQ(failureOf([&] { local.merge(remote); }), Kind::tooLarge);
}

TEST(SyncDocument, JsonLeavesOutARemovedValueAndReadsTheFullCounterRange) {
    SyncDocument document;
    // A double can't hold this counter exactly, so it has to be written and read as a 64-bit
    // integer. Rounding would break the equality after decoding.
    document.fields["gone"] = field(std::nullopt, 18446744073709551613ULL, "DEV");
    document.fields["name"] = field("\"x\"", 3, "DEV");
    // Value bytes travel as base64 inside the JSON, so the three bytes of "x" with its quotes
    // become four characters. A removal has no value key at all rather than a null.
    auto text = encodeDocument(document);
    EXPECT_EQ(
        text,
        "{\"version\":1,\"fields\":{\"gone\":{\"stamp\":{\"counter\":18446744073709551613,\"device\":\"DEV\"}"
        "},"
        "\"name\":{\"value\":\"Ingi\",\"stamp\":{\"counter\":3,\"device\":\"DEV\"}}},\"deleted\":false}");
    auto back = decodeDocument<SyncDocument>(text);
    EXPECT_EQ(back, document);
    EXPECT_FALSE(back.fields["gone"].value.has_value());
}

// A missing value is legal because it marks a removal; the absence of another key must not be
// taken for a default. The last text has all its keys but a negative counter, which an unsigned
// counter can't hold.
TEST(SyncDocument, DecodingNeedsEveryKeyButTheValue) {
    const char* broken[] = {
        R"({"fields":{},"deleted":false})",
        R"({"version":1,"deleted":false})",
        R"({"version":1,"fields":{}})",
        R"({"version":1,"fields":{"a":{"value":"MQ=="}},"deleted":false})",
        R"({"version":1,"fields":{"a":{"stamp":{"device":"A"}}},"deleted":false})",
        R"({"version":1,"fields":{"a":{"stamp":{"counter":1}}},"deleted":false})",
        R"({"version":1,"fields":{"a":{"stamp":{"counter":-1,"device":"A"}}},"deleted":false})",
    };
    for (const char* text : broken) EXPECT_THROW(decodeDocument<SyncDocument>(text), JsonError) << text;
}

TEST(SyncedMac, DecodingNeedsEveryKey) {
    EXPECT_THROW(decodeDocument<SyncedTab>(
                     R"({"id":"00000000-0000-0000-0000-000000000001",)"
                     R"("profileID":"00000000-0000-0000-0000-000000000002","address":"https://a.example/"})"),
                 JsonError);
    EXPECT_THROW(decodeDocument<SyncedMac>(R"({"id":"A","name":"n","tabs":[]})"), JsonError);
    // Date{5} is written as the bare number 5, and updatedAt comes last in the encoded text.
    SyncedMac mac{"A", "n", Date{5}, {}};
    EXPECT_EQ(encodeDocument(mac), R"({"id":"A","name":"n","tabs":[],"updatedAt":5})");
}

// Another computer's record may name a tab title of any length; it is read within the limit.
TEST(SyncedMac, ATabTitlePastTheLimitIsReadWithinIt) {
    SyncedTab tab{Uuid::make(), Uuid::make(), std::string(20 * 1024 * 1024, 't'), "https://a.example/"};
    auto read = decodeDocument<SyncedMac>(encodeDocument(SyncedMac{"A", "n", Date{5}, {tab}}));
    ASSERT_EQ(read.tabs.size(), 1u);
    // The long title is cut, not refused, so the tab and its address are still usable.
    EXPECT_EQ(read.tabs[0].title, std::string(titleCharacterLimit, 't'));
    EXPECT_EQ(read.tabs[0].address, "https://a.example/");
}

// The texts are compared byte for byte, curly apostrophe included, so a change of wording has to
// be made here too.
TEST(ICloudSyncFailure, DescriptionsNameTheServer) {
    EXPECT_STREQ(ICloudSyncFailure(Kind::tooLarge).what(),
                 "There’s too much data in a sync record. Local data is retained.");
    EXPECT_STREQ(ICloudSyncFailure(Kind::accountChanged).what(),
                 "Your server account changed. Turn sync on again to use the current account.");
}

}  // namespace
}  // namespace mirl
