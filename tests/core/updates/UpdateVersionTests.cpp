/*
 * Checks how version texts are ordered and how the system's own version is read. compareVersions
 * is tried first on pairs with a known order, then on every triple from a list of odd spellings,
 * to show that its answers fit together. The system version takes two steps, tested apart:
 * osReleaseVersionID picks the text out of os-release content, and systemVersionText gives it
 * three numbers.
 */
#include <gtest/gtest.h>

#include "core/updates/UpdateVersion.h"

using namespace mirl;

TEST(UpdateVersion, OrdersVersionsAsReleasesAreNumbered) {
    struct Case {
        const char* older;
        const char* newer;
    };
    // Parts compare as numbers, so 1.2 comes before 1.10 and b9 before b10. Letters mark a
    // pre-release, which comes before the plain version. The last pair is too big for a 64-bit
    // integer, so parts can't simply be converted to one.
    const Case cases[] = {
        {"1.0", "1.0.1"},   {"1.0b1", "1.0"},    {"1.2", "1.10"},
        {"1.0a1", "1.0b1"}, {"1.0b1", "1.0b2"},  {"1.0b9", "1.0b10"},
        {"1.0", "2"},       {"0.9.9", "0.10"},   {"1.0b1", "1.0.1"},
        {"1.0rc1", "1.0"},  {"2.0-beta", "2.0"}, {"1.99999999999999999999", "1.100000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compareVersions(c.older, c.newer) < 0) << c.older << " < " << c.newer;
        EXPECT_TRUE(compareVersions(c.newer, c.older) > 0) << c.newer << " > " << c.older;
    }
    // Absent parts count as zero and leading zeros don't matter, so 12 equals 12.0.0 and 1.01
    // equals 1.1.
    const Case equal[] = {{"1.0", "1.0"}, {"12", "12.0.0"}, {"1.01", "1.1"}, {"15.3", "15.3.0"}, {"", ""}};
    for (const auto& c : equal)
        EXPECT_TRUE(compareVersions(c.older, c.newer) == 0) << c.older << " = " << c.newer;
}

TEST(UpdateVersion, ZerosBeforeAPreReleaseMarkChangeNothing) {
    struct Case {
        const char* older;
        const char* newer;
    };
    const Case cases[] = {
        {"1.0a", "1"},    {"1.0a", "1.0"}, {"1.0.0b1", "1.0"},   {"1.0.0b1", "1.0.0"},
        {"1.0.0b1", "1"}, {"1a", "1.0.1"}, {"1.0.0a", "1.0.0b"}, {"1.0b", "1.0.0.1"},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(compareVersions(c.older, c.newer) < 0) << c.older << " < " << c.newer;
        EXPECT_TRUE(compareVersions(c.newer, c.older) > 0) << c.newer << " > " << c.older;
    }
    // The empty part between two dots counts as zero too.
    EXPECT_TRUE(compareVersions("1", "1..0") == 0);
}

// Short versions that mix numbers, zeros, letters and empty parts: every triple is consistent.
TEST(UpdateVersion, IsATotalOrder) {
    const char* versions[] = {"",       "0",   "1",     "1.0",  "1.0.0", "1..0",  "1.0a",   "1.0.0b1",
                              "1a",     "1.a", "1.1",   "1.01", "1b",    "1.0b",  "a",      "2",
                              "1.0-rc", "10",  "1.0.1", "1.",   ".1",    "1.0a1", "1.0a10", "0.a"};
    for (const char* a : versions)
        for (const char* b : versions) {
            auto ab = compareVersions(a, b);
            // Comparing 0 with an ordering turns it round, so swapping the arguments must give the
            // opposite answer. When a and b are the same text, this holds only if they compare
            // equal.
            EXPECT_TRUE(ab == (0 <=> compareVersions(b, a))) << a << " / " << b;
            for (const char* c : versions) {
                auto bc = compareVersions(b, c);
                auto ac = compareVersions(a, c);
                if (ab <= 0 && bc <= 0) {
                    EXPECT_TRUE(ac <= 0) << a << " <= " << b << " <= " << c;
                }
                // Equal spellings must be interchangeable: 1 and 1.0 have to give the same answer
                // against any third version.
                if (ab == 0) {
                    EXPECT_TRUE(ac == bc) << a << " = " << b << " against " << c;
                }
            }
        }
}

TEST(UpdateVersion, TheSystemVersionHasThreeNumbers) {
    struct Case {
        const char* versionID;
        const char* expected;
    };
    // Parts are read as numbers, so 04 becomes 4. A fourth part is dropped, and a part that is no
    // number becomes 0, as in 11.x.
    const Case cases[] = {
        {"12", "12.0.0"}, {"22.04", "22.4.0"},  {"15.3", "15.3.0"}, {"1.2.3.4", "1.2.3"},
        {"", "0.0.0"},    {"rolling", "0.0.0"}, {"11.x", "11.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(systemVersionText(c.versionID), c.expected) << c.versionID;
}

TEST(UpdateVersion, ReadsVersionIDFromOsRelease) {
    // The VERSION line also starts with 12, but only the whole key VERSION_ID counts, and its
    // quotes are removed.
    EXPECT_EQ(osReleaseVersionID("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                 "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n"),
              "12");
    EXPECT_EQ(osReleaseVersionID("ID=ubuntu\nVERSION_ID=22.04\n"), "22.04");
    // Without the key the result is empty, which systemVersionText turns into 0.0.0.
    EXPECT_EQ(osReleaseVersionID("ID=arch\n"), "");
}
