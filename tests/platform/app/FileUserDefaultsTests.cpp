#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "core/base/AtomicFile.h"
#include "platform/FileUserDefaults.h"
#include "support/TempDir.h"

using namespace mirl;

TEST(FileUserDefaults, KeepsTypedValuesAcrossRuns) {
    test::TempDir dir;
    auto file = dir / "mirl" / "defaults.json";
    {
        FileUserDefaults defaults(file);
        EXPECT_FALSE(defaults.loadError());
        defaults.setString("mirl.appearance", "dark");
        defaults.setBool("mirl.menuSearch", true);
        defaults.setInteger("mirl.count", 42);
        defaults.setDouble("mirl.scale", 1.5);
        defaults.setStringArray("mirl.blocker.domains", {"a.example", "b.example"});
        defaults.setData("mirl.blob", Bytes{std::string("\0\1", 2)});
        defaults.setString("mirl.gone", "x");
        defaults.remove("mirl.gone");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    FileUserDefaults defaults(file);
    EXPECT_EQ(defaults.string("mirl.appearance"), "dark");
    EXPECT_EQ(defaults.boolValue("mirl.menuSearch"), true);
    EXPECT_EQ(defaults.integer("mirl.count"), 42);
    EXPECT_EQ(defaults.doubleValue("mirl.scale"), 1.5);
    EXPECT_EQ(defaults.stringArray("mirl.blocker.domains"), (std::vector<std::string>{"a.example", "b.example"}));
    EXPECT_EQ(defaults.data("mirl.blob"), Bytes{std::string("\0\1", 2)});
    EXPECT_FALSE(defaults.value("mirl.gone"));
    // A read of another type is none, not a conversion.
    EXPECT_FALSE(defaults.boolValue("mirl.appearance"));
    EXPECT_FALSE(defaults.integer("mirl.scale"));
}

TEST(FileUserDefaults, ACorruptFileIsSetAsideAndReported) {
    test::TempDir dir;
    auto file = dir / "defaults.json";
    for (const char* broken : {"{\"mirl.appearance\":", "[1,2]", "\xFF\xFE"}) {
        writeFileAtomically(file, broken, 0600);
        FileUserDefaults defaults(file);
        ASSERT_TRUE(defaults.loadError()) << broken;
        EXPECT_NE(defaults.loadError()->find("defaults-unreadable-"), std::string::npos);
        EXPECT_FALSE(defaults.value("mirl.appearance"));
        // The damaged file is still there, beside its copy, until the next change.
        EXPECT_EQ(readFile(file), broken);
        defaults.setString("mirl.appearance", "light");
        EXPECT_EQ(FileUserDefaults(file).string("mirl.appearance"), "light");
        std::filesystem::remove(file);
    }
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        if (entry.path().filename().string().rfind("defaults-unreadable-", 0) == 0) ++copies;
    EXPECT_EQ(copies, 3);
}

TEST(FileUserDefaults, ANonFiniteNumberIsRefusedAndTheFileStaysWritable) {
    test::TempDir dir;
    FileUserDefaults defaults(dir / "defaults.json");
    EXPECT_THROW(defaults.setDouble("mirl.bad", std::nan("")), JsonError);
    EXPECT_FALSE(defaults.value("mirl.bad"));
    defaults.setString("mirl.ok", "yes");
    EXPECT_EQ(FileUserDefaults(dir / "defaults.json").string("mirl.ok"), "yes");
}

TEST(FileUserDefaults, AnnouncesChangedKeys) {
    test::TempDir dir;
    FileUserDefaults defaults(dir / "defaults.json");
    std::vector<std::string> changed;
    defaults.changed().connect([&](const std::string& key) { changed.push_back(key); });
    defaults.setBool("mirl.a", true);
    defaults.remove("mirl.a");
    defaults.remove("mirl.never-set");
    EXPECT_EQ(changed, (std::vector<std::string>{"mirl.a", "mirl.a"}));
}
