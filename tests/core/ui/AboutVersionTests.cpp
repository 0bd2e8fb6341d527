/*
 * Checks the version line shown to the user, including empty parts, and that the running app
 * reports a version and a build.
 */
#include <gtest/gtest.h>

#include "core/ui/AboutVersion.h"

using namespace mirl;

TEST(AboutVersion, TheVersionLineLeavesOutWhatIsMissing) {
    struct Case {
        const char* version;
        const char* build;
        const char* line;
    };
    // "1" and "1.9" get the extra word while "10.0" and "1a.0" do not, so a leading digit 1 is not
    // enough.
    const Case cases[] = {
        {"2.3.1", "457", "version 2.3.1 \u00B7 build 457"},
        {"1.9", "12", "version 1.9 \u00B7 morvane \u00B7 build 12"},
        {"1", "3", "version 1 \u00B7 morvane \u00B7 build 3"},
        {"10.0", "1", "version 10.0 \u00B7 build 1"},
        {"1a.0", "1", "version 1a.0 \u00B7 build 1"},
        {"", "7", "build 7"},
    };
    for (const auto& c : cases) EXPECT_EQ(aboutVersionText(c.version, c.build), c.line) << c.version;
    EXPECT_FALSE(appShortVersion().empty());
    EXPECT_FALSE(appBuildNumber().empty());
}
