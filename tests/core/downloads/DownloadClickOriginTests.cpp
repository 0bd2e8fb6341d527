/*
 * Pins the age limits of a click origin: for a click at 100 s, 108 s still counts, while 108.5 s
 * and 99 s do not.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadClickOrigin.h"

using namespace mirl;

TEST(DownloadClickOriginTest, ClickOriginsCountForEightSecondsAndNeverFromTheFuture) {
    using namespace std::chrono_literals;
    DownloadClickOrigin origin{10, 20, 100s};
    EXPECT_TRUE(isRecentClickOrigin(origin, 100s));
    EXPECT_TRUE(isRecentClickOrigin(origin, 108s));
    EXPECT_FALSE(isRecentClickOrigin(origin, 108500ms));
    EXPECT_FALSE(isRecentClickOrigin(origin, 99s));
}
