#include <gtest/gtest.h>

#include "core/base/ProgramFolders.h"

namespace mirl {
namespace {

const ProgramLayouts programFoldersLayouts{
    "/home/dev/mirl/build",
    {"/home/dev/mirl/build/modules", "/home/dev/mirl/build/web-process-extensions",
     "/home/dev/mirl/build/content-rules", true},
    {"../lib/mirl/modules", "../lib/mirl/web-process-extensions", "../share/mirl/content-rules", false},
};

TEST(ProgramFolders, AnInstalledCopyFindsItsPartsBesideItsExecutable) {
    struct Case {
        const char* executable;
        ProgramFolders expected;
    };
    const ProgramFolders built = programFoldersLayouts.built;
    const Case cases[] = {
        // The build tree's own programs, tests and benches, however deep.
        {"/home/dev/mirl/build/mirl", built},
        {"/home/dev/mirl/build/tests/gui_app_tests", built},
        // Any prefix, and a copy moved after its install.
        {"/usr/bin/mirl",
         {"/usr/lib/mirl/modules", "/usr/lib/mirl/web-process-extensions", "/usr/share/mirl/content-rules"}},
        {"/usr/local/bin/mirl",
         {"/usr/local/lib/mirl/modules", "/usr/local/lib/mirl/web-process-extensions",
          "/usr/local/share/mirl/content-rules"}},
        {"/home/ana/.local/opt/mirl/bin/mirl",
         {"/home/ana/.local/opt/mirl/lib/mirl/modules",
          "/home/ana/.local/opt/mirl/lib/mirl/web-process-extensions",
          "/home/ana/.local/opt/mirl/share/mirl/content-rules"}},
        {"/tmp/moved/bin/mirl-vardel",
         {"/tmp/moved/lib/mirl/modules", "/tmp/moved/lib/mirl/web-process-extensions",
          "/tmp/moved/share/mirl/content-rules"}},
        // Beside the build tree is not in it: no build-tree part is ever used there.
        {"/home/dev/mirl/build-release/bin/mirl",
         {"/home/dev/mirl/build-release/lib/mirl/modules",
          "/home/dev/mirl/build-release/lib/mirl/web-process-extensions",
          "/home/dev/mirl/build-release/share/mirl/content-rules"}},
        {"/home/dev/mirl/bin/mirl",
         {"/home/dev/mirl/lib/mirl/modules", "/home/dev/mirl/lib/mirl/web-process-extensions",
          "/home/dev/mirl/share/mirl/content-rules"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(programFoldersFor(c.executable, programFoldersLayouts), c.expected) << c.executable;
}

TEST(ProgramFolders, AMultiarchLibraryFolderIsFollowedToo) {
    ProgramLayouts layouts = programFoldersLayouts;
    layouts.installed.modules = "../lib/x86_64-linux-gnu/mirl/modules";
    EXPECT_EQ(programFoldersFor("/usr/bin/mirl", layouts).modules, "/usr/lib/x86_64-linux-gnu/mirl/modules");
}

TEST(ProgramFolders, TheBuildKnowsItsTwoLayouts) {
    const auto& layouts = builtProgramLayouts();
    EXPECT_TRUE(layouts.buildTree.is_absolute());
    EXPECT_TRUE(layouts.installed.modules.is_relative());
    EXPECT_EQ(layouts.installed.modules.filename(), "modules");
    EXPECT_EQ(*layouts.installed.modules.begin(), "..");
    EXPECT_EQ(layouts.installed.webProcessExtensions.filename(), "web-process-extensions");
    EXPECT_EQ(layouts.installed.contentRules, "../share/mirl/content-rules");
    // This test runs from the build tree.
    EXPECT_TRUE(runsFromBuildTree());
    EXPECT_EQ(runningProgramFolders(), layouts.built);
}

TEST(ProgramFolders, OnlyFoldersOutsideUsrAreAddedToTheWebSandbox) {
    struct Case {
        const char* folder;
        bool needed;
    };
    const Case cases[] = {
        {"/usr/lib/x86_64-linux-gnu/mirl/web-process-extensions", false},
        {"/usr/local/lib/mirl/web-process-extensions", false},
        {"/usr/bin/../lib/mirl/web-process-extensions", false},
        {"/usr", false},
        {"/usrx/lib/mirl", true},
        {"/opt/mirl/lib/mirl/web-process-extensions", true},
        {"/tmp/mirl/lib/mirl/web-process-extensions", true},
        {"/home/ana/mirl/build/web-process-extensions", true},
        {"/usr/../home/ana/lib/mirl", true},
    };
    for (const auto& c : cases) EXPECT_EQ(needsWebSandboxPath(c.folder), c.needed) << c.folder;
}

}  // namespace
}  // namespace mirl
