/*
 * Checks how listeners for web requests are added and dropped: each call is read and checked, then
 * handed to the port with the request it came from and the listener's number. The port's lambdas
 * keep what they get and check that the calling page came along. Refused calls must leave the kept
 * list as it was.
 */
#include <gtest/gtest.h>

#include <vector>

#include "ApiCalls.h"
#include "core/extensions/api/WebRequestApi.h"

namespace mirl {
namespace {

using namespace test;

TEST(WebRequestApi, ListenersAreKeptForTheCallingPageAndDroppedByNumber) {
    // Only its address matters: it stands for the calling page, and both port functions compare
    // against it.
    int page = 0;
    std::vector<RequestListener> kept;
    std::vector<std::int64_t> dropped;
    ApiCalls calls(makeWebRequestApi({[&](const ExtensionApiRequest& request, RequestListener listener) {
                                          EXPECT_EQ(request.page, &page);
                                          kept.push_back(std::move(listener));
                                      },
                                      [&](const ExtensionApiRequest& request, std::int64_t number) {
                                          EXPECT_EQ(request.page, &page);
                                          dropped.push_back(number);
                                      }}));
    calls.page = &page;
    calls.source.key = "key";
    calls.record.permissions = {"webRequest"};
    // In order: the event, the listener's number, the filter and the extra options, where
    // "blocking" asks to hold the request up.
    const std::string blocking = R"(["onBeforeRequest", 4, {"urls": ["<all_urls>"]}, ["blocking"]])";
    // Blocking needs its own permission.
    EXPECT_EQ(
        calls.call("webRequest.addListener", blocking),
        "error: You do not have permission to use blocking webRequest listeners. Be sure to declare the "
        "webRequestBlocking permission in your manifest.");
    EXPECT_TRUE(kept.empty());
    EXPECT_EQ(calls.call("webRequest.addListener", R"(["onCompleted", 2, {"urls": ["<all_urls>"]}, []])"),
              "null");
    calls.record.permissions = {"webRequest", "webRequestBlocking"};
    EXPECT_EQ(calls.call("webRequest.addListener", blocking), "null");
    // Two of three calls: the first blocking one was refused. Listeners arrive in the order they
    // were added, so number 2 comes before number 4.
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].number, 2);
    EXPECT_FALSE(kept[0].filter.blocking);
    EXPECT_EQ(kept[1].number, 4);
    EXPECT_TRUE(kept[1].filter.blocking);
    EXPECT_EQ(calls.call("webRequest.removeListener", R"(["onBeforeRequest", 4])"), "null");
    EXPECT_EQ(dropped, std::vector<std::int64_t>{4});
    // The number must be a JSON number; the text "4" isn't converted.
    EXPECT_EQ(calls.call("webRequest.removeListener", R"(["onBeforeRequest", "4"])"),
              "error: Wrong arguments for webRequest.removeListener.");
    EXPECT_EQ(calls.call("webRequest.handlerBehaviorChanged", "[]"), "null");
    EXPECT_EQ(calls.fromContentScript("webRequest.addListener", blocking),
              "error: unsupported extension API: webRequest.addListener");
    // With no permission at all, the blocking call names "webRequest" as missing, where the first
    // call above was told about webRequestBlocking.
    calls.record.permissions = {};
    EXPECT_EQ(calls.call("webRequest.addListener", blocking),
              "error: The extension has no “webRequest” permission.");
    // The content script's call and the one without permission have added no listener.
    EXPECT_EQ(kept.size(), 2u);
}

}  // namespace
}  // namespace mirl
