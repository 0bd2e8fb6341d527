/*
 * Checks how an interrupted download goes on from the bytes already on disk by means of HTTP range
 * requests. The first tests feed header texts and statuses straight to parseContentRange and
 * rangedAnswer. The others run a RangedDownloadTransfer against a loopback server: a test installs
 * the server's reply in answer, calls resume(), and then reads the files, the recorded request
 * headers and the outcome fields. SetUp leaves a four-byte partial, so a first resume is expected
 * to ask for byte 4 onwards.
 */
#include <gtest/gtest.h>

#include <mutex>

#include "core/downloads/RangedDownloadTransfer.h"
#include "support/DownloadFixture.h"
#include "support/LoopbackServer.h"
#include "support/WaitingMainQueue.h"

using namespace mirl;
using namespace mirl::test;

TEST(ContentRange, ReadsWellFormedByteRangesOnly) {
    struct Case {
        const char* text;
        std::optional<ContentRange> range;
    };
    const Case cases[] = {
        {"bytes 0-9/10", ContentRange{0, 9, 10}},
        {"Bytes  409600-1999999/2000000 ", ContentRange{409600, 1999999, 2000000}},
        {"bytes 5-9/*", ContentRange{5, 9, std::nullopt}},
        {"bytes 9-5/10", std::nullopt},
        {"bytes 0-10/10", std::nullopt},
        {"bytes */10", std::nullopt},
        {"items 0-9/10", std::nullopt},
        {"bytes -1-9/10", std::nullopt},
        {"bytes 0-9/", std::nullopt},
        {"bytes 0-99999999999999999999/1", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(parseContentRange(c.text), c.range) << c.text;
}

TEST(ContentRange, AnAnswerAppendsOnlyTheBytesThatFollow) {
    struct Case {
        long status;
        std::optional<ContentRange> range;
        std::int64_t kept;
        RangedAnswer answer;
    };
    // With 100 bytes kept, positions 0 to 99 are on disk, so only a 206 that starts at 100 can be
    // appended. One starting at 0 is refused even though it holds the missing bytes. A 200 brings
    // the whole file and replaces what was kept.
    const Case cases[] = {
        {206, ContentRange{100, 199, 200}, 100, RangedAnswer::append},
        {206, ContentRange{0, 199, 200}, 100, RangedAnswer::refuse},
        {206, std::nullopt, 100, RangedAnswer::refuse},
        {200, std::nullopt, 100, RangedAnswer::rewrite},
        {412, std::nullopt, 100, RangedAnswer::refuse},
        {416, std::nullopt, 100, RangedAnswer::refuse},
        {500, std::nullopt, 100, RangedAnswer::refuse},
    };
    for (const auto& c : cases) EXPECT_EQ(rangedAnswer(c.status, c.range, c.kept), c.answer) << c.status;
}

namespace {

// A ranged resume against a loopback server, on the program's HTTP worker.
struct RangedTransferTest : ::testing::Test {
    void SetUp() override {
        server.server.Get("/file", [this](const httplib::Request& req, httplib::Response& res) {
            // Handlers run on the server's threads while the test reads the same list through
            // header(), hence the lock. Only /file is recorded, so request numbers don't count the
            // redirect from /hop.
            std::lock_guard guard(mutex);
            requests.push_back(req.headers);
            if (!answer) return;
            answer(req, res);
        });
        server.server.Get("/hop", [this](const httplib::Request&, httplib::Response& res) {
            res.set_redirect(redirectTo);
        });
        server.start();
        // The temporary stream closes at the end of this statement, so "0123" is on disk before
        // any transfer looks at the partial.
        std::ofstream(partial(), std::ios::binary) << body.substr(0, 4);
    }

    std::filesystem::path transfer() const { return folder / "T"; }
    std::filesystem::path partial() const { return folder / "T.partial"; }
    std::string header(std::size_t request, const std::string& name) {
        std::lock_guard guard(mutex);
        // at() throws when that request never arrived, while a header that was not sent gives an
        // empty text.
        auto found = requests.at(request).find(name);
        return found == requests.at(request).end() ? "" : found->second;
    }

    // Runs a resume of /file into the transfer file until it ends.
    void resume(std::string path = "/file") {
        DownloadResumeData data;
        data.address = server.url(path);
        data.entityTag = "\"v1\"";
        data.name = "f.bin";
        auto transfer = std::make_shared<RangedDownloadTransfer>(queue, data, DownloadSession{"session=ok", "agent/1"});
        transfer->follow({.decideDestination =
                              [&](const DownloadResponse&, const std::string& name, DestinationAnswer answer) {
                                  suggested = name;
                                  // The local shared_ptr is also called transfer and hides the
                                  // method, hence this->. Here answer is the callback's parameter,
                                  // not the server reply of the same name.
                                  answer(this->transfer());
                              },
                          .finished = [&] { finished = true; },
                          .failed =
                              [&](const std::string& message, std::optional<Bytes> data) {
                                  failure = message;
                                  resumeData = data;
                              }});
        // Ends on either outcome, and a failed assertion only leaves resume(), so the tests still
        // check finished or failure themselves. The outcome fields are not cleared here: a second
        // resume needs failure reset first, or this wait ends at once.
        ASSERT_TRUE(queue.runUntil([&] { return finished || failure; }));
    }

    // Chunked, so the server library leaves the body as the handler makes it.
    static void send(httplib::Response& res, std::string bytes) {
        // The bytes are captured by value because the provider runs after the handler has
        // returned.
        res.set_chunked_content_provider("application/octet-stream", [bytes](std::size_t, httplib::DataSink& sink) {
            sink.write(bytes.data(), bytes.size());
            sink.done();
            return true;
        });
    }

    TempDir folder;
    WaitingMainQueue queue;
    LoopbackServer server;
    std::mutex mutex;
    std::vector<httplib::Headers> requests;
    std::function<void(const httplib::Request&, httplib::Response&)> answer;
    std::string redirectTo;
    const std::string body = "0123456789";
    std::string suggested;
    bool finished = false;
    std::optional<std::string> failure;
    std::optional<Bytes> resumeData;
};

}  // namespace

TEST_F(RangedTransferTest, ThePartialGrowsByTheRestOfTheSameFile) {
    answer = [this](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 4-9/10");
        send(res, body.substr(4));
    };
    resume();
    ASSERT_TRUE(finished) << failure.value_or("");
    EXPECT_EQ(suggested, "f.bin");
    EXPECT_EQ(fileText(transfer()), body);
    EXPECT_FALSE(std::filesystem::exists(partial()));
    // The offset comes from the partial's size: four bytes, positions 0 to 3, are there already.
    EXPECT_EQ(header(0, "Range"), "bytes=4-");
    // With If-Range the server sends the rest only while the file still carries this tag, and the
    // whole file otherwise, so parts of two versions are not joined.
    EXPECT_EQ(header(0, "If-Range"), "\"v1\"");
    EXPECT_EQ(header(0, "Cookie"), "session=ok");
    EXPECT_EQ(header(0, "User-Agent"), "agent/1");
    // A compressed answer would count its range in other bytes than those in the partial.
    EXPECT_EQ(header(0, "Accept-Encoding"), "identity");
}

// The twelve new bytes must replace the partial; "0123" left in front of them would mix two
// versions of the file.
TEST_F(RangedTransferTest, AWholeAnswerWritesTheFileAgain) {
    answer = [](const httplib::Request&, httplib::Response& res) {
        // Set, or the server library calls any answer to a ranged request partial.
        res.status = 200;
        res.set_header("ETag", "\"v2\"");
        send(res, "abcdefghijkl");
    };
    resume();
    ASSERT_TRUE(finished) << failure.value_or("");
    EXPECT_EQ(fileText(transfer()), "abcdefghijkl");
}

TEST_F(RangedTransferTest, AnAnswerThatCantResumeKeepsThePartialAndStartsAgainNextTime) {
    answer = [](const httplib::Request&, httplib::Response& res) { res.status = 416; };
    resume();
    ASSERT_TRUE(failure);
    EXPECT_EQ(fileText(partial()), "0123");
    ASSERT_TRUE(resumeData);
    auto next = decodeResumeData(*resumeData);
    ASSERT_TRUE(next);
    // Without a validator the next attempt has nothing to tie a range to, so it can't repeat the
    // request that was just refused.
    EXPECT_EQ(next->rangeValidator(), std::nullopt);
}

TEST_F(RangedTransferTest, ADroppedConnectionKeepsWhatCameForTheNextResume) {
    answer = [](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 4-9/10");
        res.set_chunked_content_provider("application/octet-stream", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset > 0) return false;  // the connection goes after two bytes
            sink.write("45", 2);
            return true;
        });
    };
    resume();
    ASSERT_TRUE(failure);
    // The four bytes from SetUp and the two that arrived before the break.
    EXPECT_EQ(fileText(partial()), "012345");
    ASSERT_TRUE(resumeData);
    // Unlike after a 416, the tag is kept, since the same file can still be continued.
    EXPECT_EQ(decodeResumeData(*resumeData)->rangeValidator(), "\"v1\"");

    answer = [this](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 6-9/10");
        send(res, body.substr(6));
    };
    failure.reset();
    resume();
    ASSERT_TRUE(finished) << failure.value_or("");
    // Request 1 is the second one; it starts at 6 because the partial had grown to six bytes.
    EXPECT_EQ(header(1, "Range"), "bytes=6-");
    EXPECT_EQ(fileText(transfer()), body);
}

TEST_F(RangedTransferTest, ARedirectNeverLeavesAnHttpsAddressForAPlainOne) {
    // A plain address may move to another plain one and is followed there.
    answer = [this](const httplib::Request&, httplib::Response& res) {
        res.status = 206;
        res.set_header("Content-Range", "bytes 4-9/10");
        send(res, body.substr(4));
    };
    redirectTo = server.url("/file");
    resume("/hop");
    ASSERT_TRUE(finished) << failure.value_or("");

    // What once came over https never resumes over http.
    DownloadResumeData secure;
    secure.address = "https://127.0.0.1:1/file";
    secure.finalAddress = server.url("/file");
    secure.entityTag = "\"v1\"";
    // The mixed pair of addresses is refused on decoding, before any request could be made.
    EXPECT_EQ(decodeResumeData(encodeResumeData(secure)), std::nullopt);
}
