/*
 * Runs WebKitWebSearch in a real web view against canned results pages from an HTTPS server on the
 * loopback address, then checks the results it extracts, what usableSearchResults keeps of them,
 * and how a load fails or is cancelled. The fixture's handler picks the page by the request's path
 * and records each query, while site() points the search at that server and makes its certificate
 * acceptable. Tests that expect results go through load() on the GLib queue. Those that end by a
 * time bound, a refused host or a cancel go through loadOnManualClock(), where the test itself
 * moves time on.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/ai/WebSearchTools.h"
#include "core/base/Url.h"
#include "platform/GLibHandle.h"
#include "platform/GLibMainQueue.h"
#include "support/HttpsLoopbackServer.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "web/WebKitWebSearch.h"

namespace mirl {
namespace {

// Read once, on the first call, and kept for the life of the process; every call returns the same
// pointer, so callers must not unref it.
GTlsCertificate* loopbackCertificate() {
    static GTlsCertificate* read = [] {
        GError* error = nullptr;
        GTlsCertificate* made =
            g_tls_certificate_new_from_file(test::HttpsLoopbackServer::certificateFile().c_str(), &error);
        // g_error ends the process, so a null certificate is never returned, and error is read
        // only when GLib has set it.
        if (!made) g_error("couldn’t read the loopback certificate: %s", error->message);
        return made;
    }();
    return read;
}

// Results pages shaped like the engines' own, served over HTTPS on 127.0.0.1.
const char* googlePage = R"(<html><body>
<div class="g"><a href="https://www.google.com/url?q=https://tide.example/tables&amp;sa=U"><h3>Tide tables</h3></a>
  <div>High water at noon and at midnight.</div></div>
<div data-text-ad><a href="https://ads.example/boats"><h3>Buy a boat</h3></a><div>An advert.</div></div>
<div class="g"><a href="https://maps.google.com/place"><h3>Maps</h3></a><div>The engine's own page.</div></div>
<div class="g"><a href="http://plain.example/"><h3>Plain</h3></a><div>A page over http.</div></div>
<div class="g"><a href="https://same.example/1"><h3>Same one</h3></a><div>The first of three.</div></div>
<div class="g"><a href="https://same.example/2"><h3>Same two</h3></a><div>The second of three.</div></div>
<div class="g"><a href="https://same.example/3"><h3>Same three</h3></a><div>The third of three.</div></div>
<div class="g"><a href="https://tide.example/tables"><h3>Tide tables again</h3></a><div>Repeated.</div></div>
<script>document.body.innerHTML = "<h3><a href='https://script.example/'>written by a script</a></h3>"</script>
</body></html>)";

// The first link carries its target encoded in the u parameter. The second has a u that can't be
// decoded, and the test expects it to be left out without failing the whole page.
const char* bingPage = R"(<html><body><ol>
<li class="b_algo"><h2><a href="https://www.bing.com/ck/a?!&amp;&amp;p=1&amp;u=a1aHR0cHM6Ly9yaXZlci5leGFtcGxlL2Zsb3c_YXQ9bSVDMyVCQ25zdGVy&amp;ntb=1">River flow</a></h2>
  <p>Measured every day at the weir.</p></li>
<li class="b_algo"><h2><a href="https://www.bing.com/ck/a?u=a1%%%">Broken</a></h2><p>Undecodable.</p></li>
</ol></body></html>)";

// The link has no scheme, so it takes the page's https, and its target is percent-encoded in uddg.
// There is no h3 here: the title is the link's own text.
const char* duckPage = R"(<html><body>
<div class="result"><h2><a class="result__a" href="//duckduckgo.com/l/?uddg=https%3A%2F%2Fharbour.example%2Fnews&amp;rut=x">Harbour news</a></h2>
  <a class="result__snippet">The boats came in early.</a></div>
</body></html>)";

// Each result has a host of its own, so a limit per host can't be what shortens this list.
std::string eightHostsPage() {
    std::string page = "<html><body>";
    for (int i = 0; i < 8; ++i)
        page += "<div><a href=\"https://site" + std::to_string(i) + ".example/\"><h3>Site " +
                std::to_string(i) + "</h3></a><p>About site " + std::to_string(i) + ".</p></div>";
    return page + "</body></html>";
}

class WebSearchWebTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Matches a path of one word, such as /google, and runs on a thread of the server, not on
        // the test's.
        server.server.Get(R"(/(\w+))", [this](const httplib::Request& request, httplib::Response& response) {
            std::string engine = request.matches[1];
            // Recorded before the page is chosen, so a held request counts too. The parameter is
            // already decoded here: "google:c++ tides".
            queries.push_back(engine + ":" + request.get_param_value("q"));
            if (engine == "held") {
                // A page that never finishes loading.
                response.set_chunked_content_provider(
                    "text/html", [this](std::size_t, httplib::DataSink& sink) {
                        // 12 is the exact length of the two tags.
                        sink.write("<html><body>", 12);
                        // Ends when the test is torn down or the client has gone; the sleep bounds
                        // how late that is noticed to about 20 ms.
                        while (!stopping.load() && sink.is_writable())
                            std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        // False makes httplib break the response off, so the page is never
                        // completed.
                        return false;
                    });
                return;
            }
            std::string page = engine == "google"  ? googlePage
                               : engine == "bing"  ? bingPage
                               : engine == "duck"  ? duckPage
                               : engine == "eight" ? eightHostsPage()
                               : engine == "words" ? "<html><body><p>No results for that.</p></body></html>"
                                                   : "<html><body></body></html>";
            response.set_content(page, "text/html");
        });
        server.start();
    }
    void TearDown() override { stopping = true; }

    // The engine passed in is ignored: the path alone picks the page, which is why load() can ask
    // for google and still get the Bing page. Hosts other than the default make the server's own
    // address a foreign one.
    WebSearchSite site(const std::string& path, std::vector<std::string> hosts = {"127.0.0.1"}) {
        std::string origin = "https://127.0.0.1:" + std::to_string(server.port());
        return {[origin, path](SearchEngine, std::string_view query) {
                    // Without the encoding, a plus sign in the query would be read by the server
                    // as a space, and "c++ tides" would arrive changed.
                    return Url::parse(origin + "/" + path + "?q=" + percentEncodeUnreserved(query));
                },
                std::move(hosts),
                [](WebKitNetworkSession* session) {
                    // The exception holds for this certificate, on this host, in this session
                    // only.
                    webkit_network_session_allow_tls_certificate_for_host(session, loopbackCertificate(),
                                                                          "127.0.0.1");
                }};
    }

    // The results of a page loaded as the program loads it, without its six-second bound: a loaded
    // machine may take longer to start a web process.
    ChatReply<std::vector<WebSearchResult>> load(const std::string& path,
                                                 const std::string& query = "tides") {
        WebKitWebSearch search(queue, site(path), 1'000'000);
        std::optional<ChatReply<std::vector<WebSearchResult>>> reply;
        search.loadResults(query, SearchEngine::google,
                           [&](ChatReply<std::vector<WebSearchResult>> r) { reply = std::move(r); });
        EXPECT_TRUE(test::runMainLoopUntil([&] { return reply.has_value(); }));
        // If the loop gave up waiting, the caller still gets a failure it can print, not an empty
        // optional.
        return reply ? *reply : noAnswer();
    }
    static ChatReply<std::vector<WebSearchResult>> noAnswer() {
        return ChatReply<std::vector<WebSearchResult>>::failure(
            std::make_exception_ptr(std::runtime_error("no answer")));
    }
    static std::vector<std::string> urls(const std::vector<WebSearchResult>& results) {
        std::vector<std::string> out;
        for (const auto& result : results) out.push_back(result.url);
        return out;
    }
    // The reply holds its error as an exception pointer, so rethrowing is the way to its message.
    // A success gives a word of its own, which makes a failed comparison readable.
    static std::string errorOf(const ChatReply<std::vector<WebSearchResult>>& reply) {
        if (reply.succeeded()) return "succeeded";
        try {
            std::rethrow_exception(reply.error());
        } catch (const std::exception& error) {
            return error.what();
        }
    }

    // Polls on the manual clock, one poll's time at each turn of the loop, until the load ends.
    // With `cancelling`, the search is cancelled at the tenth turn.
    ChatReply<std::vector<WebSearchResult>> loadOnManualClock(WebSearchSite where, bool cancelling = false) {
        test::ManualClock clock;
        test::ManualMainQueue manual(clock);
        // No bound is passed, so the default one applies, counted in the manual clock's time.
        WebKitWebSearch search(manual, std::move(where));
        std::optional<ChatReply<std::vector<WebSearchResult>>> reply;
        ChatCancel cancel =
            search.loadResults("tides", SearchEngine::google,
                               [&](ChatReply<std::vector<WebSearchResult>> r) { reply = std::move(r); });
        // Does nothing itself, but gives the main loop something to dispatch every 5 ms even while
        // WebKit is quiet, so the condition below keeps being evaluated.
        guint wake = g_timeout_add(
            5, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
        int turns = 0;
        EXPECT_TRUE(test::runMainLoopUntil([&] {
            // Time moves only here, so the search's bound is reached after a number of turns,
            // however long each takes.
            manual.advance(WebSearchPolling::interval);
            // The count passes ten only once, so cancel is called at most once.
            if (cancelling && ++turns == 10) cancel();
            return reply.has_value();
        }));
        g_source_remove(wake);
        // Runs what is still queued while search and reply exist, since the callback holds reply
        // by reference.
        manual.runUntilIdle();
        return reply ? *reply : noAnswer();
    }

    GLibMainQueue queue;
    test::HttpsLoopbackServer server;
    std::vector<std::string> queries;
    // Atomic because the test's thread sets it while a server thread reads it.
    std::atomic<bool> stopping{false};
};

// The list keeps the page's order. Missing are the advert, the maps.google.com link and the second
// link to tide.example/tables. The page's script would have replaced the whole body with one link,
// so these results also show that it had not run.
TEST_F(WebSearchWebTest, GoogleResultsAreUnwrappedWithoutAdsOrTheEnginesOwnPages) {
    auto reply = load("google", "c++ tides");
    ASSERT_TRUE(reply.succeeded()) << errorOf(reply);
    EXPECT_EQ(urls(reply.value()),
              (std::vector<std::string>{"https://tide.example/tables", "http://plain.example/",
                                        "https://same.example/1", "https://same.example/2",
                                        "https://same.example/3"}));
    const WebSearchResult& first = reply.value().front();
    EXPECT_EQ(first.title, "Tide tables");
    // White space runs become one space; the snippet is not trimmed.
    EXPECT_EQ(first.excerpt, "Tide tables High water at noon and at midnight. ");
    // Only the results page has been read, not the pages it links to.
    EXPECT_FALSE(first.contentFetched);
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0], "google:c++ tides") << "the query reaches the page whole";

    // What the model is given: public https results with a snippet, two a host.
    EXPECT_EQ(urls(usableSearchResults(reply.value())),
              (std::vector<std::string>{"https://tide.example/tables", "https://same.example/1",
                                        "https://same.example/2"}));
}

TEST_F(WebSearchWebTest, BingAndDuckDuckGoLinksGiveTheirTargets) {
    auto bing = load("bing");
    ASSERT_TRUE(bing.succeeded()) << errorOf(bing);
    // One address from two links: the undecodable one is gone, and the escaped letter in the
    // target stays escaped.
    EXPECT_EQ(urls(bing.value()), (std::vector<std::string>{"https://river.example/flow?at=m%C3%BCnster"}));
    EXPECT_EQ(bing.value()[0].excerpt, "River flow Measured every day at the weir. ");

    auto duck = load("duck");
    ASSERT_TRUE(duck.succeeded()) << errorOf(duck);
    EXPECT_EQ(urls(duck.value()), (std::vector<std::string>{"https://harbour.example/news"}));
    EXPECT_EQ(duck.value()[0].title, "Harbour news");
}

// The loader returns all eight; the cut to six is made by usableSearchResults, which keeps the
// first ones, site0 to site5.
TEST_F(WebSearchWebTest, EightHostsGiveTheModelSix) {
    auto reply = load("eight");
    ASSERT_TRUE(reply.succeeded()) << errorOf(reply);
    EXPECT_EQ(reply.value().size(), 8u);
    auto usable = usableSearchResults(reply.value());
    ASSERT_EQ(usable.size(), 6u);
    EXPECT_EQ(usable.back().url, "https://site5.example/");
}

TEST_F(WebSearchWebTest, APageOffTheEngineHostsIsNeverLoaded) {
    auto reply = loadOnManualClock(site("google", {"www.google.com", "google.com"}));
    EXPECT_EQ(errorOf(reply), webSearchLoadFailure);
    EXPECT_TRUE(queries.empty()) << "the navigation was cancelled before any request";
}

// The first page finishes but holds no link, the second never finishes; both must end in the same
// message once the polling time is used up.
TEST_F(WebSearchWebTest, APageWithTextButNoResultsOrThatKeepsLoadingIsGivenUp) {
    EXPECT_EQ(errorOf(loadOnManualClock(site("words"))), webSearchLoadFailure);
    EXPECT_EQ(errorOf(loadOnManualClock(site("held"))), webSearchLoadFailure);
}

TEST_F(WebSearchWebTest, ACancelledSearchEndsAsCancelled) {
    auto reply = loadOnManualClock(site("held"), true);
    // The callback is still called after a cancel, with an error of its own type, so a caller can
    // tell it from a failed load.
    EXPECT_THROW(reply.value(), ChatCancelled);
}

}  // namespace
}  // namespace mirl
