#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "core/base/UrlValue.h"
#include "core/network/OfflinePageReader.h"
#include "core/network/PublicPageFetch.h"
#include "support/HeldAnswers.h"
#include "support/HttpsLoopbackServer.h"
#include "support/ThreadPoolQueue.h"
#include "support/WaitingMainQueue.h"

namespace mirl {
namespace {

TEST(PublicWebAddressTest, AcceptsOnlyHttpsOnPublicNames) {
    struct Case {
        const char* address;
        bool expected;
    };
    const Case cases[] = {
        {"https://news.example.com/story", true},
        {"https://news.example.com:443/story", true},
        {"http://news.example.com/story", false},
        // Schemes are case-insensitive.
        {"HTTPS://news.example.com/story", true},
        {"HTTPS://WWW.EXAMPLE.COM/", true},
        {"HtTpS://news.example.com/story", true},
        {"HTTP://news.example.com/story", false},
        {"https://user@news.example.com/", false},
        {"https://user:secret@news.example.com/", false},
        {"https://news.example.com:8443/", false},
        {"https://news.example.com./", false},
        {"https://intranet/", false},
        {"https://printer.local/", false},
        {"https://nas.home/", false},
        {"https://router.lan/", false},
        {"https://service.internal/", false},
        {"https://app.localhost/", false},
        {"https://localhost/", false},
        {"https://example.mylocalhost/", false},
        {"https://93.184.216.34/", false},
        {"https://10.0.0.1/", false},
        {"https://[2606:2800:220:1::]/", false},
        {"https://1x.example.com/", true},
        {"https://1.2.3.4.5/", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPublicWebAddress(Url::parse(c.address)), c.expected) << c.address;
}

TEST(PublicIPAddressTest, RefusesPrivateReservedAndDocumentationRanges) {
    struct Case {
        const char* address;
        bool expected;
    };
    const Case cases[] = {
        {"93.184.216.34", true},
        {"8.8.8.8", true},
        {"192.0.3.1", true},
        {"198.20.0.1", true},
        {"10.1.2.3", false},
        {"192.168.0.5", false},
        {"127.0.0.1", false},
        {"0.1.2.3", false},
        {"169.254.1.1", false},
        {"172.16.0.1", false},
        {"172.31.255.255", false},
        {"172.32.0.1", true},
        {"100.64.0.1", false},
        {"100.100.0.1", false},
        {"100.128.0.1", true},
        {"198.18.0.1", false},
        {"198.19.0.1", false},
        {"192.0.0.8", false},
        {"192.0.2.10", false},
        {"198.51.100.7", false},
        {"203.0.113.9", false},
        {"224.0.0.1", false},
        {"255.255.255.255", false},
        {"2606:2800:220:1::", true},
        {"2001:db8::1", false},
        {"2001:db9::1", true},
        {"fd00::1", false},
        {"fe80::1", false},
        {"::1", false},
        {"::ffff:8.8.8.8", false},
        {"example.com", false},
        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(isPublicIPAddress(c.address), c.expected) << c.address;
}

TEST(FetchedPageCheckTest, NeedsUtf8AndAnHtmlTag) {
    struct Case {
        const char* body;
        bool accepted;
    };
    const Case cases[] = {
        {"<html><body>hi</body></html>", true},
        {"<P>upper case counts", true},
        {"<p class=\"x\">text", true},
        {"<main>x</main>", true},
        {"<p\nclass=\"x\">a line break doesn’t count", false},
        {"<div>only divs</div>", false},
        {"plain text", false},
        {"<pre>not p</pre>", false},
        {"\xff\xfe<html>", false},
    };
    for (const auto& c : cases) {
        bool accepted = true;
        try {
            checkFetchedPage(c.body);
        } catch (const URLError& error) {
            EXPECT_EQ(error.code(), URLError::Code::cannotDecodeContentData);
            accepted = false;
        }
        EXPECT_EQ(accepted, c.accepted) << c.body;
    }
}

// Hands back what it was given to read, so a test sees what reached the layout.
class EchoReader final : public OfflinePageReader {
public:
    explicit EchoReader(MainQueue& queue) : queue_(queue) {}
    std::shared_ptr<Reading> readHTML(const std::string& html,
                                      std::function<void(AssetResult)> done) override {
        ++reads;
        queue_.post([html, done = std::move(done)] { done(AssetResult::success("read: " + html)); });
        return nullptr;
    }
    int reads = 0;

private:
    MainQueue& queue_;
};

class PublicPageFetchTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.server.Get("/article", [this](const httplib::Request& request, httplib::Response& response) {
            ++requests;
            accept = request.get_header_value("Accept");
            cookie = request.get_header_value("Cookie");
            response.set_content("<html><body><p>the story</p></body></html>", "text/html");
        });
        server.server.Get("/held",
                          [hold = held.holder()](const httplib::Request&, httplib::Response& response) {
                              hold();
                              response.set_content("<html><body><p>late</p></body></html>", "text/html");
                          });
        server.server.Get("/moved", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_redirect("/article", 301);
        });
        server.server.Get("/huge", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("<p>" + std::string(2'000'001 - 3, 'a'), "text/html");
        });
        server.server.Get("/latin1", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("<p>caf\xe9</p>", "text/html");
        });
        server.server.Get("/untagged", [this](const httplib::Request&, httplib::Response& response) {
            ++requests;
            response.set_content("just words, no markup", "text/html");
        });
        server.start();
    }

    // The loopback server stands in for a public host whose name resolves to `answers`.
    FetchNetwork loopbackNetwork(std::vector<std::vector<std::string>> answers) {
        FetchNetwork network;
        auto shared = std::make_shared<std::vector<std::vector<std::string>>>(std::move(answers));
        auto turns = std::make_shared<std::atomic<std::size_t>>(0);
        network.resolve = [this, shared,
                           turns](const std::string& host) -> std::optional<std::vector<std::string>> {
            resolvedHost = host;
            ++lookups;
            std::size_t turn = (*turns)++;
            if (turn >= shared->size()) return std::nullopt;
            return (*shared)[turn];
        };
        network.acceptsAddress = [](std::string_view address) { return address == "127.0.0.1"; };
        network.port = server.port();
        network.certificateFile = test::HttpsLoopbackServer::certificateFile().string();
        return network;
    }

    AssetResult fetch(FetchNetwork network, const std::string& address) {
        PublicPageFetch fetcher(queue, background, reader, std::move(network));
        std::optional<AssetResult> result;
        fetcher.fetch(*Url::parse(address), [&](AssetResult outcome) { result = std::move(outcome); });
        EXPECT_TRUE(queue.runUntil([&] { return result.has_value(); }));
        return result.value_or(AssetResult::success("no completion"));
    }

    template <class Error>
    static std::optional<Error> errorOf(const AssetResult& result) {
        try {
            result.value();
        } catch (const Error& error) {
            return error;
        } catch (...) {
        }
        return std::nullopt;
    }

    static std::optional<URLError::Code> urlCode(const AssetResult& result) {
        auto error = errorOf<URLError>(result);
        return error ? std::optional(error->code()) : std::nullopt;
    }

    test::HttpsLoopbackServer server;
    // After the server, so that it lets the held handlers go before the server joins them.
    test::HeldAnswers held;
    test::WaitingMainQueue queue;
    test::ThreadPoolQueue background{2};
    EchoReader reader{queue};
    std::atomic<int> requests{0};
    std::atomic<int> lookups{0};
    std::string resolvedHost;
    std::string accept;
    std::string cookie = "unset";
};

TEST_F(PublicPageFetchTest, ReadsThePageFetchedFromTheVettedAddress) {
    auto result = fetch(loopbackNetwork({{"127.0.0.1"}}), "https://news.example.com/article");
    ASSERT_TRUE(result.succeeded()) << urlCode(result).has_value();
    EXPECT_EQ(result.value(), "read: <html><body><p>the story</p></body></html>");
    EXPECT_EQ(resolvedHost, "news.example.com");
    EXPECT_EQ(accept, "text/html, application/xhtml+xml");
    EXPECT_EQ(cookie, "");
}

TEST_F(PublicPageFetchTest, ASchemeInCapitalsFetchesThePage) {
    auto result = fetch(loopbackNetwork({{"127.0.0.1"}}), "HTTPS://NEWS.EXAMPLE.COM/article");
    ASSERT_TRUE(result.succeeded()) << urlCode(result).has_value();
    EXPECT_EQ(result.value(), "read: <html><body><p>the story</p></body></html>");
}

TEST_F(PublicPageFetchTest, LooksTheNameUpOnceAndConnectsOnlyWhereThatAnswerSaid) {
    // A rebinding name server: a public answer for the check, then one inside the network.
    auto result = fetch(loopbackNetwork({{"127.0.0.1"}, {"10.0.0.1"}}), "https://news.example.com/article");
    EXPECT_TRUE(result.succeeded());
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(requests.load(), 1);
}

TEST_F(PublicPageFetchTest, RefusesANameWithAnyNonPublicAnswerUnderTheInternetRule) {
    const std::vector<std::vector<std::string>> answers[] = {
        {{"127.0.0.1"}},
        {{"93.184.216.34", "10.1.2.3"}},
        {{"192.168.0.5"}},
        {{"169.254.10.20"}},
        {{"fe80::1"}},
        {{"::1"}},
        {},
    };
    for (const auto& answer : answers) {
        auto network = loopbackNetwork(answer);
        network.acceptsAddress = isPublicIPAddress;
        auto result = fetch(network, "https://news.example.com/article");
        EXPECT_EQ(urlCode(result), URLError::Code::cannotFindHost)
            << (answer.empty() ? "no answer" : answer[0][0]);
    }
    EXPECT_EQ(requests.load(), 0);
}

TEST_F(PublicPageFetchTest, RefusesAddressesTheAIFeaturesMayNotFetchWithoutLookingThemUp) {
    for (const char* address : {"http://news.example.com/article", "https://127.0.0.1/article",
                                "https://news.example.com:8443/article", "https://intranet/article"}) {
        auto result = fetch(loopbackNetwork({{"127.0.0.1"}}), address);
        EXPECT_EQ(urlCode(result), URLError::Code::unsupportedURL) << address;
    }
    EXPECT_EQ(lookups.load(), 0);
}

TEST_F(PublicPageFetchTest, FailsRedirectsOversizedAndUnreadableBodies) {
    auto moved = fetch(loopbackNetwork({{"127.0.0.1"}}), "https://news.example.com/moved");
    ASSERT_TRUE(errorOf<AssetHTTPError>(moved));
    EXPECT_EQ(errorOf<AssetHTTPError>(moved)->status(), 301);
    EXPECT_EQ(requests.load(), 1);  // never followed

    auto huge = fetch(loopbackNetwork({{"127.0.0.1"}}), "https://news.example.com/huge");
    EXPECT_TRUE(errorOf<FileReadTooLargeError>(huge));

    for (const char* path : {"/latin1", "/untagged"}) {
        auto result = fetch(loopbackNetwork({{"127.0.0.1"}}), std::string("https://news.example.com") + path);
        EXPECT_EQ(urlCode(result), URLError::Code::cannotDecodeContentData) << path;
    }
    EXPECT_EQ(reader.reads, 0);
}

TEST_F(PublicPageFetchTest, ACancelledLookupEndsWithoutAConnection) {
    std::promise<void> answer;
    auto answered = answer.get_future().share();
    auto network = loopbackNetwork({{"127.0.0.1"}});
    auto resolve = network.resolve;
    network.resolve = [resolve, answered](const std::string& host) {
        answered.wait();
        return resolve(host);
    };
    PublicPageFetch fetcher(queue, background, reader, network);
    std::vector<AssetResult> results;
    auto running = fetcher.fetch(*Url::parse("https://news.example.com/article"),
                                 [&](AssetResult outcome) { results.push_back(std::move(outcome)); });
    running->cancel();
    answer.set_value();
    // The lookup's answer still comes back, and changes nothing.
    ASSERT_TRUE(queue.runNext());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(urlCode(results[0]), URLError::Code::cancelled);
    EXPECT_EQ(requests.load(), 0);
}

// A fetcher that goes while the page is at the server takes the answer with it.
TEST_F(PublicPageFetchTest, APageAnsweredAfterTheFetcherWentIsNeverHeard) {
    auto fetcher =
        std::make_unique<PublicPageFetch>(queue, background, reader, loopbackNetwork({{"127.0.0.1"}}));
    std::vector<AssetResult> results;
    auto running = fetcher->fetch(*Url::parse("https://news.example.com/held"),
                                  [&](AssetResult outcome) { results.push_back(std::move(outcome)); });
    while (held.arrived() == 0)
        if (queue.pending() == 0 || !queue.runNext()) std::this_thread::yield();
    fetcher.reset();
    EXPECT_EQ(queue.pending(), 0u);
    held.release();
    // The worker carries on with other fetches.
    EXPECT_EQ(fetch(loopbackNetwork({{"127.0.0.1"}}), "https://news.example.com/article").value(),
              "read: <html><body><p>the story</p></body></html>");
    EXPECT_TRUE(results.empty());
    EXPECT_EQ(reader.reads, 1);
}

}  // namespace
}  // namespace mirl
