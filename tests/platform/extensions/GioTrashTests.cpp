#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/GioTrash.h"

namespace mirl {
namespace {

namespace fs = std::filesystem;

TEST(GioTrash, MovesAFolderIntoTheUsersTrash) {
    const char* data = std::getenv("XDG_DATA_HOME");
    ASSERT_TRUE(data) << "runs in the test session";
    fs::path folder = fs::path(data) / "mirl/Extensions/P/3F2504E0-4F89-41D3-9A0C-0305E82C3301";
    fs::create_directories(folder / "original");
    std::ofstream(folder / "original/manifest.json") << "{}";
    GioTrash().trash(folder);
    EXPECT_FALSE(fs::exists(folder));
    auto trashed = fs::path(data) / "Trash/files" / folder.filename();
    EXPECT_TRUE(fs::exists(trashed / "original/manifest.json"));
    EXPECT_TRUE(fs::exists(fs::path(data) / "Trash/info" / (folder.filename().string() + ".trashinfo")));

    try {
        GioTrash().trash(folder);
        ADD_FAILURE() << "trashed a missing folder";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()), "");
    }
}

}  // namespace
}  // namespace mirl
