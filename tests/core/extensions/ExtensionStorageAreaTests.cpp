#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ExtensionTestFiles.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionStorageArea.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

JsonValue json(const char* text) { return parseJson(text); }

std::string failure(ExtensionStorageArea& area, const char* operation, const char* argument) {
    return failureText([&] { area.perform(operation, json(argument)); });
}

TEST(ExtensionStorageArea, GetsWhatItsArgumentNames) {
    ExtensionStorageArea area("local", storageQuota("local", false), std::nullopt);
    area.perform("set", json(R"({"a": 1, "b": {"c": [true]}, "d": "x"})"));
    struct Case {
        const char* argument;
        const char* expected;
    };
    const Case cases[] = {
        {"null", R"({"a":1,"b":{"c":[true]},"d":"x"})"},
        {R"("b")", R"({"b":{"c":[true]}})"},
        {R"("missing")", "{}"},
        {R"(["d", "a", "missing"])", R"({"d":"x","a":1})"},
        {"[]", "{}"},
        {R"({"a": 5, "z": "fallback"})", R"({"a":1,"z":"fallback"})"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(writeJson(area.perform("get", json(c.argument)).result), c.expected);
    EXPECT_EQ(writeJson(area.perform("getKeys", JsonValue()).result), R"(["a","b","d"])");
    EXPECT_EQ(area.perform("getBytesInUse", json(R"("a")")).result.asInteger(), 2);
    EXPECT_EQ(area.perform("getBytesInUse", JsonValue()).result.asInteger(), 2 + 13 + 4);
    for (const char* argument : {"5", "[1]", "true"})
        EXPECT_EQ(failure(area, "get", argument), "Wrong arguments for storage.local.get.") << argument;
    EXPECT_EQ(failure(area, "set", R"(["a"])"), "Wrong arguments for storage.local.set.");
    EXPECT_EQ(failure(area, "remove", "null"), "Wrong arguments for storage.local.remove.");
}

TEST(ExtensionStorageArea, ReportsOnlyRealChanges) {
    ExtensionStorageArea area("local", storageQuota("local", false), std::nullopt);
    EXPECT_EQ(writeJson(area.perform("set", json(R"({"a": 1, "b": 2})")).changes),
              R"({"a":{"newValue":1},"b":{"newValue":2}})");
    // An equal value changes nothing; a new one carries the old.
    EXPECT_EQ(writeJson(area.perform("set", json(R"({"a": 1.0, "b": 3})")).changes),
              R"({"b":{"oldValue":2,"newValue":3}})");
    EXPECT_EQ(writeJson(area.perform("remove", json(R"(["a", "missing"])")).changes),
              R"({"a":{"oldValue":1}})");
    EXPECT_EQ(writeJson(area.perform("clear", JsonValue()).changes), R"({"b":{"oldValue":3}})");
    EXPECT_EQ(area.perform("clear", JsonValue()).changes.size(), 0u);
}

TEST(ExtensionStorageArea, RefusesWritesBeyondItsQuotaAndKeepsItsItems) {
    struct Case {
        const char* area;
        bool unlimited;
        std::size_t itemBytes;
        std::size_t items;
        const char* expected;
    };
    const Case cases[] = {
        {"sync", false, 8'193, 1, "QUOTA_BYTES_PER_ITEM quota exceeded"},
        {"sync", false, 10, 513, "MAX_ITEMS quota exceeded"},
        {"sync", false, 8'000, 13, "QUOTA_BYTES quota exceeded"},
        {"local", false, 1'100'000, 10, "QUOTA_BYTES quota exceeded"},
        {"session", false, 1'100'000, 10, "QUOTA_BYTES quota exceeded"},
        {"local", true, 1'100'000, 10, "(no error)"},
        {"sync", false, 8'000, 12, "(no error)"},
    };
    for (const auto& c : cases) {
        ExtensionStorageArea area(c.area, storageQuota(c.area, c.unlimited), std::nullopt);
        area.perform("set", json(R"({"kept": true})"));
        JsonValue items = JsonValue::object();
        // Each item's key and quoted text add up to `itemBytes`.
        for (std::size_t i = 0; i < c.items; ++i) {
            std::string key = "k" + std::to_string(i);
            items[key] = std::string(c.itemBytes - key.size() - 2, 'x');
        }
        std::string error = failureText([&] { area.perform("set", items); });
        EXPECT_EQ(error, c.expected) << c.area << " " << c.items;
        if (error != "(no error)") {
            EXPECT_EQ(writeJson(area.items()), R"({"kept":true})") << c.area;
        }
    }
}

TEST(ExtensionStorageArea, KeepsItsItemsInAPrivateFile) {
    TempDir root;
    auto file = root / "storage-local.json";
    {
        ExtensionStorageArea area("local", storageQuota("local", false), file);
        area.perform("set", json(R"({"a": "é"})"));
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    ExtensionStorageArea again("local", storageQuota("local", false), file);
    EXPECT_EQ(writeJson(again.items()), R"({"a":"é"})");
}

TEST(ExtensionStorageArea, SetsAsideAFileItCannotReadAndStartsEmpty) {
    TempDir root;
    auto file = root / "storage-local.json";
    writeTestFile(file, "[1, 2");
    ExtensionStorageArea area("local", storageQuota("local", false), file);
    EXPECT_EQ(area.items().size(), 0u);
    std::size_t aside = 0;
    for (const auto& entry : fs::directory_iterator(root.path()))
        if (entry.path().filename().string().starts_with("storage-local-unreadable-")) {
            ++aside;
            EXPECT_EQ(fileContents(entry.path()), "[1, 2");
        }
    EXPECT_EQ(aside, 1u);
}

TEST(ExtensionStorageArea, AFailedWriteKeepsTheItemsAndSaysWhy) {
    TempDir root;
    auto file = root / "gone" / "storage-local.json";
    ExtensionStorageArea area("local", storageQuota("local", false), file);
    EXPECT_NE(failure(area, "set", R"({"a": 1})"), "(no error)");
    EXPECT_EQ(area.items().size(), 0u);
}

TEST(ExtensionStorageAreas, ContentScriptsReachTheSessionOnlyOnceItIsOpened) {
    ExtensionStorageAreas areas(std::nullopt, false);
    areas.perform("storage.session.set", json(R"({"a": 1})"), false);
    auto refused = [&] {
        return failureText([&] { areas.perform("storage.session.get", JsonValue(), true); });
    };
    EXPECT_EQ(refused(), "Access to storage is not allowed from this context.");
    EXPECT_THROW(areas.perform("storage.session.setAccessLevel",
                               json(R"({"accessLevel": "TRUSTED_AND_UNTRUSTED_CONTEXTS"})"), true),
                 ExtensionCallError);
    areas.perform("storage.session.setAccessLevel",
                  json(R"({"accessLevel": "TRUSTED_AND_UNTRUSTED_CONTEXTS"})"), false);
    EXPECT_EQ(refused(), "(no error)");
    auto local = areas.perform("storage.local.get", JsonValue(), true);
    EXPECT_EQ(local.area, "local");
    EXPECT_EQ(writeJson(local.result), "{}");
}

TEST(ExtensionCalls, StorageCallsTakeOneArgument) {
    EXPECT_EQ(decodeExtensionCall(R"({"api": "storage.sync.get", "args": [null]})").api, "storage.sync.get");
    EXPECT_THROW(decodeExtensionCall(R"({"api": "storage.sync.get", "args": []})"), ExtensionCallError);
    EXPECT_THROW(decodeExtensionCall(R"({"api": "storage.sync.setAccessLevel", "args": [{}]})"),
                 ExtensionCallError);
    EXPECT_THROW(decodeExtensionCall(R"({"api": "storage.cloud.get", "args": [null]})"), ExtensionCallError);
}

}  // namespace
}  // namespace mirl
