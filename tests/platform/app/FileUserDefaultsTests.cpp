#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "core/base/AtomicFile.h"
#include "platform/FileUserDefaults.h"
#include "support/TempDir.h"
#include "support/Unprivileged.h"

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

namespace {

std::vector<std::filesystem::path> copiesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> copies;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().rfind("defaults-unreadable-", 0) == 0) copies.push_back(entry.path());
    return copies;
}

}  // namespace

TEST(FileUserDefaults, ACorruptFileIsMovedAsideOnceAndReported) {
    for (const char* broken : {"{\"mirl.appearance\":", "[1,2]", "\xFF\xFE"}) {
        test::TempDir dir;
        auto file = dir / "defaults.json";
        writeFileAtomically(file, broken, 0600);
        {
            FileUserDefaults defaults(file);
            ASSERT_TRUE(defaults.loadError()) << broken;
            EXPECT_NE(defaults.loadError()->find("defaults-unreadable-"), std::string::npos);
            EXPECT_FALSE(defaults.value("mirl.appearance"));
        }
        // Later launches start clean and make no more copies.
        for (int launch = 0; launch < 2; ++launch) EXPECT_FALSE(FileUserDefaults(file).loadError()) << broken;
        auto copies = copiesIn(dir.path());
        ASSERT_EQ(copies.size(), 1u) << broken;
        EXPECT_EQ(readFile(copies[0]), broken);
        FileUserDefaults defaults(file);
        defaults.setString("mirl.appearance", "light");
        EXPECT_EQ(FileUserDefaults(file).string("mirl.appearance"), "light");
    }
}

TEST(FileUserDefaults, AFileThatCantBeReadIsMovedAsideAndOneThatCantBeMovedIsNeverWritten) {
    test::TempDir dir;
    auto folder = dir / "mirl";
    makeDirectory(folder, 0700);
    auto file = folder / "defaults.json";
    writeFileAtomically(file, R"({"mirl.appearance":"dark"})", 0600);
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);

    test::runUnprivileged(dir.path(), [&] {
        // A folder that can't be changed: the file stays where it is, untouched.
        ASSERT_EQ(::chmod(folder.c_str(), 0500), 0);
        {
            FileUserDefaults defaults(file);
            ASSERT_TRUE(defaults.loadError());
            EXPECT_NE(defaults.loadError()->find("left unchanged"), std::string::npos) << *defaults.loadError();
            EXPECT_NE(defaults.loadError()->find("Permission denied"), std::string::npos) << *defaults.loadError();
            defaults.setString("mirl.appearance", "light");
            EXPECT_EQ(defaults.string("mirl.appearance"), "light");  // kept for this run
        }
        ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
        struct stat info {};
        ASSERT_EQ(::stat(file.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0u);

        // A folder that can be changed: moved aside once, and the program goes on.
        {
            FileUserDefaults defaults(file);
            ASSERT_TRUE(defaults.loadError());
            EXPECT_NE(defaults.loadError()->find("A backup was retained: defaults-unreadable-"), std::string::npos);
        }
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_FALSE(FileUserDefaults(file).loadError());
        EXPECT_EQ(copiesIn(folder).size(), 1u);
    });
    auto copies = copiesIn(folder);
    ASSERT_EQ(copies.size(), 1u);
    ASSERT_EQ(::chmod(copies[0].c_str(), 0600), 0);
    EXPECT_EQ(readFile(copies[0]), R"({"mirl.appearance":"dark"})");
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

// A value nested tens of thousands deep once loaded and then crashed the first write of any
// setting. Now the file is refused and set aside like a broken one, and what is kept or set
// stays within the depth every JSON of the program keeps.
TEST(FileUserDefaults, NestingBeyondTheLimitIsRefused) {
    test::TempDir dir;
    auto file = dir / "defaults.json";
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    std::string deep = R"({"mirl.appearance":"dark","mirl.deep":)" + nested(50'000) + "}";
    writeFileAtomically(file, deep, 0600);
    {
        FileUserDefaults defaults(file);
        ASSERT_TRUE(defaults.loadError());
        EXPECT_NE(defaults.loadError()->find("defaults-unreadable-"), std::string::npos);
        EXPECT_NE(defaults.loadError()->find("“mirl.deep[0][0]"), std::string::npos) << *defaults.loadError();
        EXPECT_FALSE(defaults.value("mirl.appearance"));
        defaults.setString("mirl.appearance", "light");
    }
    EXPECT_EQ(FileUserDefaults(file).string("mirl.appearance"), "light");

    // As deep as the limit allows, counting the file's own object, reads and writes back.
    std::string deepest = R"({"mirl.deepest":)" + nested(jsonDepthLimit - 1) + "}";
    writeFileAtomically(file, deepest, 0600);
    FileUserDefaults defaults(file);
    EXPECT_FALSE(defaults.loadError());
    defaults.setBool("mirl.flag", true);
    EXPECT_EQ(readFile(file), R"({"mirl.deepest":)" + nested(jsonDepthLimit - 1) + R"(,"mirl.flag":true})");

    // A value that would nest too deeply in the file is refused before it is kept.
    JsonValue value = JsonValue::array();
    for (std::size_t i = 1; i < jsonDepthLimit; ++i) value = JsonValue::array({std::move(value)});
    EXPECT_THROW(defaults.set("mirl.tooDeep", value), JsonError);
    EXPECT_FALSE(defaults.value("mirl.tooDeep"));
    defaults.setBool("mirl.flag", false);
    EXPECT_FALSE(*FileUserDefaults(file).boolValue("mirl.flag"));
}
