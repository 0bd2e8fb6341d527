/*
 * Runs contextMenus calls against an item store that the test owns and finally destroys, to see
 * calls work with it and be refused without it.
 */
#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/ExtensionMenus.h"
#include "core/extensions/api/MenusApi.h"

namespace mirl {
namespace {

using namespace test;

TEST(MenusApi, ItemsAreMadeOnlyWhereTheExtensionHasThem) {
    auto items = std::make_unique<ExtensionMenuItems>();
    // The getter reads the pointer at each call, so the reset below turns its answer into null.
    ApiCalls calls(makeMenusApi([&](const Uuid&) { return items.get(); }));
    EXPECT_EQ(calls.call("contextMenus.create", R"([{"id": "a", "title": "A"}])"), "null");
    ASSERT_EQ(items->items().size(), 1u);
    // No item has the id b, so the update fails; only the error prefix is pinned.
    EXPECT_EQ(calls.call("contextMenus.update", R"(["b", {"title": "B"}])").rfind("error: ", 0), 0u);
    EXPECT_EQ(calls.call("contextMenus.removeAll", "[]"), "null");
    EXPECT_TRUE(items->items().empty());
    EXPECT_EQ(calls.fromContentScript("contextMenus.removeAll", "[]"),
              "error: unsupported extension API: contextMenus.removeAll");
    // The record never lists a permission in this test: the missing store alone brings the
    // permission error.
    items.reset();
    EXPECT_EQ(calls.call("contextMenus.removeAll", "[]"),
              "error: The extension has no “contextMenus” permission.");
}

}  // namespace
}  // namespace mirl
