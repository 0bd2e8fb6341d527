/*
 * Runs alarms calls through the API table against a real alarm store, then takes away first the
 * permission and then the store to see the calls refused.
 */
#include <gtest/gtest.h>

#include "ApiCalls.h"
#include "core/extensions/ExtensionAlarms.h"
#include "core/extensions/api/AlarmsApi.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

using namespace test;

TEST(AlarmsApi, CallsReachTheExtensionsAlarmsWithThePermission) {
    ManualClock clock;
    ManualMainQueue queue(clock);
    // The alarms are built on the clock and the queue, so those are declared first and outlive
    // them. The test never advances the clock; it looks only at which alarms are kept.
    ExtensionAlarms alarms(std::nullopt, clock, queue, [](const JsonValue&) {});
    bool given = true;
    ApiCalls calls(makeAlarmsApi([&](const Uuid&) { return given ? &alarms : nullptr; }));
    calls.record.permissions = {"alarms"};
    EXPECT_EQ(calls.call("alarms.create", R"(["a", {"periodInMinutes": 1}])"), "null");
    EXPECT_EQ(alarms.alarms().size(), 1u);
    // An empty object names no time, so the call fails with the text the extension will read.
    EXPECT_EQ(calls.call("alarms.create", R"(["b", {}])"),
              "error: Must set at least one of when, delayInMinutes, or periodInMinutes.");
    EXPECT_EQ(calls.call("alarms.clearAll", "[]"), "true");
    EXPECT_TRUE(alarms.alarms().empty());
    // Content scripts have no alarms; an extension without the permission neither.
    EXPECT_EQ(calls.fromContentScript("alarms.getAll", "[]"),
              "error: unsupported extension API: alarms.getAll");
    calls.record.permissions = {};
    EXPECT_EQ(calls.call("alarms.getAll", "[]"), "error: The extension has no “alarms” permission.");
    calls.record.permissions = {"alarms"};
    // The permission is back in the record, but the getter now gives null. That is answered with
    // the same error as a missing permission.
    given = false;
    EXPECT_EQ(calls.call("alarms.getAll", "[]"), "error: The extension has no “alarms” permission.");
}

}  // namespace
}  // namespace mirl
