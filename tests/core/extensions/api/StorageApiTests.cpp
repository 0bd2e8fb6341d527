/*
 * Sends storage calls to real storage areas in a temporary folder and records each change the API
 * announces. An announcement carries the extension, the change and whether content scripts hear it
 * too, which depends on the area. Access is checked along the way: the permission, the calling
 * context and whether the extension has areas at all.
 */
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "ApiCalls.h"
#include "core/extensions/ExtensionStorageArea.h"
#include "core/extensions/api/StorageApi.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;

struct Storage {
    Storage() { calls.record.permissions = {"storage"}; }

    // Declared before areas so that it is destroyed after them: the folder outlives the areas that
    // use it.
    TempDir root;
    // Held by pointer so that a test can drop the areas; the API's port then gets null.
    std::unique_ptr<ExtensionStorageAreas> areas =
        std::make_unique<ExtensionStorageAreas>(root.path(), false);
    // The extension, the event's arguments as JSON text, and whether content scripts are told.
    std::vector<std::tuple<Uuid, std::string, bool>> heard;
    ApiCalls calls{makeStorageApi({[this](const Uuid&) { return areas.get(); },
                                   [this](const Uuid& id, const JsonValue& arguments, bool contentScripts) {
                                       heard.emplace_back(id, writeJson(arguments), contentScripts);
                                   }})};
};

TEST(StorageApi, AChangeIsKeptAndHeardWhereItsAreaReaches) {
    Storage storage;
    EXPECT_EQ(storage.calls.call("storage.local.set", R"([{"a": 1}])"), "null");
    EXPECT_EQ(storage.calls.fromContentScript("storage.local.get", R"(["a"])"), R"({"a":1})");
    ASSERT_EQ(storage.heard.size(), 1u);
    EXPECT_EQ(std::get<0>(storage.heard[0]), storage.calls.record.id);
    // The key was not set before, so the change has a new value and no old one.
    EXPECT_EQ(std::get<1>(storage.heard[0]), R"([{"a":{"newValue":1}},"local"])");
    EXPECT_TRUE(std::get<2>(storage.heard[0]));
    // The session area is the extension's own pages' until they open it.
    EXPECT_EQ(storage.calls.call("storage.session.set", R"([{"b": 2}])"), "null");
    ASSERT_EQ(storage.heard.size(), 2u);
    EXPECT_FALSE(std::get<2>(storage.heard[1]));
    // Reading or setting the same again changes nothing, and nobody hears of it.
    EXPECT_EQ(storage.calls.call("storage.local.set", R"([{"a": 1}])"), "null");
    // The same value again still answers null, as a success, but the count stays at two.
    EXPECT_EQ(storage.heard.size(), 2u);
}

TEST(StorageApi, RefusesWithoutThePermissionOrTheAreasAndLeavesOtherCalls) {
    Storage storage;
    const std::string refused = "error: The extension has no “storage” permission.";
    storage.calls.record.permissions = {};
    EXPECT_EQ(storage.calls.call("storage.local.get", "[null]"), refused);
    // Given back so that the next refusal comes from the calling context and not from the
    // permission.
    storage.calls.record.permissions = {"storage"};
    EXPECT_EQ(storage.calls.fromContentScript("storage.session.setAccessLevel",
                                              R"([{"accessLevel": "TRUSTED_AND_UNTRUSTED_CONTEXTS"}])"),
              "error: Access to storage is not allowed from this context.");
    // With the permission held but no areas, the caller gets the same text as without the
    // permission.
    storage.areas.reset();
    EXPECT_EQ(storage.calls.call("storage.local.get", "[null]"), refused);
    // Left to others even with the areas gone, so the name is sorted out before access is checked.
    EXPECT_EQ(storage.calls.call("storage.onChanged", "[]"), "not taken");
}

}  // namespace
}  // namespace mirl
