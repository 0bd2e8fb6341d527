/*
 * Checks the rules for reordering profiles by dragging: where a drop lands, which neighbour one
 * step reaches, whether dragged text names a profile, and how big the drag image and insertion
 * line are. The functions get plain lists, IDs and numbers, so neither a window nor a runtime is
 * involved.
 */
#include <gtest/gtest.h>

#include "core/profiles/ProfileReorder.h"

namespace mirl {
namespace profile_reorder_tests {

namespace Reorder = ProfileReorder;

TEST(ProfileReorderTest, DropPositions) {
    const Uuid a = Uuid::make(), b = Uuid::make(), c = Uuid::make();
    const std::vector<Uuid> order{a, b, c};
    struct Case {
        const char* what;
        Uuid dragged, target;
        double y;
        std::optional<ProfileDropPosition> position;
    };
    // With a row height of 40 the split is at 20, and exactly 20 still counts as before. A drop
    // that would leave the order unchanged gives no position: A is already in front of B, so only
    // B's lower half moves it.
    const Case cases[] = {
        {"A over B's upper half: A stays", a, b, 5, std::nullopt},
        {"A over B's lower half", a, b, 30, ProfileDropPosition{b, true}},
        {"C over B's upper half", c, b, 5, ProfileDropPosition{b, false}},
        {"C over B's lower half: C stays", c, b, 30, std::nullopt},
        {"the middle counts as before", c, b, 20, ProfileDropPosition{b, false}},
        {"over itself", b, b, 5, std::nullopt},
        {"A over C's lower half", a, c, 39, ProfileDropPosition{c, true}},
        {"unknown target", a, Uuid::make(), 5, std::nullopt},
    };
    for (const auto& k : cases) EXPECT_EQ(Reorder::dropPosition(order, k.dragged, k.target, k.y, 40), k.position) << k.what;
}

TEST(ProfileReorderTest, NeighboursTextAndSizes) {
    const Uuid a = Uuid::make(), b = Uuid::make();
    const std::vector<Uuid> order{a, b};
    EXPECT_EQ(Reorder::neighborID(order, a, -1), std::nullopt);
    EXPECT_EQ(Reorder::neighborID(order, a, 1), b);
    EXPECT_EQ(Reorder::neighborID(order, b, 1), std::nullopt);
    EXPECT_EQ(Reorder::neighborID(order, Uuid::make(), 1), std::nullopt);
    const auto text = a.toString();
    EXPECT_TRUE(Reorder::carriesProfile(text, a));
    // The text must match exactly: another letter case or a trailing newline is refused.
    std::string lower = text;
    for (auto& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_FALSE(Reorder::carriesProfile(lower, a));
    EXPECT_FALSE(Reorder::carriesProfile(text + "\n", a));
    EXPECT_FALSE(Reorder::carriesProfile(text, b));
    // Width is held to 160 to 300 and height to 36 to 64.
    EXPECT_EQ(Reorder::dragImageSize({400, 20}), (Reorder::Size{300, 36}));
    EXPECT_EQ(Reorder::dragImageSize({100, 100}), (Reorder::Size{160, 64}));
    EXPECT_EQ(Reorder::dragImageSize({220, 40}), (Reorder::Size{220, 40}));
    // The line starts 24 in and runs to the right edge, 220 - 24 = 196. After the row it sits at
    // 40 - 2 = 38, inside the row.
    EXPECT_EQ(Reorder::insertionLine({220, 40}, false), (Reorder::Line{24, 0, 196, 2}));
    EXPECT_EQ(Reorder::insertionLine({220, 40}, true), (Reorder::Line{24, 38, 196, 2}));
    EXPECT_EQ(Reorder::insertionLine({10, 40}, true).width, 0);
}

}  // namespace profile_reorder_tests
}  // namespace mirl
