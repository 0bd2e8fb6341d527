/*
 * Checks the extension strip's pure functions: which extensions show and in what order, how many
 * fit the row and the overflow grid, how a drag reorders them, and how the animations are timed. A
 * drag passes through three of them: reordered turns the ids into a preview order,
 * visibleExtensions shows that preview, and committed writes it back over the full list. Nothing
 * is drawn and no state is shared, so each test builds its own list.
 */
#include <gtest/gtest.h>

#include "core/sidebar/ExtensionStrip.h"

namespace mirl {
namespace {

// Ids are left as default construction makes them; the tests look records up by id, so they rely
// on these being distinct.
std::vector<InstalledExtension> extensions(std::initializer_list<std::pair<const char*, bool>> entries) {
    std::vector<InstalledExtension> list;
    for (const auto& [name, enabled] : entries) {
        InstalledExtension extension;
        extension.name = name;
        extension.enabled = enabled;
        list.push_back(extension);
    }
    return list;
}

// Names are joined without a separator, which keeps the order readable only while they are single
// letters.
std::string names(const std::vector<InstalledExtension>& list) {
    std::string out;
    for (const auto& extension : list) out += extension.name;
    return out;
}

TEST(ExtensionStrip, ShowsTheEnabledExtensionsInThePreviewOrderFirst) {
    auto list = extensions({{"a", true}, {"b", false}, {"c", true}, {"d", true}});
    EXPECT_EQ(names(ExtensionStrip::visibleExtensions(list, {})), "acd");
    // The preview names some, one twice, a disabled one and an unknown id.
    EXPECT_EQ(
        names(ExtensionStrip::visibleExtensions(list, {list[3].id, list[1].id, list[3].id, Uuid::make()})),
        "dac");
}

TEST(ExtensionStrip, FillsItsRowAndTheOverflowGrid) {
    // Slot and column counts are rounded down but stay at least 1: at width 80, (80 − 64) / 32 =
    // 0.5 still gives one button.
    struct Case {
        std::size_t visible;
        double width;
        double progress;
        std::size_t row, overflow, columns, rows;
        bool spacer;
        double height;
    };
    // 224 points: (224 − 64) / 32 = 5 slots, (224 − 38) / 34 = 5 cells.
    const Case cases[] = {
        {0, 224, 0, 0, 0, 5, 0, false, 36},
        {3, 224, 0, 3, 0, 5, 0, true, 36},
        {5, 224, 0, 5, 0, 5, 0, false, 36},
        {6, 224, 0, 5, 1, 5, 1, false, 54},
        {6, 224, 1, 5, 1, 5, 1, false, 54 + 40},
        {6, 224, 0.5, 5, 1, 5, 1, false, 54 + 20},
        {40, 224, 1, 5, 35, 5, 4, false, 54 + 4 * 32 + 8},
        // Too narrow for one slot: still one button, no spacer.
        {3, 80, 0, 1, 2, 1, 2, false, 54},
        {1, 60, 0, 1, 0, 1, 0, false, 36},
    };
    for (const auto& c : cases) {
        auto layout = ExtensionStrip::layout(c.visible, c.width, c.progress);
        EXPECT_EQ(layout.rowCount, c.row) << c.visible << " at " << c.width;
        EXPECT_EQ(layout.overflowCount, c.overflow) << c.visible << " at " << c.width;
        EXPECT_EQ(layout.gridColumns, c.columns) << c.visible << " at " << c.width;
        // Grid rows round up and stop at 4: 35 overflowing extensions in 5 columns would need 7.
        EXPECT_EQ(layout.gridRows, c.rows) << c.visible << " at " << c.width;
        // The spacer needs at least one button and a free slot, so it is absent at 0 and at 5 of
        // 5.
        EXPECT_EQ(layout.spacer, c.spacer) << c.visible << " at " << c.width;
        // An overflow raises the base height from 36 to 54. Progress then scales the open grid, 32
        // a row plus 8: one row at 0.5 adds 40 / 2 = 20.
        EXPECT_DOUBLE_EQ(layout.height, c.height) << c.visible << " at " << c.width;
    }
}

// The empty list is told apart from a list with everything disabled; one enabled extension is
// enough for no message.
TEST(ExtensionStrip, SaysWhyItShowsNone) {
    EXPECT_EQ(ExtensionStrip::placeholder({}), "no installed extensions");
    EXPECT_EQ(ExtensionStrip::placeholder(extensions({{"a", false}})), "no enabled extensions");
    EXPECT_EQ(ExtensionStrip::placeholder(extensions({{"a", false}, {"b", true}})), std::nullopt);
}

TEST(ExtensionStrip, ADragMovesPastItsTargetAndTheDropKeepsTheDisabledLast) {
    auto list = extensions({{"a", true}, {"b", true}, {"x", false}, {"c", true}, {"d", true}});
    // The disabled x is not in the dragged order, so committed has to place it itself.
    std::vector<Uuid> order{list[0].id, list[1].id, list[3].id, list[4].id};
    auto named = [&](const std::vector<Uuid>& ids) {
        std::string out;
        for (const auto& id : ids)
            for (const auto& e : list)
                if (e.id == id) out += e.name;
        return out;
    };
    // Down: just after the target; up: just before it; itself or a stranger: unchanged.
    EXPECT_EQ(named(ExtensionStrip::reordered(order, list[0].id, list[3].id)), "bcad");
    EXPECT_EQ(named(ExtensionStrip::reordered(order, list[4].id, list[1].id)), "adbc");
    EXPECT_EQ(named(ExtensionStrip::reordered(order, list[1].id, list[1].id)), "abcd");
    EXPECT_EQ(named(ExtensionStrip::reordered(order, Uuid::make(), list[1].id)), "abcd");

    // The preview is b, c, d, a. Committing it moves x from the middle of the list to its end.
    auto preview = ExtensionStrip::reordered(order, list[0].id, list[4].id);
    EXPECT_EQ(names(ExtensionStrip::committed(list, preview)), "bcdax");
    // Enabled ones the preview lacks follow, in their order.
    EXPECT_EQ(names(ExtensionStrip::committed(list, {list[3].id})), "cabdx");
    EXPECT_EQ(ExtensionStrip::dragPayload(list[0].id), "mirl-extension:" + list[0].id.toString());
}

TEST(ExtensionStrip, AnimatesWithItsCurves) {
    EXPECT_DOUBLE_EQ(ExtensionStrip::revealCurve(0), 0);
    // Consistent with a cubic ease-out: 1 − 0.5³ = 0.875. Progress past the end is held at 1.
    EXPECT_DOUBLE_EQ(ExtensionStrip::revealCurve(0.5), 0.875);
    EXPECT_DOUBLE_EQ(ExtensionStrip::revealCurve(2), 1);
    EXPECT_DOUBLE_EQ(ExtensionStrip::overflowCurve(0.5), 0.5);
    // Matches 3t² − 2t³: 0.1875 − 0.03125 = 0.15625.
    EXPECT_DOUBLE_EQ(ExtensionStrip::overflowCurve(0.25), 0.15625);
    EXPECT_DOUBLE_EQ(ExtensionStrip::overflowDuration(0, 1), 0.24);
    // Only 0.1 of the way is left, but the duration does not shrink below 0.4 of the full 0.24, so
    // a short remainder does not jump.
    EXPECT_DOUBLE_EQ(ExtensionStrip::overflowDuration(0.9, 1), 0.4 * 0.24);
}

}  // namespace
}  // namespace mirl
