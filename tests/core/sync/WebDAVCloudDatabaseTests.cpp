/*
 * Runs the WebDAV-backed cloud database against real WebDAV servers, loopback HTTP servers and a
 * bare socket, and checks what it stores, which error codes it gives and how it signs in. The
 * calls answer through callbacks, so a small helper pairs each call with a queue and runs that
 * queue until the callback has stored its answer; the tests then read as straight-line code.
 * Change tags and the fetch state returned by one call are fed into later ones, so the order of
 * saves and fetches inside a test matters. The mapping of errors and the reading of heads are
 * checked with hand-built responses and no server.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>

#include "core/base/AtomicFile.h"
#include "core/sync/DigestAuthentication.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/WebDAVCloudDatabase.h"
#include "support/LighttpdWebDAV.h"
#include "support/LoopbackServer.h"
#include "support/WaitingMainQueue.h"
#include "support/WebDAVPeers.h"

namespace mirl {
namespace {

using Code = CloudDatabaseError::Code;

// Reduces an error to its code so that one EXPECT_EQ can compare it. Both no error and an
// exception of another type give nullopt, so a nullopt here does not prove success; tests that
// need success check the pointer itself.
std::optional<Code> codeOf(const std::exception_ptr& error) {
    if (!error) return std::nullopt;
    try {
        std::rethrow_exception(error);
    } catch (const CloudDatabaseError& e) {
        return e.code();
    } catch (...) {
        return std::nullopt;
    }
}

// Calls into the database and runs the queue until the answer is there.
struct Database {
    // Declared before the database, whose constructor is handed it. Members are destroyed in
    // reverse order, so the queue also outlives the database.
    test::WaitingMainQueue queue;
    WebDAVCloudDatabase database;

    explicit Database(WebDAVAccount account) : database(queue, std::move(account)) {}

    // Null means the zone is there. The fallback after an unanswered call is null as well, so it
    // is the EXPECT_TRUE on runUntil that tells a missing answer from success.
    std::exception_ptr saveZone() {
        // Two layers: the outer optional says whether the callback has run, the pointer inside
        // says whether it brought an error.
        std::optional<std::exception_ptr> out;
        database.saveZone([&](std::exception_ptr e) { out = e; });
        EXPECT_TRUE(queue.runUntil([&] { return out.has_value(); }));
        return out.value_or(nullptr);
    }
    // With nullopt the fetch starts from nothing and lists every record; with the state of an
    // earlier fetch it gives only what differs from that state.
    std::pair<std::optional<CloudChanges>, std::exception_ptr> fetch(const std::optional<JsonValue>& state) {
        std::optional<std::pair<std::optional<CloudChanges>, std::exception_ptr>> out;
        database.fetchChanges(
            state, [&](std::optional<CloudChanges> c, std::exception_ptr e) { out.emplace(c, e); });
        EXPECT_TRUE(queue.runUntil([&] { return out.has_value(); }));
        return out.value_or(std::pair<std::optional<CloudChanges>, std::exception_ptr>{});
    }
    // One result covers the whole batch, with each record under saved or failed. If no answer
    // comes, both are empty, so a test that asserts a size stops there.
    CloudSaveResult save(std::vector<CloudRecord> records) {
        std::optional<CloudSaveResult> out;
        database.saveRecords(std::move(records), [&](CloudSaveResult r) { out = std::move(r); });
        EXPECT_TRUE(queue.runUntil([&] { return out.has_value(); }));
        return out.value_or(CloudSaveResult{});
    }
    // The fallback, couldNotDetermine without an error, differs from the wrong-password answer,
    // which has the same status but carries an error.
    std::pair<CloudAccountStatus, std::exception_ptr> account() {
        std::optional<std::pair<CloudAccountStatus, std::exception_ptr>> out;
        database.accountStatus([&](CloudAccountStatus s, std::exception_ptr e) { out.emplace(s, e); });
        EXPECT_TRUE(queue.runUntil([&] { return out.has_value(); }));
        return out.value_or(std::pair{CloudAccountStatus::couldNotDetermine, nullptr});
    }
    std::exception_ptr createKey(std::string body) {
        std::optional<std::exception_ptr> out;
        database.createKeyFile(std::move(body), [&](std::exception_ptr e) { out = e; });
        EXPECT_TRUE(queue.runUntil([&] { return out.has_value(); }));
        return out.value_or(nullptr);
    }
    // Drops the error, so nullopt stands for both no key file and a failed read.
    std::optional<std::string> readKey() {
        std::optional<std::string> out;
        // A missing key file is a valid answer with an empty body, so the body cannot show whether
        // the callback has run; this flag does.
        bool done = false;
        database.readKeyFile([&](std::optional<std::string> body, std::exception_ptr) {
            out = std::move(body);
            done = true;
        });
        EXPECT_TRUE(queue.runUntil([&] { return done; }));
        return out;
    }
};

// Follows two records through their life on one server: created, fetched, replaced, saved with an
// old tag, changed and removed on disk. The state from the first fetch and the tags from the first
// save are kept on purpose and used again once they are out of date.
TEST(WebDAVCloudDatabase, KeepsRecordsAsFilesWithTheirTagsOnARealServer) {
    test::LighttpdWebDAV server;
    Database db({server.address(), "sync", "secret words"});
    EXPECT_EQ(db.account().first, CloudAccountStatus::available);
    // Signing in works before the zone exists, but fetching from it is an error of its own and not
    // an empty list.
    EXPECT_EQ(codeOf(db.fetch(std::nullopt).second), Code::zoneNotFound);
    EXPECT_FALSE(db.saveZone());
    EXPECT_FALSE(db.saveZone());  // there already

    // A record without a tag is one the caller believes to be new.
    auto first =
        db.save({{"preferences", "{\"a\":1}", std::nullopt}, {"profile.A", "{\"b\":2}", std::nullopt}});
    // Fatal, because the lines below index into saved.
    ASSERT_EQ(first.saved.size(), 2u);
    EXPECT_TRUE(first.failed.empty());
    EXPECT_TRUE(first.saved[0].changeTag);
    // The zone is two folders below the server's root. Each record is one file there, named after
    // the record with .json added, and holds the body byte for byte.
    auto zone = server.folder() / "app.quorvel.mirl" / "MirlSyncV1";
    EXPECT_EQ(readFile(zone / "preferences.json"), "{\"a\":1}");

    auto [changes, error] = db.fetch(std::nullopt);
    ASSERT_FALSE(error);
    ASSERT_TRUE(changes);
    EXPECT_EQ(changes->records.size(), 2u);
    // Describes both records as they are now. It is used twice below, once with nothing changed
    // and once after one record was replaced and the other removed.
    auto state = changes->state;

    // Nothing new: nothing fetched.
    auto again = db.fetch(state);
    ASSERT_TRUE(again.first);
    EXPECT_TRUE(again.first->records.empty());
    EXPECT_TRUE(again.first->deletions.empty());

    // Another computer saves over the record: the old tag no longer fits.
    auto tagOfPreferences =
        first.saved[0].name == "preferences" ? first.saved[0].changeTag : first.saved[1].changeTag;
    // The tag was looked up by name, so the test does not depend on the order of the saved list.
    // This save carries the current tag and goes through, which gives the file a new one.
    auto newer = db.save({{"preferences", "{\"a\":2}", tagOfPreferences}});
    ASSERT_EQ(newer.saved.size(), 1u);
    EXPECT_NE(newer.saved[0].changeTag, tagOfPreferences);
    // Uses the tag from before the last save. The server holds {"a":2} under a newer tag, so
    // {"a":3} must not replace it.
    auto stale = db.save({{"preferences", "{\"a\":3}", tagOfPreferences}});
    ASSERT_EQ(stale.failed.size(), 1u);
    const auto& conflict = stale.failed.at("preferences");
    EXPECT_EQ(conflict.code(), Code::serverRecordChanged);
    // The conflict brings the server's body and its tag together, which is what a caller needs to
    // merge and save again without another fetch.
    ASSERT_TRUE(conflict.serverRecord);
    EXPECT_EQ(conflict.serverRecord->body, "{\"a\":2}");
    EXPECT_EQ(conflict.serverRecord->changeTag, newer.saved[0].changeTag);

    // A new record over one that exists is a conflict too.
    EXPECT_EQ(db.save({{"profile.A", "{}", std::nullopt}}).failed.at("profile.A").code(),
              Code::serverRecordChanged);

    // Changed and removed by hand: the fetch finds both.
    std::filesystem::remove(zone / "profile.A.json");
    // A file that is not a record must not turn up in the changes; the count of one record below
    // would be two if it did.
    writeFileAtomically(zone / "notes.txt", "not sync's", 0644);
    // Compared with the old state, preferences has another tag and is fetched again, while
    // profile.A has no file any more and is reported as deleted.
    auto later = db.fetch(state);
    ASSERT_TRUE(later.first) << codeOf(later.second).value_or(Code::partialFailure);
    ASSERT_EQ(later.first->records.size(), 1u);
    EXPECT_EQ(later.first->records[0].name, "preferences");
    EXPECT_EQ(later.first->deletions, (std::vector<std::string>{"profile.A"}));

    // Saving over the removed file with its old tag: the record is unknown.
    auto tagOfProfile =
        first.saved[0].name == "profile.A" ? first.saved[0].changeTag : first.saved[1].changeTag;
    // A tag with no file behind it gives unknownItem, whereas a tag that differs from an existing
    // file's gives serverRecordChanged. A caller can so tell a deletion from a conflict.
    EXPECT_EQ(db.save({{"profile.A", "{}", tagOfProfile}}).failed.at("profile.A").code(), Code::unknownItem);
}

// The key file can be created but not replaced: the second body is refused as a conflict and the
// first one stays readable. Two computers that both try to make a key so end up with the same one.
TEST(WebDAVCloudDatabase, TheKeyFileIsMadeOnce) {
    test::LighttpdWebDAV server;
    Database db({server.address(), "sync", "secret words"});
    ASSERT_FALSE(db.saveZone());
    EXPECT_FALSE(db.readKey());
    EXPECT_FALSE(db.createKey("{\"version\":1}"));
    // The body differs from the first on purpose, so that the read below shows which of the two
    // was kept.
    EXPECT_EQ(codeOf(db.createKey("{\"version\":2}")), Code::serverRecordChanged);
    EXPECT_EQ(db.readKey(), "{\"version\":1}");
}

TEST(WebDAVCloudDatabase, AWrongPasswordOrNoAccountIsSaidPlainly) {
    test::LighttpdWebDAV server;
    Database wrong({server.address(), "sync", "other words"});
    // A refused password leaves the status undetermined and puts the reason in the error; it is
    // not reported as noAccount.
    auto [status, error] = wrong.account();
    EXPECT_EQ(status, CloudAccountStatus::couldNotDetermine);
    EXPECT_EQ(codeOf(error), Code::notAuthenticated);
    EXPECT_EQ(codeOf(wrong.saveZone()), Code::notAuthenticated);
    // An empty user and password mean that no account is set up, which is a status of its own.
    Database none({server.address(), "", ""});
    EXPECT_EQ(none.account().first, CloudAccountStatus::noAccount);
}

TEST(WebDAVCloudDatabase, AServerThatIsDownIsUnreachable) {
    int port = 0;
    {
        // Started only to get a port number. At the end of the block the server is gone and
        // nothing listens on that port, so a connection is refused at once.
        test::LoopbackServer closed;
        closed.start();
        port = closed.port();
    }
    // The network is there (the server is on this computer): the server refused, not "offline".
    Database db({"http://127.0.0.1:" + std::to_string(port) + "/dav/", "sync", "pw"});
    auto error = db.account().second;
    EXPECT_EQ(codeOf(error), Code::serverUnreachable);
    EXPECT_EQ(syncStatusText(error), "couldn’t reach your server — changes are queued");
}

// A server that answers with line after line of head was reached: its answer is too large, and
// it is cut off instead of being held. The server is a bare socket, as no test server writes
// two million head lines.
TEST(WebDAVCloudDatabase, AnAnswerWithEndlessHeadsIsTooLarge) {
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    // Zeroed, so the port is 0 and the kernel picks a free one at bind.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // Listening starts before the thread and the client do, so a connection made before accept is
    // called waits in the backlog and is not refused.
    ASSERT_EQ(::listen(listener, 1), 0);
    // Writes the chosen port back into address, from where the URL below takes it in network byte
    // order.
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    // Written by the peer thread and read here only after join, so it needs no lock.
    std::size_t sentLines = 0;
    std::thread peer([listener, &sentLines] {
        int connection = ::accept(listener, nullptr, nullptr);
        if (connection < 0) return;
        std::string request;
        char chunk[4096];
        // Reads the whole request head before answering. An error or a closed connection ends the
        // loop too.
        while (request.find("\r\n\r\n") == std::string::npos) {
            auto got = ::recv(connection, chunk, sizeof chunk, 0);
            if (got <= 0) break;
            request.append(chunk, static_cast<std::size_t>(got));
        }
        std::string head = "HTTP/1.1 207 Multi-Status\r\n";
        // MSG_NOSIGNAL makes a send to a closed connection return an error; without it SIGPIPE
        // would end the whole test process.
        if (::send(connection, head.data(), head.size(), MSG_NOSIGNAL) > 0)
            for (; sentLines < 2'000'000; ++sentLines) {
                static const std::string line = "X-Filler: aaaaaaaaaaaaaaaa\r\n";
                // A failed send is how the peer notices that the client has hung up, and sentLines
                // then stays below the limit.
                if (::send(connection, line.data(), line.size(), MSG_NOSIGNAL) <= 0) break;
            }
        ::close(connection);
    });
    Database db({"http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/dav/", "sync", "pw"});
    auto error = db.account().second;
    // Must come before sentLines is read and before the listener is closed, as the thread uses
    // both.
    peer.join();
    ::close(listener);
    EXPECT_LT(sentLines, 2'000'000u) << "the client read every line";
    EXPECT_EQ(codeOf(error), Code::serverResponseLost);
    // The code alone is not enough: a transfer that broke off gives serverResponseLost as well, so
    // the text is compared to show that the size was the reason.
    try {
        std::rethrow_exception(error);
    } catch (const CloudDatabaseError& e) {
        EXPECT_STREQ(e.what(), "The server’s answer is too large.");
    } catch (...) {
        ADD_FAILURE() << "another error";
    }
}

// Plain http is accepted for a private address but not for a public name, https for a public name
// too. A user and password inside the address are refused even with https, and so are other
// schemes.
TEST(WebDAVCloudDatabase, OnlyHttpsOrTheLocalNetworkIsSpokenTo) {
    EXPECT_TRUE(isAllowedWebDAVAddress("https://dav.example/remote.php/dav/"));
    EXPECT_TRUE(isAllowedWebDAVAddress("http://192.168.1.10/dav/"));
    EXPECT_FALSE(isAllowedWebDAVAddress("http://dav.example/dav/"));
    EXPECT_FALSE(isAllowedWebDAVAddress("https://me:pw@dav.example/"));
    EXPECT_FALSE(isAllowedWebDAVAddress("ftp://dav.example/"));
    // The database applies the same rule itself, so an account with such an address fails with an
    // error when it is used.
    Database db({"http://dav.example/dav/", "sync", "pw"});
    EXPECT_EQ(codeOf(db.account().second), Code::serverRejectedRequest);
}

TEST(WebDAVCloudDatabase, EachRecordSucceedsOrFailsOnItsOwn) {
    test::LoopbackServer server;
    int puts = 0;
    server.server.Put(".*", [&](const httplib::Request& request, httplib::Response& response) {
        // Counts refused puts too, so the number in a tag is the place of that put among all of
        // them.
        ++puts;
        // Only the middle record fails. That profile.C is still saved shows that the batch goes on
        // after a failure.
        if (request.path.ends_with("profile.B.json")) {
            response.status = 507;
            return;
        }
        response.status = 201;
        response.set_header("ETag", "\"t" + std::to_string(puts) + "\"");
    });
    server.start();
    Database db({server.url("/dav/"), "sync", "pw"});
    auto result = db.save({{"profile.A", "{}", std::nullopt},
                           {"profile.B", "{}", std::nullopt},
                           {"profile.C", "{}", std::nullopt}});
    ASSERT_EQ(result.saved.size(), 2u);
    // The tag is kept just as the header gave it, quotes included. The first put gets "t1".
    EXPECT_EQ(result.saved[0].changeTag, "\"t1\"");
    EXPECT_EQ(result.failed.at("profile.B").code(), Code::quotaExceeded);
}

// Checks the mapping from a curl result and an HTTP status to an error code, with nullopt for
// success.
TEST(WebDAVCloudDatabase, StatusesMapToTheCodesSyncKnows) {
    struct Case {
        CURLcode result;
        long status;
        std::optional<Code> expected;
        // Splits one and the same curl failure in two: with a network the server is unreachable,
        // without one the computer is offline.
        bool networkAvailable = true;
    };
    // The status decides only when curl itself succeeded: CURLE_PARTIAL_FILE with status 200 is
    // still a lost response. 500 has no code of its own and ends as serverRejectedRequest, while
    // 502 and 504 count as a service that is unavailable for now.
    const Case cases[] = {
        {CURLE_OK, 201, std::nullopt},
        {CURLE_OK, 207, std::nullopt},
        {CURLE_OK, 401, Code::notAuthenticated},
        {CURLE_OK, 403, Code::permissionFailure},
        {CURLE_OK, 429, Code::requestRateLimited},
        {CURLE_OK, 502, Code::serviceUnavailable},
        {CURLE_OK, 504, Code::serviceUnavailable},
        {CURLE_OK, 507, Code::quotaExceeded},
        {CURLE_OK, 500, Code::serverRejectedRequest},
        {CURLE_COULDNT_CONNECT, 0, Code::serverUnreachable},
        {CURLE_COULDNT_RESOLVE_HOST, 0, Code::serverUnreachable},
        {CURLE_COULDNT_CONNECT, 0, Code::networkUnavailable, false},
        {CURLE_COULDNT_RESOLVE_HOST, 0, Code::networkUnavailable, false},
        {CURLE_OPERATION_TIMEDOUT, 0, Code::networkFailure},
        {CURLE_PARTIAL_FILE, 200, Code::serverResponseLost},
        {CURLE_GOT_NOTHING, 0, Code::serverResponseLost},
        {CURLE_PEER_FAILED_VERIFICATION, 0, Code::permissionFailure},
    };
    for (const auto& c : cases) {
        WebDAVResponse response;
        response.result = c.result;
        response.status = c.status;
        response.networkAvailable = c.networkAvailable;
        auto error = webDAVError(response);
        EXPECT_EQ(error ? std::optional<Code>(error->code()) : std::nullopt, c.expected)
            << c.result << " " << c.status;
    }
}

// The heads of an answer as curl hands them over, line by line: a challenge's head and then the
// answer's own, the later head replacing what the earlier said.
TEST(WebDAVCloudDatabase, AnAnswersHeadIsReadLineByLine) {
    struct Case {
        std::vector<std::string> lines;
        long status;
        std::optional<std::string> etag, lastModified;
        std::vector<std::string> challenges;
        bool digestOnly;
    };
    // Header names match in any case, and the scheme of a challenge is stored in lower case while
    // its parameters stay as sent. A Basic challenge next to the Digest one makes digestOnly
    // false. In the fourth case the second status line clears the tag and the challenge read
    // before it. In the last, blank values count as absent and lines without a name or a colon are
    // skipped.
    const Case cases[] = {
        {{"HTTP/1.1 200 OK\r\n", "ETag: \"a1\"\r\n", "Last-Modified: Tue, 29 Dec 2026 10:00:00 GMT\r\n",
          "\r\n"},
         200,
         "\"a1\"",
         "Tue, 29 Dec 2026 10:00:00 GMT",
         {},
         false},
        {{"HTTP/1.1 401 Unauthorized\r\n", "WWW-Authenticate: Digest realm=\"dav\", nonce=\"n\"\r\n", "\r\n"},
         401,
         std::nullopt,
         std::nullopt,
         {"digest realm=\"dav\", nonce=\"n\""},
         true},
        {{"HTTP/1.1 401 Unauthorized\r\n", "www-authenticate: Digest realm=\"a\"\r\n",
          "WWW-Authenticate: Basic realm=\"a\"\r\n"},
         401,
         std::nullopt,
         std::nullopt,
         {"digest realm=\"a\"", "basic realm=\"a\""},
         false},
        // The challenge's head goes with its tag; the answer's has none of its own.
        {{"HTTP/1.1 401 Unauthorized\r\n", "ETag: \"old\"\r\n", "WWW-Authenticate: Digest x\r\n", "\r\n",
          "HTTP/1.1 201 Created\r\n", "Content-Length: 0\r\n", "\r\n"},
         201,
         std::nullopt,
         std::nullopt,
         {},
         false},
        {{"ETag:   \r\n", "Last-Modified:\r\n", "no colon here\r\n", ":\r\n"},
         401,
         std::nullopt,
         std::nullopt,
         {},
         false},
    };
    for (const auto& c : cases) {
        WebDAVResponse response;
        response.status = c.status;
        // All lines go into the same response, since a later status line has to undo what earlier
        // lines left there.
        for (const auto& line : c.lines) readWebDAVHeaderLine(response, line);
        EXPECT_EQ(response.etag, c.etag) << c.lines.front();
        EXPECT_EQ(response.lastModified, c.lastModified) << c.lines.front();
        EXPECT_EQ(response.challenges, c.challenges) << c.lines.front();
        EXPECT_EQ(asksForDigestOnly(response), c.digestOnly) << c.lines.front();
    }
}

// A save over a record changed elsewhere is refused with the server's copy, whether the server
// tags files (lighttpd, Apache) or not (sabre/dav): then the tag is made from the content and the
// file is read before it is written. rclone's server honours no condition, so it is not here.
class ConflictsOnEachServer : public testing::TestWithParam<test::WebDAVPeerKind> {};

// Plays two computers with one database: the tag in seen is used once with success and then again
// when it is out of date. The same steps must hold for each server in the list, whatever it does
// about tags.
TEST_P(ConflictsOnEachServer, AStaleSaveIsRefusedWithTheServersCopy) {
    test::WebDAVPeer server(GetParam());
    Database db({server.address(), "sync", "secret words"});
    ASSERT_FALSE(db.saveZone());
    auto first = db.save({{"preferences", "{\"a\":1}", std::nullopt}});
    ASSERT_EQ(first.saved.size(), 1u);
    // A tag is required from the save itself, also where the server sends none.
    ASSERT_TRUE(first.saved[0].changeTag);
    auto [changes, error] = db.fetch(std::nullopt);
    ASSERT_TRUE(changes);
    ASSERT_EQ(changes->records.size(), 1u);
    // Taken from the fetch and not from the save, so the next save shows that a tag learned by
    // reading is good for writing.
    auto seen = changes->records[0].changeTag;
    ASSERT_TRUE(seen);

    auto newer = db.save({{"preferences", "{\"a\":2}", seen}});
    // The text after << is evaluated only if the assertion fails, so failed is not touched when it
    // is empty.
    ASSERT_EQ(newer.saved.size(), 1u) << newer.failed.begin()->second.what();
    ASSERT_TRUE(newer.saved[0].changeTag);
    EXPECT_NE(newer.saved[0].changeTag, seen);
    auto stale = db.save({{"preferences", "{\"a\":3}", seen}});
    ASSERT_EQ(stale.failed.size(), 1u);
    const auto& conflict = stale.failed.at("preferences");
    EXPECT_EQ(conflict.code(), Code::serverRecordChanged);
    ASSERT_TRUE(conflict.serverRecord);
    EXPECT_EQ(conflict.serverRecord->body, "{\"a\":2}");
    // With the tag the conflict brought, the save goes.
    auto merged = db.save({{"preferences", "{\"a\":4}", conflict.serverRecord->changeTag}});
    EXPECT_EQ(merged.saved.size(), 1u);
    EXPECT_EQ(readFile(server.folder() / "app.quorvel.mirl" / "MirlSyncV1" / "preferences.json"),
              "{\"a\":4}");
    // A new record over one that exists is a conflict too.
    EXPECT_EQ(db.save({{"preferences", "{}", std::nullopt}}).failed.at("preferences").code(),
              Code::serverRecordChanged);
}

// The last argument names each case after its server, so a failure shows which one it was.
INSTANTIATE_TEST_SUITE_P(Servers, ConflictsOnEachServer,
                         testing::Values(test::WebDAVPeerKind::lighttpd, test::WebDAVPeerKind::apache,
                                         test::WebDAVPeerKind::sabre),
                         [](const auto& info) { return std::string(test::webDAVPeerName(info.param)); });

// A Digest server that calls its nonce stale after three answers: one challenge at the start and
// one each time the nonce runs out, and the count grows with every request made with a nonce.
TEST(WebDAVSignIn, AStaleNonceIsRenewedWithOneChallengeAndTheCountStartsAgain) {
    test::LoopbackServer server;
    // The handler runs on the server's threads while the test thread reads seen at the end; the
    // lock covers seen, accepted and nonce.
    std::mutex lock;
    std::vector<std::string> seen;
    int accepted = 0;
    // Holds + and / so that a client which changes such characters on their way back would not
    // match.
    std::string nonce = "first+nonce/A";
    server.server.Get("/dav/.*", [&](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard guard(lock);
        // Answers 401 with the nonce that is valid now and notes why, so that seen becomes a full
        // record of the exchange.
        auto challenge = [&](const char* what, bool stale) {
            response.status = 401;
            response.set_header("WWW-Authenticate", "Digest realm=\"mirl\", nonce=\"" + nonce +
                                                        "\", qop=\"auth\", algorithm=MD5" +
                                                        (stale ? ", stale=true" : ""));
            seen.emplace_back(what);
        };
        auto header = request.get_header_value("Authorization");
        // Gives the first captured group of the pattern, or an empty string when the header has no
        // such field.
        auto field = [&](const char* pattern) {
            std::smatch match;
            return std::regex_search(header, match, std::regex(pattern)) ? match[1].str() : std::string();
        };
        if (!header.starts_with("Digest ")) return challenge("challenged", false);
        // The space before nonce keeps the pattern from matching inside cnonce. An old nonce is
        // answered with stale=true, which tells the client to try again with the new nonce and the
        // same password.
        if (field(" nonce=\"([^\"]*)\"") != nonce) return challenge("stale", true);
        auto count = field("nc=([0-9a-f]{8})");
        DigestChallenge expected{"mirl", nonce, std::nullopt, "MD5", true, false, false};
        // Builds the whole header again from the count and cnonce the client sent and compares the
        // text, so a wrong user, path, nonce or count ends as "refused" in seen.
        if (header != digestAuthorization(expected, "sync", "secret words", "GET", request.path,
                                          static_cast<std::uint32_t>(std::stoul(count, nullptr, 16)),
                                          field("cnonce=\"([^\"]*)\"")))
            return challenge("refused", false);
        seen.push_back(count);
        response.status = 200;
        response.set_content("ok", "text/plain");
        // Changes the nonce after the third and sixth accepted answers, so the fourth and seventh
        // requests arrive with an old one.
        if (++accepted % 3 == 0) nonce = "nonce-" + std::to_string(accepted);
    });
    server.start();
    test::WaitingMainQueue queue;
    WebDAVAccount account{server.url("/dav/"), "sync", "secret words"};
    // Each request must end with 200 for the caller; the 401 answers in between are dealt with
    // inside sendWebDAVRequest.
    for (int i = 0; i < 7; ++i) {
        std::optional<WebDAVResponse> answer;
        sendWebDAVRequest(queue, account,
                          {"GET", server.url("/dav/file" + std::to_string(i)), {}, std::nullopt}, 1024,
                          [&](WebDAVResponse r) { answer = std::move(r); });
        ASSERT_TRUE(queue.runUntil([&] { return answer.has_value(); }));
        EXPECT_EQ(answer->status, 200) << i;
        EXPECT_EQ(answer->body, "ok") << i;
    }
    std::lock_guard guard(lock);
    // Seven accepted requests, one first challenge and two stale ones make ten entries. Counts 2
    // and 3 follow without a new challenge, so the nonce is remembered from one call to the next,
    // and after each renewal the count starts at 1 again.
    EXPECT_EQ(seen, (std::vector<std::string>{"challenged", "00000001", "00000002", "00000003", "stale",
                                              "00000001", "00000002", "00000003", "stale", "00000001"}));
}

}  // namespace
}  // namespace mirl
