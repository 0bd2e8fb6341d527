/*
 * Drives the sign-in listener over real loopback sockets and checks which requests end a sign-in,
 * which are refused and which are dropped unanswered. The fixture starts one sign-in per test, and
 * the outcome callback stores its result for the test to inspect. Client and listener share one
 * thread, so a reply appears only after the main loop has turned, through settle or untilClosed.
 * Time limits move by queue.advance, while socket traffic runs in real time. A test therefore has
 * to let the loop take in a connection before it advances the time.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "core/ai/ChatGPTFailures.h"
#include "core/ai/ChatGPTLoopback.h"
#include "support/HeldTimersMainQueue.h"
#include "support/MainLoop.h"
#include "support/ManualClock.h"

namespace mirl {
namespace {

using namespace std::chrono_literals;
using test::runMainLoopUntil;

constexpr const char* acceptedText = "return to Mirl to finish connecting your ChatGPT account.";
constexpr const char* refusedText =
    "this sign-in callback couldn’t be accepted. return to Mirl and try again.";

// Lets the main loop handle everything it already can, without waiting for anything new.
void settle() {
    // The cap of 1000 turns keeps a source that is always ready from spinning here forever. FALSE
    // makes each turn return instead of blocking when nothing is ready.
    for (int i = 0; i < 1000 && g_main_context_pending(nullptr); ++i)
        g_main_context_iteration(nullptr, FALSE);
}

// A plain TCP client of the listener, as a browser's socket is: it writes what the test says
// and reads whatever comes back.
class RawClient {
public:
    // The connect blocks, yet works on the listener's own thread: the kernel completes the
    // handshake for a listening socket before the program accepts it. For the same reason
    // connected() says only that the port listens, not that the listener has taken the connection.
    explicit RawClient(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        // Without this, small writes could be held back and joined, and the tests that split a
        // head would no longer control its pieces.
        setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        // Switched only after the connect, which would otherwise return before it finished. From
        // here on recv must not block, because that would stop the main loop the listener needs to
        // answer.
        fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    }
    ~RawClient() { close(fd_); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool connected() const { return connected_; }
    void write(const std::string& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into a failed assertion instead of a
        // SIGPIPE that ends the test program. A short send fails too.
        ASSERT_EQ(send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }

    // Takes what has arrived; true once the listener has closed its side.
    bool poll() {
        char buffer[4096];
        for (;;) {
            ssize_t count = recv(fd_, buffer, sizeof buffer, 0);
            if (count > 0) {
                received_.append(buffer, std::size_t(count));
                continue;
            }
            // A count of 0 is an orderly close. An error other than "nothing there yet" counts as
            // closed as well, such as the reset TCP sends when a side closes with unread bytes.
            // Bytes received earlier are kept.
            if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed_ = true;
            return closed_;
        }
    }
    // Runs the main loop until the listener closes the connection; what it sent before.
    std::string untilClosed() {
        // An EXPECT, so that on a timeout the caller still gets what came and can report it.
        EXPECT_TRUE(runMainLoopUntil([&] { return poll(); }, 30));
        return received_;
    }
    const std::string& received() const { return received_; }

private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
    std::string received_;
};

// The parts of a reply the tests compare, as text. All three stay empty when no complete head
// came, so an empty status line stands for "closed without an answer".
struct Response {
    std::string statusLine;
    std::string contentLength;
    std::string body;
};

Response parsed(const std::string& reply) {
    Response response;
    const auto headEnd = reply.find("\r\n\r\n");
    if (headEnd == std::string::npos) return response;
    const std::string head = reply.substr(0, headEnd);
    response.statusLine = head.substr(0, head.find("\r\n"));
    // The leading line end ties the match to the start of a header line. The spelling must match
    // exactly.
    const std::string field = "\r\nContent-Length: ";
    if (auto at = head.find(field); at != std::string::npos) {
        auto start = at + field.size();
        // If this is the last header, the second find gives npos and substr simply runs to the end
        // of the head, which excludes the blank line.
        response.contentLength = head.substr(start, head.find("\r\n", start) - start);
    }
    response.body = reply.substr(headEnd + 4);
    return response;
}

// Gets the message by rethrowing, as an exception_ptr can't be read directly. The pointer must
// hold an exception, so call it only for a failed reply.
std::string failureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    }
    return {};
}

// The listener of one sign-in on the real main loop, its timers held for the test to move.
class ChatGPTLoopbackTest : public testing::Test {
protected:
    // Timers are held before authorize runs, so that the limits started by the sign-in wait for
    // queue.advance. The port is copied because the listener reports 0 once it has closed, and the
    // tests still need the old number to try it again.
    void SetUp() override {
        queue.holdTimers();
        loopback.authorize(
            "https://auth.openai.com", "https://api.openai.com", "host-1",
            [this](const std::string& url) {
                opened = url;
                return true;
            },
            [this](ChatReply<ChatGPTAuthorization> reply) { outcome = std::move(reply); });
        ASSERT_GT(loopback.port(), 0);
        port = loopback.port();
    }

    // The head a browser sends for `target`, with a host line for the listener.
    std::string get(const std::string& target) const {
        return "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
               "\r\nAccept: text/html\r\n\r\n";
    }
    std::string callback(const std::string& query) const { return "/auth/callback?" + query; }

    test::HeldTimersMainQueue queue;
    test::ManualClock clock;
    // Declared after the queue and the clock because its initializer uses both. "S" is the state a
    // redirect has to bring back: the tests send state=S for a match and state=T for a mismatch.
    ChatGPTLoopback loopback{ChatGPTSignInAttempt{"S", "N", "V", clock.now()}, std::nullopt, queue, clock};
    std::string opened;
    std::optional<ChatReply<ChatGPTAuthorization>> outcome;
    int port = 0;
};

TEST_F(ChatGPTLoopbackTest, OnlyTheRightRedirectEndsTheSignInAndEveryOtherRequestIsRefused) {
    EXPECT_NE(opened.find("&redirect_uri=http://127.0.0.1:" + std::to_string(port) + "/auth/callback&"),
              std::string::npos)
        << opened;
    const std::string host = "127.0.0.1:" + std::to_string(port);
    const std::string right = callback("code=C&state=S&client_id=client-mirl");
    struct Case {
        const char* what;
        std::string head;
    };
    // Each head departs from the accepted request in the respect its label names. A repeated state
    // is refused even though both copies are right.
    const Case refused[] = {
        {"HTTP/1.0", "GET " + right + " HTTP/1.0\r\nHost: " + host + "\r\n\r\n"},
        {"POST", "POST " + right + " HTTP/1.1\r\nHost: " + host + "\r\nContent-Length: 0\r\n\r\n"},
        {"localhost", "GET " + right + " HTTP/1.1\r\nHost: localhost:" + std::to_string(port) + "\r\n\r\n"},
        {"no space after the colon", "GET " + right + " HTTP/1.1\r\nHost:" + host + "\r\n\r\n"},
        {"favicon", get("/favicon.ico")},
        {"wrong state", get(callback("code=C&state=T&client_id=client-mirl"))},
        {"two states", get(callback("code=C&state=S&state=S&client_id=client-mirl"))},
        {"no query", get("/auth/callback")},
    };
    // All cases run against the same sign-in, so each one also shows that the refusals before it
    // left the listener working.
    for (const auto& c : refused) {
        RawClient client(port);
        ASSERT_TRUE(client.connected()) << c.what;
        client.write(c.head);
        Response response = parsed(client.untilClosed());
        EXPECT_EQ(response.statusLine, "HTTP/1.1 400 Bad Request") << c.what;
        // Lengths count UTF-8 bytes: the refusal text has 75, its curly apostrophe taking three,
        // and the accepted text 57. That difference of 18 is also the one between the two pages,
        // 276 and 258. Rewording a page changes its number here.
        EXPECT_EQ(response.contentLength, "276") << c.what;
        EXPECT_EQ(response.body.size(), 276u) << c.what;
        EXPECT_NE(response.body.find(refusedText), std::string::npos) << c.what;
        // The sign-in goes on waiting for the right redirect.
        EXPECT_FALSE(outcome) << c.what;
        EXPECT_EQ(loopback.port(), port) << c.what;
    }

    RawClient client(port);
    client.write(get(right));
    Response response = parsed(client.untilClosed());
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    EXPECT_EQ(response.contentLength, "258");
    EXPECT_EQ(response.body.size(), 258u);
    EXPECT_NE(response.body.find(acceptedText), std::string::npos);
    // No loop turn comes between the close and this check, so the outcome has to be delivered by
    // the time the client sees the connection close.
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->succeeded()) << failureText(outcome->error());
    EXPECT_EQ(outcome->value().code, "C");
    EXPECT_EQ(outcome->value().clientID, "client-mirl");
    // The port is closed once the page has gone out.
    EXPECT_EQ(loopback.port(), 0);
    RawClient late(port);
    EXPECT_FALSE(late.connected());
}

TEST_F(ChatGPTLoopbackTest, ADeclinedRedirectGetsTheRefusalPageAndEndsWithTheDeclinedText) {
    RawClient client(port);
    // The matching state makes this refusal final. With a wrong state the same status line would
    // leave the sign-in waiting.
    client.write(get(callback("error=access_denied&state=S")));
    Response response = parsed(client.untilClosed());
    EXPECT_EQ(response.statusLine, "HTTP/1.1 400 Bad Request");
    EXPECT_NE(response.body.find(refusedText), std::string::npos);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->succeeded());
    EXPECT_EQ(failureText(outcome->error()), chatGPTSignInDeclinedMessage);
    EXPECT_EQ(loopback.port(), 0);
}

TEST_F(ChatGPTLoopbackTest, AHeadSplitOverSeveralWritesIsAssembledBeforeItIsAnswered) {
    const std::string head = get(callback("code=C&state=S&client_id=client-mirl"));
    RawClient client(port);
    // Cut inside the request line, inside the host line and between the two final line ends.
    const std::size_t cuts[] = {7, head.find("Host:") + 9, head.size() - 2, head.size()};
    // The four writes are "GET /au", the rest up to "Host: 127", everything through the end of the
    // Accept line, and the last "\r\n" alone.
    std::size_t from = 0;
    for (std::size_t cut : cuts) {
        client.write(head.substr(from, cut - from));
        from = cut;
        settle();
        // After the last piece the answer may already be here and the connection closed, so the
        // checks for silence no longer apply.
        if (cut == head.size()) break;
        // Half a head gets no answer and keeps the connection open.
        EXPECT_FALSE(client.poll()) << cut;
        EXPECT_TRUE(client.received().empty()) << cut;
    }
    Response response = parsed(client.untilClosed());
    EXPECT_EQ(response.statusLine, "HTTP/1.1 200 OK");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
}

TEST_F(ChatGPTLoopbackTest, AFifthConnectionIsClosedWithoutAnAnswerWhileFourAreOpen) {
    std::vector<std::unique_ptr<RawClient>> open;
    for (int i = 0; i < 4; ++i) {
        open.push_back(std::make_unique<RawClient>(port));
        open.back()->write("GET /auth/callback");
    }
    // Lets the listener take the four connections and their unfinished heads before the fifth
    // arrives.
    settle();
    RawClient fifth(port);
    // The kernel accepts the handshake even over the limit; the refusal shows only as a close. The
    // request sent next is one that would sign in, so the missing outcome proves it went unheard.
    ASSERT_TRUE(fifth.connected());
    fifth.write(get(callback("code=C&state=S&client_id=client-mirl")));
    EXPECT_EQ(fifth.untilClosed(), "");
    EXPECT_FALSE(outcome);
    // The four are still heard: one of them finishes its head and signs in.
    for (const auto& client : open) EXPECT_FALSE(client->poll());
    // Continues the "GET /auth/callback" this client already sent, making one complete request
    // line.
    open[2]->write("?code=C&state=S&client_id=client-mirl HTTP/1.1\r\nHost: 127.0.0.1:" +
                   std::to_string(port) + "\r\n\r\n");
    EXPECT_EQ(parsed(open[2]->untilClosed()).statusLine, "HTTP/1.1 200 OK");
    ASSERT_TRUE(outcome);
    EXPECT_TRUE(outcome->succeeded());
    // The others close with the listener, unanswered.
    for (int i : {0, 1, 3}) EXPECT_EQ(open[std::size_t(i)]->untilClosed(), "") << i;
}

TEST_F(ChatGPTLoopbackTest, AConnectionThatStopsMidHeadIsClosedTenSecondsAfterItCame) {
    RawClient idle(port);
    idle.write("GET /auth/callback?code=C&state=S HTTP/1.1\r\n");
    // The connection must be accepted before time moves, or its ten seconds would start later.
    // 9999 ms then leaves it open and 1 ms more reaches 10,000.
    settle();
    queue.advance(9999ms);
    settle();
    EXPECT_FALSE(idle.poll());
    queue.advance(1ms);
    EXPECT_EQ(idle.untilClosed(), "");
    // The sign-in itself goes on.
    EXPECT_FALSE(outcome);
    RawClient next(port);
    next.write(get(callback("code=C&state=S&client_id=client-mirl")));
    EXPECT_EQ(parsed(next.untilClosed()).statusLine, "HTTP/1.1 200 OK");
}

TEST_F(ChatGPTLoopbackTest, AHeadPastSixteenKilobytesIsClosedWithoutAnAnswer) {
    struct Case {
        std::size_t size;
        bool answered;
    };
    // The wrong state keeps the sign-in alive, so both sizes can use one listener: at 16384 bytes
    // the head is read and refused with a page, at 16385 it gets nothing.
    for (const Case& c : {Case{16384, true}, Case{16385, false}}) {
        std::string head = get(callback("code=C&state=T"));
        // The padding line goes in before the final line end. "X-Pad: " takes 7 bytes and its line
        // end 2, hence the 9 subtracted to reach the exact size.
        head.insert(head.size() - 2, "X-Pad: " + std::string(c.size - head.size() - 9, 'p') + "\r\n");
        ASSERT_EQ(head.size(), c.size);
        RawClient client(port);
        client.write(head);
        EXPECT_EQ(parsed(client.untilClosed()).statusLine, c.answered ? "HTTP/1.1 400 Bad Request" : "")
            << c.size;
        EXPECT_FALSE(outcome) << c.size;
    }
}

TEST_F(ChatGPTLoopbackTest, TheAcceptedRedirectStillSignsInWhenTheTimeLimitFallsWhileItsPageGoesOut) {
    RawClient client(port);
    client.write(get(callback("code=C&state=S&client_id=client-mirl")));
    // One turn at a time: the page is on the wire before its write is reported done.
    bool timedOut = false;
    ASSERT_TRUE(runMainLoopUntil(
        [&] {
            client.poll();
            // Bytes received with no outcome yet mark the moment between sending the page and
            // finishing the sign-in. The flag makes the 300 seconds pass once.
            if (!timedOut && !client.received().empty() && !outcome) {
                timedOut = true;
                queue.advance(300s);
            }
            return outcome.has_value();
        },
        30));
    // Without this check the test could pass having missed that moment.
    EXPECT_TRUE(timedOut);
    ASSERT_TRUE(outcome->succeeded()) << failureText(outcome->error());
    EXPECT_EQ(outcome->value().code, "C");
    EXPECT_EQ(loopback.port(), 0);
}

TEST_F(ChatGPTLoopbackTest, NoRedirectWithinFiveMinutesEndsTheSignInAndClosesThePort) {
    RawClient waiting(port);
    waiting.write("GET /");
    settle();
    queue.advance(299s);
    EXPECT_FALSE(outcome);
    // 299 s and 1 s make the five minutes. The outcome is checked without a loop turn, so it must
    // be set while advance runs the due timer.
    queue.advance(1s);
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->succeeded());
    EXPECT_EQ(failureText(outcome->error()), chatGPTTimedOutMessage);
    EXPECT_EQ(waiting.untilClosed(), "");
    RawClient late(port);
    EXPECT_FALSE(late.connected());
}

}  // namespace
}  // namespace mirl
