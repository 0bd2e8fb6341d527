/*
 * Covers web request interception from the wire messages to the merged decision. Listener
 * arguments become filters, an Ask is matched against them and turned into event details, and an
 * extension's response becomes an Answer. BlockingGathering then joins the answers of several
 * extensions into one, or stops waiting at a deadline. Its tests drive time by hand through a
 * manual queue, so the deadline falls at a known call to advance(). Message readers give an empty
 * result on bad input, while the reader of listener arguments throws.
 */
#include <gtest/gtest.h>

#include "core/base/GLibHandle.h"
#include "core/base/JsonValue.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/WebRequestEvents.h"
#include "core/extensions/WebRequestMessages.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"

namespace mirl {
namespace {

using namespace webrequest;

TEST(WebRequestMessages, AsksAndAnswersReadBackAsWritten) {
    Ask ask;
    ask.id = 7;
    ask.requestID = 3;
    ask.pageID = 12;
    ask.event = "onBeforeSendHeaders";
    ask.url = "http://a.example/x.png";
    ask.method = "POST";
    ask.type = "image";
    ask.initiator = "http://b.example";
    // An empty header value must survive the trip as well as a filled one.
    ask.requestHeaders = {{"Accept", "image/*"}, {"X-Two", ""}};
    ask.wantsAnswer = true;
    ask.redirectURL = "http://c.example/";
    ask.statusCode = 302;
    // Too large for 32 bits, so a narrower field anywhere on the way would change it.
    ask.frameID = 51539607554;
    // Set to 0 because the default is -1, so a field lost in encoding would show.
    ask.parentFrameID = 0;
    auto read = readAsk(encodeAsk(ask));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->id, 7u);
    EXPECT_EQ(read->requestID, 3u);
    EXPECT_EQ(read->pageID, 12u);
    EXPECT_EQ(read->event, ask.event);
    EXPECT_EQ(read->url, ask.url);
    EXPECT_EQ(read->method, "POST");
    EXPECT_EQ(read->type, "image");
    EXPECT_EQ(read->initiator, ask.initiator);
    EXPECT_EQ(read->requestHeaders, ask.requestHeaders);
    EXPECT_TRUE(read->wantsAnswer);
    EXPECT_EQ(read->redirectURL, ask.redirectURL);
    EXPECT_EQ(read->statusCode, 302);
    EXPECT_EQ(read->frameID, 51539607554);
    EXPECT_EQ(read->parentFrameID, 0);
    // A request named no frame is the main frame's.
    auto plainAsk = readAsk(encodeAsk(Ask{}));
    ASSERT_TRUE(plainAsk);
    EXPECT_EQ(plainAsk->frameID, 0);
    EXPECT_EQ(plainAsk->parentFrameID, -1);

    Answer answer;
    answer.id = 9;
    answer.redirectURL = "data:,x";
    // Answer headers are optional. The plain answer further down leaves them unset and must come
    // back unset, since an empty list is a decision of its own.
    answer.requestHeaders = Headers{{"X-Added", "1"}};
    auto back = readAnswer(encodeAnswer(answer));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->id, 9u);
    EXPECT_FALSE(back->cancel);
    EXPECT_EQ(back->redirectURL, "data:,x");
    EXPECT_EQ(back->requestHeaders, answer.requestHeaders);
    // No headers given is not an empty list of them.
    Answer plain;
    plain.cancel = true;
    back = readAnswer(encodeAnswer(plain));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->cancel);
    EXPECT_FALSE(back->requestHeaders);
}

// A reader has to accept exactly one whole message of its own kind, so both kinds are damaged or
// swapped here.
TEST(WebRequestMessages, BytesOfAnotherShapeAreRefused) {
    Answer answer;
    answer.id = 1;
    std::string good = encodeAnswer(answer);
    Ask ask;
    ask.url = "http://a.example/";
    std::string asked = encodeAsk(ask);
    // In order: nothing, one byte short, one byte too many, an Ask instead of an Answer, the right
    // length with wrong content, and one byte over the message limit.
    const std::string cases[] = {
        "",    good.substr(0, good.size() - 1),  good + "x",
        asked, std::string(good.size(), '\xff'), std::string(maximumSocketMessageBytes + 1, '\0'),
    };
    // Prints the size on failure, since the bytes themselves may not be printable.
    for (const auto& bytes : cases) EXPECT_FALSE(readAnswer(bytes)) << bytes.size();
    EXPECT_FALSE(readAsk(good));
    EXPECT_FALSE(readAsk(asked.substr(0, asked.size() / 2)));
}

TEST(WebRequestMessages, ListenersTravelWhole) {
    std::vector<ListenerFilter> listeners(2);
    // The fields run key, event, blocking, requestHeaders, urls, types. The two listeners have
    // opposite flags, so swapping blocking and requestHeaders on the way would be noticed.
    listeners[0] = {"abc", "onBeforeRequest", true, false, {"<all_urls>"}, {"image", "script"}};
    listeners[1] = {"def", "onSendHeaders", false, true, {"*://*.a.example/*"}, {}};
    // A new GVariant starts with a floating reference. Sinking it makes it an owned one that the
    // handle can hold.
    GVariantHandle value(g_variant_ref_sink(listenersVariant(listeners)));
    auto read = readListeners(value.get());
    ASSERT_TRUE(read);
    ASSERT_EQ(read->size(), 2u);
    EXPECT_EQ((*read)[0].key, "abc");
    EXPECT_TRUE((*read)[0].blocking);
    EXPECT_EQ((*read)[0].types, (std::vector<std::string>{"image", "script"}));
    EXPECT_EQ((*read)[1].event, "onSendHeaders");
    EXPECT_TRUE((*read)[1].requestHeaders);
    EXPECT_EQ((*read)[1].urls, (std::vector<std::string>{"*://*.a.example/*"}));
    // A variant of another type and a null pointer are both answered with an empty result.
    GVariantHandle other(g_variant_ref_sink(g_variant_new_string("x")));
    EXPECT_FALSE(readListeners(other.get()));
    EXPECT_FALSE(readListeners(nullptr));
}

TEST(WebRequestMessages, PatternsCoverTheAddressesTheyName) {
    struct Case {
        const char* pattern;
        const char* url;
        bool matches;
    };
    // "<all_urls>" takes in http and wss but not file or data, and a "*" scheme leaves out ftp.
    // "*.a.example" covers a.example itself and deeper names, but not ba.example, because the
    // match must begin at a dot. A pattern without a port fits any port, while ":80" does not fit
    // 8123. Case in the host and a user name before it are ignored. A URL without a path counts as
    // "/", but a pattern without one matches nothing.
    const Case cases[] = {
        {"<all_urls>", "http://a.example/x", true},
        {"<all_urls>", "wss://a.example/socket", true},
        {"<all_urls>", "file:///etc/passwd", false},
        {"<all_urls>", "data:,x", false},
        {"*://*/*", "https://a.example/", true},
        {"*://*/*", "ftp://a.example/", false},
        {"http://*/*", "https://a.example/", false},
        {"*://*.a.example/*", "http://a.example/", true},
        {"*://*.a.example/*", "http://deep.sub.a.example/p", true},
        {"*://*.a.example/*", "http://ba.example/", false},
        {"*://a.example/ads/*", "http://a.example/ads/x.js?q=1", true},
        {"*://a.example/ads/*", "http://a.example/other/ads/", false},
        {"*://a.example/*.js", "http://a.example/lib/x.js", true},
        {"*://a.example/*.js", "http://a.example/lib/x.css", false},
        {"http://127.0.0.1/*", "http://127.0.0.1:8123/image.svg", true},
        {"http://127.0.0.1:80/*", "http://127.0.0.1:8123/image.svg", false},
        {"http://127.0.0.1:8123/*", "http://127.0.0.1:8123/image.svg", true},
        {"*://A.Example/*", "http://a.example/", true},
        {"*://a.example/*", "http://user@a.example/", true},
        {"*://a.example/*", "http://a.example.evil/", false},
        {"*://a.example/*", "http://a.example", true},
        {"no pattern", "http://a.example/", false},
        {"*://a.example", "http://a.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(patternMatches(c.pattern, c.url), c.matches) << c.pattern << " " << c.url;
}

TEST(WebRequestMessages, ResourceTypesComeFromAcceptAndAddress) {
    struct Case {
        const char* accept;
        bool mainDocument;
        const char* url;
        const char* type;
    };
    const Case cases[] = {
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", true, "http://a/", "main_frame"},
        {"text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8", false, "http://a/f", "sub_frame"},
        {"image/webp,image/png,image/svg+xml,image/*;q=0.8,*/*;q=0.5", false, "http://a/x", "image"},
        {"text/css,*/*;q=0.1", false, "http://a/s", "stylesheet"},
        {"*/*", false, "http://a/app.js?v=2", "script"},
        {"*/*", false, "http://a/font.WOFF2", "font"},
        {"*/*", false, "http://a/clip.mp4#t=1", "media"},
        {"*/*", false, "http://a/api/data", "other"},
        {"", false, "http://a/v1.2/data", "other"},
    };
    for (const auto& c : cases) EXPECT_EQ(resourceTypeOf(c.accept, c.mainDocument, c.url), c.type) << c.url;
}

TEST(WebRequestEvents, ListenersAreReadWithTheirFiltersOrRefused) {
    auto args = [](const char* text) { return parseJson(text); };
    // The arguments are the event, the listener's number, the filter and the list of extra
    // options. The last parameter says whether the extension may block.
    auto listener = readRequestListener(
        "key",
        args(
            R"(["onBeforeRequest", 4, {"urls": ["<all_urls>"], "types": ["image"], "tabId": 2}, ["blocking"]])"),
        true);
    EXPECT_EQ(listener.number, 4);
    EXPECT_EQ(listener.filter.key, "key");
    EXPECT_TRUE(listener.filter.blocking);
    EXPECT_EQ(listener.filter.types, std::vector<std::string>{"image"});
    EXPECT_EQ(listener.tabID, 2);
    // Only the events before a request leaves may decide here.
    EXPECT_FALSE(readRequestListener(
                     "key", args(R"(["onCompleted", 1, {"urls": ["<all_urls>"]}, ["blocking"]])"), true)
                     .filter.blocking);
    // An empty urls list is accepted here, although leaving urls out is refused below.
    EXPECT_TRUE(
        readRequestListener("key", args(R"(["onSendHeaders", 1, {"urls": []}, ["requestHeaders"]])"), false)
            .filter.requestHeaders);

    // mayBlock is false only in the row about permission, so the other refusals cannot come from
    // it.
    struct Refusal {
        const char* args;
        bool mayBlock;
        const char* error;
    };
    // "Argument 2" counts from zero and means the filter. Errors inside the filter name the
    // property, while an unknown event or a listener number that is not a number gets the general
    // text.
    const Refusal refusals[] = {
        {R"(["onBeforeRequest", 1, {}, []])", true,
         "Invalid value for argument 2. Property 'urls': Property is required."},
        {R"(["onBeforeRequest", 1, {"urls": [3]}, []])", true,
         "Invalid value for argument 2. Property 'urls': Expected 'string'."},
        {R"(["onBeforeRequest", 1, {"urls": ["<all_urls>"], "types": ["picture"]}, []])", true,
         "Invalid value for argument 2. Property 'types': Value must be one of the resource types."},
        {R"(["onBeforeRequest", 1, {"urls": ["<all_urls>"]}, ["blocking"]])", false,
         "You do not have permission to use blocking webRequest listeners. Be sure to declare the "
         "webRequestBlocking permission in your manifest."},
        {R"(["onSomething", 1, {"urls": ["<all_urls>"]}, []])", true,
         "Wrong arguments for webRequest.addListener."},
        {R"(["onBeforeRequest", "one", {"urls": ["<all_urls>"]}, []])", true,
         "Wrong arguments for webRequest.addListener."},
    };
    for (const auto& refusal : refusals) {
        try {
            readRequestListener("key", args(refusal.args), refusal.mayBlock);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test too.
            ADD_FAILURE() << refusal.args;
        } catch (const ExtensionCallError& error) {
            EXPECT_STREQ(error.what(), refusal.error) << refusal.args;
        }
    }
}

TEST(WebRequestEvents, ListenersHearTheirTabTypesAndAddresses) {
    auto listener = readRequestListener(
        "key",
        parseJson(
            R"(["onBeforeRequest", 1, {"urls": ["*://a.example/*"], "types": ["image"], "tabId": 5}, []])"),
        false);
    // Starts from an ask the listener hears, then changes one thing at a time and puts it back, so
    // each refusal has a single cause. The tab is passed separately, as the last argument.
    Ask ask;
    ask.event = "onBeforeRequest";
    ask.url = "http://a.example/x.png";
    ask.type = "image";
    EXPECT_TRUE(requestListenerHears(listener, ask, 5));
    EXPECT_FALSE(requestListenerHears(listener, ask, 6));
    ask.type = "script";
    EXPECT_FALSE(requestListenerHears(listener, ask, 5));
    ask.type = "image";
    ask.url = "http://b.example/x.png";
    EXPECT_FALSE(requestListenerHears(listener, ask, 5));
    ask.url = "http://a.example/x.png";
    ask.event = "onSendHeaders";
    EXPECT_FALSE(requestListenerHears(listener, ask, 5));
}

TEST(WebRequestEvents, DetailsNameTheRequestAsEachEventTellsIt) {
    Ask ask;
    ask.requestID = 8;
    ask.pageID = 2;
    ask.url = "http://a.example/x.png";
    ask.type = "image";
    ask.initiator = "http://b.example";
    ask.requestHeaders = {{"Accept", "image/*"}};
    struct Case {
        const char* event;
        bool headers;
        const char* details;
    };
    // The requestId joins pageID 2 and requestID 8 as "2.8". The tab 4 and the time 1.5 come from
    // the call, while GET, frame 0 and parent -1 are the defaults of an Ask.
    const std::string common =
        R"("requestId":"2.8","url":"http://a.example/x.png","method":"GET","frameId":0,"parentFrameId":-1,)"
        R"("tabId":4,"type":"image","timeStamp":1.5,"initiator":"http://b.example")";
    // Each row lists only what its event adds to the common part. The headers flag has no effect
    // on onBeforeRequest, but decides whether onBeforeSendHeaders tells them. onCompleted reports
    // the same requestHeaders field under the name responseHeaders.
    const Case cases[] = {
        {"onBeforeRequest", true, ""},
        {"onBeforeSendHeaders", false, ""},
        {"onBeforeSendHeaders", true, R"(,"requestHeaders":[{"name":"Accept","value":"image/*"}])"},
        {"onBeforeRedirect", false,
         R"(,"redirectUrl":"http://c.example/","statusCode":301,"fromCache":false)"},
        {"onHeadersReceived", false, R"(,"statusCode":301,"statusLine":"HTTP/1.1 301")"},
        {"onCompleted", true,
         R"(,"statusCode":301,"statusLine":"HTTP/1.1 301","fromCache":false,)"
         R"("responseHeaders":[{"name":"Accept","value":"image/*"}])"},
        {"onErrorOccurred", false, R"(,"error":"net::ERR_BLOCKED_BY_CLIENT","fromCache":false)"},
    };
    // Set for every row, also for events that must not tell these values, so a value leaking into
    // the wrong event breaks the comparison.
    ask.redirectURL = "http://c.example/";
    ask.statusCode = 301;
    ask.error = "net::ERR_BLOCKED_BY_CLIENT";
    for (const auto& c : cases) {
        ask.event = c.event;
        // The expected text is parsed and written again so that both sides are escaped by the same
        // writer.
        EXPECT_EQ(writeJson(requestEventDetails(ask, 4, 1.5, c.headers)),
                  writeJson(parseJson("{" + common + c.details + "}")))
            << c.event;
    }
    // A main frame's navigation has no initiator.
    ask.event = "onBeforeRequest";
    // ask.initiator is still filled in here, so leaving it out depends on the type alone.
    ask.type = "main_frame";
    EXPECT_FALSE(requestEventDetails(ask, 4, 1.5, false).contains("initiator"));
    // A frame's document names that frame and the one it is in.
    ask.type = "sub_frame";
    ask.frameID = 12;
    ask.parentFrameID = 0;
    auto framed = requestEventDetails(ask, 4, 1.5, false);
    EXPECT_EQ(framed["frameId"], JsonValue(std::int64_t{12}));
    EXPECT_EQ(framed["parentFrameId"], JsonValue(std::int64_t{0}));
}

TEST(WebRequestEvents, DecisionsTakeOnlySafeRedirectsAndWholeHeaders) {
    struct Case {
        const char* response;
        bool cancel;
        const char* redirect;
        std::optional<Headers> headers;
    };
    // Only a boolean true cancels. Redirects may go to http or https in any case, to data, or to a
    // page of the extension's own key; others are dropped and leave an empty redirectURL. One bad
    // header entry discards the whole list: a line break in the value, a colon in the name or a
    // value that is not a string. An empty list is kept as a decision, unlike nullopt. A response
    // that is not an object decides nothing.
    const Case cases[] = {
        {R"({"cancel": true})", true, "", std::nullopt},
        {R"({"cancel": "yes"})", false, "", std::nullopt},
        {R"({"redirectUrl": "https://b.example/x"})", false, "https://b.example/x", std::nullopt},
        {R"({"redirectUrl": "HTTP://b.example/x"})", false, "HTTP://b.example/x", std::nullopt},
        {R"({"redirectUrl": "data:image/gif;base64,R0lGOD"})", false, "data:image/gif;base64,R0lGOD",
         std::nullopt},
        {R"({"redirectUrl": "webkit-extension://key/blank.html"})", false,
         "webkit-extension://key/blank.html", std::nullopt},
        {R"({"redirectUrl": "webkit-extension://other/page.html"})", false, "", std::nullopt},
        {R"({"redirectUrl": "file:///etc/passwd"})", false, "", std::nullopt},
        {R"j({"redirectUrl": "javascript:alert(1)"})j", false, "", std::nullopt},
        {R"({"requestHeaders": [{"name": "X-Mine", "value": "1"}]})", false, "", Headers{{"X-Mine", "1"}}},
        {R"({"requestHeaders": []})", false, "", Headers{}},
        {R"({"requestHeaders": [{"name": "X-Split", "value": "1\r\nHost: evil"}]})", false, "", std::nullopt},
        {R"({"requestHeaders": [{"name": "Bad:Name", "value": "1"}]})", false, "", std::nullopt},
        {R"({"requestHeaders": [{"name": "X", "value": 1}]})", false, "", std::nullopt},
        {R"(null)", false, "", std::nullopt},
        {R"("cancel")", false, "", std::nullopt},
    };
    for (const auto& c : cases) {
        auto answer = readBlockingResponse(parseJson(c.response), "key");
        EXPECT_EQ(answer.cancel, c.cancel) << c.response;
        EXPECT_EQ(answer.redirectURL, c.redirect) << c.response;
        EXPECT_EQ(answer.requestHeaders, c.headers) << c.response;
    }
}

// clock must be declared before queue, which is built from it. The callbacks only record: answers
// takes each final decision, late the keys of extensions that missed the deadline.
class BlockingGatheringTest : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualMainQueue queue{clock};
    std::vector<Answer> answers;
    std::vector<std::string> late;

    // The returned pointer keeps the gathering alive, so a test that drops it also drops the wait,
    // as the last test shows.
    std::shared_ptr<BlockingGathering> start(std::vector<std::string> keys) {
        return BlockingGathering::start(
            queue, std::move(keys), [this](Answer answer) { answers.push_back(std::move(answer)); },
            [this](const std::string& key) { late.push_back(key); });
    }
};

TEST_F(BlockingGatheringTest, AnswersOnceEveryExtensionDecidedWithCancelFirst) {
    auto gathering = start({"a", "b", "c"});
    Answer redirect;
    redirect.redirectURL = "https://x.example/";
    redirect.requestHeaders = Headers{{"X", "1"}};
    // The redirect from "a" survives although "b" sends none. The headers from "b" replace those
    // from "a" and are not joined with them, so only Y remains.
    gathering->answered("a", redirect);
    Answer headers;
    headers.requestHeaders = Headers{{"Y", "2"}};
    gathering->answered("b", headers);
    // The same extension twice counts once.
    gathering->answered("b", Answer{});
    EXPECT_TRUE(answers.empty());
    // The third distinct key completes the set, and the callback runs within this call, with no
    // need to advance the queue.
    gathering->answered("c", Answer{});
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_FALSE(answers[0].cancel);
    EXPECT_EQ(answers[0].redirectURL, "https://x.example/");
    EXPECT_EQ(answers[0].requestHeaders, (Headers{{"Y", "2"}}));
    // The deadline that passes afterwards changes nothing.
    queue.advance(std::chrono::seconds(1));
    EXPECT_EQ(answers.size(), 1u);
    EXPECT_TRUE(late.empty());

    auto cancelled = start({"a", "b"});
    Answer cancel;
    cancel.cancel = true;
    cancelled->answered("b", cancel);
    // The redirect arrives after the cancel and must not weaken it: the result carries neither
    // redirect nor headers. The count is checked only after both have answered, so a cancel may
    // end the wait early or not.
    cancelled->answered("a", redirect);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_TRUE(answers[1].cancel);
    EXPECT_EQ(answers[1].redirectURL, "");
    EXPECT_FALSE(answers[1].requestHeaders);
}

TEST_F(BlockingGatheringTest, TheDeadlineLetsTheRequestGoOnAndNamesTheLateOnes) {
    auto gathering = start({"a", "b"});
    Answer redirect;
    redirect.redirectURL = "https://x.example/";
    gathering->answered("a", redirect);
    // One millisecond short of the deadline nothing has been sent; the next millisecond sets it
    // off.
    queue.advance(std::chrono::milliseconds(webRequestAnswerDeadlineMilliseconds - 1));
    EXPECT_TRUE(answers.empty());
    queue.advance(std::chrono::milliseconds(1));
    ASSERT_EQ(answers.size(), 1u);
    // What the punctual one decided still holds; the late one's answer is no more heard.
    EXPECT_EQ(answers[0].redirectURL, "https://x.example/");
    EXPECT_EQ(late, std::vector<std::string>{"b"});
    Answer cancel;
    cancel.cancel = true;
    // "b" was already reported late, so even its cancel must not produce a second answer.
    gathering->answered("b", cancel);
    EXPECT_EQ(answers.size(), 1u);

    // Nobody to wait for: at once.
    start({});
    // No advance() is needed: with no keys the answer comes from within start(), before the unused
    // pointer is dropped.
    EXPECT_EQ(answers.size(), 2u);
}

TEST_F(BlockingGatheringTest, AGatheringThatWentCancelsItsDeadline) {
    { auto gathering = start({"a"}); }
    // The only pointer went out of scope before the deadline, so neither callback may run when
    // time passes. This would break if the queued deadline kept the gathering alive.
    queue.advance(std::chrono::seconds(1));
    EXPECT_TRUE(answers.empty());
    EXPECT_TRUE(late.empty());
}

}  // namespace
}  // namespace mirl
