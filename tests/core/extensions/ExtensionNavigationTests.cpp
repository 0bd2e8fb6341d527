#include <gtest/gtest.h>

#include "core/extensions/ExtensionCalls.h"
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

// A frame in the page is told with its own id, its parent's and their documents; only a committed
// document has an id of its own. The main frame has no parent, whatever the facts say.
TEST(ExtensionNavigation, SubFramesAreToldWithTheirParents) {
    struct Case {
        const char* name;
        NavigationEvent event;
        std::int64_t frame;
        std::int64_t parent;
        const char* document;
        const char* parentDocument;
        const char* details;
    };
    const Case cases[] = {
        {"a frame in the main frame, starting", NavigationEvent::beforeNavigate, 12, 0, "D12", "D0",
         R"({"tabId":3,"url":"http://b.example/","frameId":12,"parentFrameId":0,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"sub_frame","documentLifecycle":"prerender","parentDocumentId":"D0"})"},
        {"a frame in the main frame, committed", NavigationEvent::committed, 12, 0, "D12", "D0",
         R"({"tabId":3,"url":"http://b.example/","frameId":12,"parentFrameId":0,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"sub_frame","documentLifecycle":"active","documentId":"D12","parentDocumentId":"D0",)"
         R"("transitionType":"link","transitionQualifiers":[]})"},
        {"a frame in a frame, read", NavigationEvent::domContentLoaded, 14, 12, "D14", "D12",
         R"({"tabId":3,"url":"http://b.example/","frameId":14,"parentFrameId":12,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"sub_frame","documentLifecycle":"active","documentId":"D14","parentDocumentId":"D12"})"},
        {"a frame whose parent went, loaded", NavigationEvent::completed, 14, -1, "D14", "",
         R"({"tabId":3,"url":"http://b.example/","frameId":14,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"sub_frame","documentLifecycle":"active","documentId":"D14"})"},
        {"the main frame with a document id", NavigationEvent::committed, 0, 5, "D0", "D5",
         R"({"tabId":3,"url":"http://b.example/","frameId":0,"parentFrameId":-1,"processId":-1,"timeStamp":1.5,)"
         R"("frameType":"outermost_frame","documentLifecycle":"active","documentId":"D0",)"
         R"("transitionType":"link","transitionQualifiers":[]})"},
    };
    for (const auto& c : cases) {
        NavigationEventFacts facts{c.event, 3, "http://b.example/", 1.5};
        facts.frameID = c.frame;
        facts.parentFrameID = c.parent;
        facts.documentID = c.document;
        facts.parentDocumentID = c.parentDocument;
        EXPECT_EQ(writeJson(navigationEventDetails(facts)), writeJson(parseJson(c.details))) << c.name;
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
        {false, "Connection terminated unexpectedly", "net::ERR_EMPTY_RESPONSE"},
        {false, "", "net::ERR_FAILED"},
        {false, "Something else", "net::ERR_FAILED"},
    };
    for (const auto& c : cases) EXPECT_EQ(navigationErrorText(c.cancelled, c.message), c.error) << c.message;
}

// getAllFrames lists the page's frames with their ids; getFrame finds one by its id, its document's
// or both, and describes it without the ids.
TEST(ExtensionNavigation, FrameQueriesDescribeThePagesFrames) {
    std::vector<InjectionFrame> frames = {
        {0, "http://a.example/", "http://a.example", "D0", 101, std::nullopt},
        {12, "http://a.example/inner", "http://a.example", "D12", 12, 0},
        {14, "http://b.example/inner", "http://b.example", "D14", 14, 12},
        {16, "about:blank", "http://a.example", "D16", 16, std::nullopt},
    };
    const std::string top = R"({"errorOccurred":false,"url":"http://a.example/","parentFrameId":-1,)"
                            R"("frameType":"outermost_frame","documentLifecycle":"active","documentId":"D0")";
    const std::string inner = R"({"errorOccurred":false,"url":"http://b.example/inner","parentFrameId":12,)"
                              R"("frameType":"sub_frame","documentLifecycle":"active","documentId":"D14",)"
                              R"("parentDocumentId":"D12")";
    struct Case {
        const char* name;
        const char* details;
        std::string answer;
    };
    const Case cases[] = {
        {"the main frame", R"({"tabId":1,"frameId":0})", top + "}"},
        {"a frame in a frame", R"({"tabId":1,"frameId":14})", inner + "}"},
        {"by its document", R"({"tabId":1,"documentId":"D14"})", inner + "}"},
        {"by both", R"({"tabId":1,"frameId":14,"documentId":"D14"})", inner + "}"},
        {"a frame whose parent went", R"({"tabId":1,"frameId":16})",
         R"({"errorOccurred":false,"url":"about:blank","parentFrameId":-1,"frameType":"sub_frame",)"
         R"("documentLifecycle":"active","documentId":"D16"})"},
        {"a frame the page doesn't show", R"({"tabId":1,"frameId":3})", "null"},
        {"a document the frame no longer shows", R"({"tabId":1,"frameId":14,"documentId":"D12"})", "null"},
        {"a document no frame shows", R"({"tabId":1,"documentId":"D99"})", "null"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(answerFrameQuery("webNavigation.getFrame", parseJson(c.details), frames),
                  parseJson(c.answer))
            << c.name;
    for (const char* details :
         {R"({"tabId":1})", R"({"tabId":1,"frameId":"0"})", R"({"tabId":1,"documentId":7})"})
        EXPECT_THROW(answerFrameQuery("webNavigation.getFrame", parseJson(details), frames),
                     ExtensionCallError)
            << details;

    auto all = answerFrameQuery("webNavigation.getAllFrames", parseJson(R"({"tabId":1})"), frames);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[0], parseJson(top + R"(,"frameId":0,"processId":-1})"));
    EXPECT_EQ(all[2], parseJson(inner + R"(,"frameId":14,"processId":-1})"));
    std::vector<std::int64_t> ids;
    for (const auto& frame : all.asArray()) ids.push_back(frame["frameId"].asInteger());
    EXPECT_EQ(ids, (std::vector<std::int64_t>{0, 12, 14, 16}));
}

}  // namespace
}  // namespace mirl
