/*
 * Checks how start widget records travel to and from JSON and how raw names map to kinds and
 * sizes. Values go out through encodeDocument and come back through decodeDocument, with bad input
 * expected to surface as JsonError. The string lookup for kinds reports failure through its return
 * value instead.
 */
#include <gtest/gtest.h>

#include "core/base/Json.h"
#include "core/model/StartChecklistItem.h"
#include "core/model/StartWidgetOptions.h"
#include "core/model/StartWidgetPosition.h"
#include "core/model/StartWidgetSize.h"
#include "core/start/StartWidgetKind.h"

using namespace mirl;

TEST(StartWidgetRecords, KindsAndSizesParseOnlyTheirExactRawValues) {
    std::vector<std::string> kinds;
    for (auto kind : allStartWidgetKinds()) kinds.push_back(toString(kind));
    // Both spelling and order are fixed here: renaming, reordering or adding a kind in
    // allStartWidgetKinds fails until this list follows.
    EXPECT_EQ(kinds, (std::vector<std::string>{"search", "pins", "clock", "weather", "recent", "notes",
                                               "calendar", "downloads", "checklist", "worldClock", "timer",
                                               "stopwatch", "battery", "browsingTime"}));
    for (const auto& text : kinds) EXPECT_TRUE(startWidgetKindFromString(text)) << text;
    EXPECT_FALSE(startWidgetKindFromString("Clock"));
    EXPECT_FALSE(startWidgetKindFromString("sidebar"));

    EXPECT_EQ(allStartWidgetSizes().size(), 6u);
    EXPECT_EQ(decodeDocument<StartWidgetSize>("\"banner\""), StartWidgetSize::banner);
    EXPECT_THROW(decodeDocument<StartWidgetSize>("\"huge\""), JsonError);
}

TEST(StartWidgetRecords, OptionsWriteOnlyWhatIsSet) {
    StartWidgetOptions options;
    EXPECT_EQ(encodeDocument(options), "{}");
    options.itemLimit = 5;
    EXPECT_EQ(encodeDocument(options), R"({"itemLimit":5})");
    // An explicit null reads as unset and an unknown key is skipped, so the result equals a record
    // holding just itemLimit 5. A string where a list belongs still throws.
    auto read = decodeDocument<StartWidgetOptions>(R"({"itemLimit":5,"clock24Hour":null,"other":1})");
    EXPECT_EQ(read, options);
    EXPECT_THROW(decodeDocument<StartWidgetOptions>(R"({"timeZones":"Europe/Paris"})"), JsonError);
}

TEST(StartWidgetRecords, PositionsAndChecklistItemsNeedEveryMember) {
    EXPECT_EQ(decodeDocument<StartWidgetPosition>(R"({"column":3,"row":128,"priority":1000001})"),
              (StartWidgetPosition{3, 128, 1000001}));
    EXPECT_THROW(decodeDocument<StartWidgetPosition>(R"({"column":3,"priority":0})"), JsonError);
    // The text and the flag are present, but the item's id is not, and no default is filled in for
    // it.
    EXPECT_THROW(decodeDocument<StartChecklistItem>(R"({"text":"milk","complete":false})"), JsonError);
    StartChecklistItem item;
    item.text = "milk";
    EXPECT_EQ(decodeDocument<StartChecklistItem>(encodeDocument(item)), item);
}
