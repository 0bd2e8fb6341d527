#include <gtest/gtest.h>

#include "core/extensions/ExtensionNavigation.h"

namespace mirl {
namespace {

TEST(ExtensionNavigation, EachEventHasItsNameAndDetails) {
    struct Case {
        NavigationEvent event;
        const char* name;
        const char* details;
    };
    const Case cases[] = {
        {NavigationEvent::beforeNavigate, "webNavigation.onBeforeNavigate",
         R"({"tabId":3,"url":"http://a.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"prerender","parentDocumentId":null})"},
        {NavigationEvent::committed, "webNavigation.onCommitted",
         R"({"tabId":3,"url":"http://a.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"active","transitionType":"link",)"
         R"("transitionQualifiers":[]})"},
        {NavigationEvent::domContentLoaded, "webNavigation.onDOMContentLoaded",
         R"({"tabId":3,"url":"http://a.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"active"})"},
        {NavigationEvent::completed, "webNavigation.onCompleted",
         R"({"tabId":3,"url":"http://a.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"active"})"},
        {NavigationEvent::errorOccurred, "webNavigation.onErrorOccurred",
         R"({"tabId":3,"url":"http://a.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"active","error":"net::ERR_ABORTED"})"},
    };
    for (const auto& c : cases) {
        NavigationEventFacts facts{c.event, 3, "http://a.example/", 1.5};
        if (c.event == NavigationEvent::errorOccurred) facts.error = "net::ERR_ABORTED";
        EXPECT_EQ(navigationEventName(c.event), c.name);
        EXPECT_EQ(navigationEventDetails(facts), parseJson(c.details)) << c.name;
    }
}

TEST(ExtensionNavigation, FailedLoadsGetTheNetworkErrorNames) {
    struct Case {
        bool cancelled;
        const char* message;
        const char* error;
    };
    const Case cases[] = {
        {true, "Connection refused", "net::ERR_ABORTED"},
        {false, "Could not connect to 127.0.0.1: Connection refused", "net::ERR_CONNECTION_REFUSED"},
        {false, "Error resolving “nowhere.example”: Name or service not known", "net::ERR_NAME_NOT_RESOLVED"},
        {false, "Socket I/O timed out", "net::ERR_TIMED_OUT"},
        {false, "Unacceptable TLS certificate", "net::ERR_CERT_INVALID"},
        {false, "", "net::ERR_FAILED"},
        {false, "Something else", "net::ERR_FAILED"},
    };
    for (const auto& c : cases) EXPECT_EQ(navigationErrorText(c.cancelled, c.message), c.error) << c.message;
}

TEST(ExtensionNavigation, TheTopFrameWithAndWithoutIds) {
    EXPECT_EQ(navigationFrame("http://a.example/", false),
              parseJson(R"({"errorOccurred":false,"url":"http://a.example/","parentFrameId":-1,)"
                        R"("frameType":"outermost_frame","documentLifecycle":"active"})"));
    auto all = navigationFrame("http://a.example/", true);
    EXPECT_EQ(all["frameId"], JsonValue(std::int64_t{0}));
    EXPECT_EQ(all["processId"], JsonValue(std::int64_t{-1}));
}

}  // namespace
}  // namespace mirl
