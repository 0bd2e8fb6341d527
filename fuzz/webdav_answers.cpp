// The sync server's answers, one after another, to every exchange of the WebDAV database: each
// answer is a line "<curl result> <status>", head lines, an empty line and the body, answers
// parted by a line "--answer--"; once they run out the server can't be reached. Every call is
// answered once, asks only inside the account's folder, reads no body past its cap, and every
// record ends saved or failed, never both; fetched records carry a tag.
#include <charconv>
#include <deque>
#include <set>

#include "FuzzSupport.h"
#include "core/base/MainQueue.h"
#include "core/sync/SyncSealing.h"
#include "core/sync/WebDAVCloudDatabase.h"
#include "core/sync/WebDAVMultistatus.h"

using namespace mirl;

namespace {

// Tasks run only inside run(), on the caller's thread and in the order posted, so one input always
// replays the same way.
class RunQueue final : public MainQueue {
public:
    TaskID post(std::function<void()> task) override { return postAfter({}, std::move(task)); }
    // The delay is dropped: a task posted for later joins the end of the queue at once, so no run
    // waits on a clock. Ids start at 1.
    TaskID postAfter(std::chrono::nanoseconds, std::function<void()> task) override {
        tasks.push_back(std::move(task));
        return ++posted;
    }
    // A cancelled task stays queued and run() still calls it.
    void cancel(TaskID) override {}
    void run() {
        while (!tasks.empty()) {
            // The task leaves the queue before it is called, and whatever it posts is run by the
            // same loop, so run() returns only once a whole chain of exchanges has ended.
            auto task = std::move(tasks.front());
            tasks.pop_front();
            task();
        }
    }
    std::deque<std::function<void()>> tasks;
    TaskID posted = 0;
};

constexpr std::string_view address = "https://dav.example/files/me/";
// The newlines on both sides belong to the separator, so the marker counts only as a whole line,
// and a body loses the newline before it.
constexpr std::string_view separator = "\n--answer--\n";

// Text that doesn't start with a number, or one too large for a long, gives 0; what follows the
// digits is ignored, so "207 x" gives 207.
long number(std::string_view text) {
    long value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

// One answer as the exchange would have read it, the body cut at `limit` as the client cuts it.
WebDAVResponse answerFrom(std::string_view text, std::size_t limit) {
    WebDAVResponse response;
    auto [first, rest] = fuzz::lineAndRest(text);
    auto space = first.find(' ');
    // The cast to unsigned comes before the remainder, so a negative number can't give a negative
    // code: the result is 0 to 99, and "107" becomes 7.
    response.result = static_cast<CURLcode>(static_cast<unsigned long>(number(first.substr(0, space))) % 100);
    if (space != std::string_view::npos) response.status = number(first.substr(space + 1));
    while (!rest.empty()) {
        auto end = rest.find('\n');
        auto line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        // The empty line has already been taken off `rest`, which now holds exactly the body.
        if (line.empty() || line == "\r") break;
        readWebDAVHeaderLine(response, line);
    }
    // A body of exactly `limit` bytes passes whole; one byte more replaces the result the input
    // named with a write error.
    if (rest.size() > limit) {
        response.tooLarge = true;
        response.result = CURLE_WRITE_ERROR;
        rest = rest.substr(0, limit);
    }
    response.body = std::string(rest);
    return response;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::deque<std::string_view> answers;
    for (auto input = fuzz::text(data, size);;) {
        auto end = input.find(separator);
        // Pushed before the end is tested, so even empty input gives one answer, whose result
        // reads as 0.
        answers.push_back(input.substr(0, end));
        if (end == std::string_view::npos) break;
        input.remove_prefix(end + separator.size());
    }
    RunQueue queue;
    WebDAVCloudDatabase database(
        queue, {std::string(address), "me", "secret"},
        [&](const WebDAVAccount& account, WebDAVRequest request, std::size_t limit,
            std::function<void(WebDAVResponse)> done) {
            static const std::set<std::string> methods = {"GET", "PUT", "PROPFIND", "MKCOL", "DELETE"};
            fuzz::require(methods.contains(request.method));
            fuzz::require(request.url.starts_with(account.address));
            WebDAVResponse response;
            response.result = CURLE_COULDNT_CONNECT;
            if (!answers.empty()) {
                response = answerFrom(answers.front(), limit);
                answers.pop_front();
            }
            fuzz::require(response.body.size() <= limit);
            // The answer is posted, not given here, so `done` never runs inside the call that sent
            // the request.
            queue.post([done = std::move(done), response = std::move(response)] { done(response); });
        });

    // Counts callbacks over all the calls below; one left out or run twice shifts the total
    // checked at the end.
    int answered = 0;
    database.accountStatus([&](CloudAccountStatus status, std::exception_ptr error) {
        ++answered;
        fuzz::require((status == CloudAccountStatus::available) == !error);
    });
    // Drained before the next call, so each operation takes its answers from the front before
    // another starts.
    queue.run();
    database.saveZone([&](std::exception_ptr) { ++answered; });
    queue.run();

    // An earlier state that already knows two records; the quotes are part of each tag.
    std::optional<JsonValue> state = JsonValue::object(
        {{"listing", JsonValue::object({{"preferences", "\"a\""}, {"profile.A1", "\"b\""}})}});
    database.fetchChanges(state, [&](std::optional<CloudChanges> changes, std::exception_ptr error) {
        ++answered;
        // Exactly one of the two arrives: changes or an error.
        fuzz::require(changes.has_value() != static_cast<bool>(error));
        if (!changes) return;
        std::set<std::string> names;
        for (const auto& record : changes->records) {
            fuzz::require(record.changeTag && !record.changeTag->empty());
            fuzz::require(record.body.size() <= syncRecordFileByteLimit);
            fuzz::require(recordFileName(record.name).has_value());
            names.insert(record.name);
        }
        // A name can't come back both as a fetched record and as a deletion.
        for (const auto& gone : changes->deletions) fuzz::require(!names.contains(gone));
        fuzz::require(changes->state.isObject());
    });
    queue.run();

    // One record without a tag, one with the tag the state above lists, one with a tag of another
    // form, and one whose name points out of the folder. That last one must still be accounted
    // for, as saved or failed.
    std::vector<CloudRecord> records = {{"preferences", "{\"a\":1}", std::nullopt},
                                        {"profile.A1", "{\"b\":2}", "\"b\""},
                                        {"chat.C3", "{\"c\":3}", "mirl-content:00"},
                                        {"../key", "{}", std::nullopt}};
    database.saveRecords(records, [&](CloudSaveResult result) {
        ++answered;
        fuzz::require(result.saved.size() + result.failed.size() == records.size());
        for (const auto& saved : result.saved) {
            fuzz::require(!result.failed.contains(saved.name));
            fuzz::require(saved.changeTag && !saved.changeTag->empty());
        }
        // A conflict has to bring the server's record with its tag; other errors may come without
        // one.
        for (const auto& [name, error] : result.failed)
            if (error.code() == CloudDatabaseError::serverRecordChanged)
                fuzz::require(error.serverRecord && error.serverRecord->changeTag);
    });
    queue.run();

    database.readKeyFile([&](std::optional<std::string> key, std::exception_ptr error) {
        ++answered;
        // Neither a key nor an error is allowed too; only both together is wrong.
        fuzz::require(!(key && error));
    });
    queue.run();
    database.createKeyFile("{}", [&](std::exception_ptr) { ++answered; });
    queue.run();
    database.deleteZone([&](std::exception_ptr) { ++answered; });
    queue.run();
    // One for each of the seven database calls above, whatever their outcome.
    fuzz::require(answered == 7);
    return 0;
}
