#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/media/MediaTimeText.h"

namespace mirl {
namespace {

TEST(MediaTimeTextTest, PlaybackTimes) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0:00"},
        {-0.0, "0:00"},
        {0.999, "0:00"},
        {59.9, "0:59"},
        {65, "1:05"},
        {3599, "59:59"},
        {3600, "1:00:00"},
        {3723, "1:02:03"},
        {360000, "100:00:00"},
        {4611686018427387904.0, "--:--"},
        {4611686018427387904.0 - 1024, "1281023894007607:28:00"},
        {-1, "--:--"},
        {std::numeric_limits<double>::infinity(), "--:--"},
        {std::nan(""), "--:--"},
    };
    for (const auto& c : cases) EXPECT_EQ(mediaTimeText(c.seconds), c.text) << c.seconds;
}

TEST(MediaTimeTextTest, ArtworkIdentity) {
    const auto url = Url::parse("https://art.example/cover.png");
    EXPECT_NE((MediaArtworkIdentity{url, "one", "a"}), (MediaArtworkIdentity{url, "two", "a"}));
    EXPECT_EQ((MediaArtworkIdentity{std::nullopt, "one", "a"}),
              (MediaArtworkIdentity{std::nullopt, "one", "a"}));
    EXPECT_NE((MediaArtworkIdentity{url, "one", "a"}), (MediaArtworkIdentity{std::nullopt, "one", "a"}));
}

}  // namespace
}  // namespace mirl
