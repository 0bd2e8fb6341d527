/*
 * Keeps a sync server in memory, so that tests can run sync without a network. A FakeCloudServer
 * holds the records and the faults a test sets, and each FakeCloudDatabase made on it works on
 * that same state, which is how two computers see each other's saves. Calls do their work in tasks
 * posted to the main queue, so no callback runs inside the call itself, and a fault set before the
 * queue runs still takes effect.
 */
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/sync/CloudDatabase.h"

namespace mirl::test {

// The server's side of a fake cloud database: records with tags, shared by every database made
// on it, and the faults a test sets.
struct FakeCloudServer {
    // Only fetchChanges fails while this is false. Saving records doesn't look at it.
    bool zone = false;
    std::map<std::string, CloudRecord> records;
    // One count serves all records, so no tag is given out twice.
    int nextTag = 1;
    CloudAccountStatus account = CloudAccountStatus::available;
    // Fails the account answer alone. If down is set too, down wins.
    std::optional<CloudDatabaseError::Code> accountError;
    // Every call fails with this while set.
    std::optional<CloudDatabaseError::Code> down;
    // A save of this record fails with the code.
    std::map<std::string, CloudDatabaseError::Code> refuse;
    // The size of each saveRecords call, in order. Calls that fail are entered too.
    std::vector<std::size_t> batches;
    // Counts failed fetches as well, as it goes up before the faults are checked.
    int fetches = 0;
    // Holds the next account answer until the test releases it.
    bool holdAccount = false;
    // Calling an entry doesn't answer yet: it posts the answer to the main queue, which must then
    // run.
    std::vector<std::function<void()>> heldAnswers;

    // The quotes belong to the tag: the first one is "1" with its quotes, the next "2".
    std::string tag() { return "\"" + std::to_string(nextTag++) + "\""; }
};

class FakeCloudDatabase final : public CloudDatabase {
public:
    FakeCloudDatabase(FakeCloudServer& server, MainQueue& queue, std::string account = "me@fake")
        : server_(server), queue_(queue), account_(std::move(account)) {}

    std::string accountID() const override { return account_; }

    void accountStatus(std::function<void(CloudAccountStatus, std::exception_ptr)> done) override {
        auto answer = [this, done] {
            if (server_.down) return done(CloudAccountStatus::couldNotDetermine, error(*server_.down));
            if (server_.accountError)
                return done(CloudAccountStatus::couldNotDetermine, error(*server_.accountError));
            done(server_.account, nullptr);
        };
        // Looked at when the call is made, whereas the answer reads the faults only when it runs.
        if (server_.holdAccount) {
            server_.heldAnswers.push_back([this, answer] { queue_.post(answer); });
            return;
        }
        queue_.post(answer);
    }
    void saveZone(std::function<void(std::exception_ptr)> done) override {
        queue_.post([this, done] {
            if (server_.down) return done(error(*server_.down));
            server_.zone = true;
            done(nullptr);
        });
    }
    // Takes the records along with the zone, and succeeds even if there was no zone.
    void deleteZone(std::function<void(std::exception_ptr)> done) override {
        queue_.post([this, done] {
            if (server_.down) return done(error(*server_.down));
            server_.zone = false;
            server_.records.clear();
            done(nullptr);
        });
    }
    void fetchChanges(const std::optional<JsonValue>& state,
                      std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done) override {
        // The old listing is copied now, since the state is only a reference and the task runs
        // after this call has returned.
        std::map<std::string, std::string> before;
        if (state)
            for (const auto& [name, tag] : (*state)["listing"].asObject()) before[name] = tag.asString();
        queue_.post([this, done, before] {
            ++server_.fetches;
            if (server_.down) return done(std::nullopt, error(*server_.down));
            if (!server_.zone) return done(std::nullopt, error(CloudDatabaseError::zoneNotFound));
            CloudChanges changes;
            JsonValue::Object listing;
            // With a at tag 1 and b at tag 2 before, and a at tag 3 and c at tag 4 now, a and c
            // come back as records and b as a deletion.
            for (const auto& [name, record] : server_.records) {
                // A record that a test puts in by hand needs a tag, as it is dereferenced here.
                listing.emplace_back(name, *record.changeTag);
                auto seen = before.find(name);
                if (seen == before.end() || seen->second != *record.changeTag)
                    changes.records.push_back(record);
            }
            for (const auto& [name, tag] : before)
                if (!server_.records.contains(name)) changes.deletions.push_back(name);
            changes.state = JsonValue::object({{"listing", JsonValue::object(std::move(listing))}});
            done(std::move(changes), nullptr);
        });
    }
    void saveRecords(std::vector<CloudRecord> records, std::function<void(CloudSaveResult)> done) override {
        queue_.post([this, records = std::move(records), done] {
            server_.batches.push_back(records.size());
            CloudSaveResult result;
            // Each record succeeds or fails under its own name, so one refusal doesn't hold up the
            // rest of the batch.
            for (const auto& record : records) {
                if (server_.down) {
                    result.failed.emplace(record.name, CloudDatabaseError(*server_.down, "down"));
                    continue;
                }
                if (auto refused = server_.refuse.find(record.name); refused != server_.refuse.end()) {
                    result.failed.emplace(record.name, CloudDatabaseError(refused->second, "refused"));
                    continue;
                }
                auto current = server_.records.find(record.name);
                bool exists = current != server_.records.end();
                // A record with a tag must match the stored one, and a record without a tag must
                // not exist yet. Otherwise nothing is overwritten: a missing record gives
                // unknownItem, and an existing one gives serverRecordChanged along with the
                // server's copy, so that the caller can merge.
                if (record.changeTag ? (!exists || current->second.changeTag != record.changeTag) : exists) {
                    if (!exists) {
                        result.failed.emplace(record.name,
                                              CloudDatabaseError(CloudDatabaseError::unknownItem, "gone"));
                    } else {
                        CloudDatabaseError changed(CloudDatabaseError::serverRecordChanged, "changed");
                        changed.serverRecord = current->second;
                        result.failed.emplace(record.name, changed);
                    }
                    continue;
                }
                // Even an unchanged body gets a new tag, so the next fetch from an older listing
                // reports it.
                auto saved = CloudRecord{record.name, record.body, server_.tag()};
                server_.records[record.name] = saved;
                result.saved.push_back(saved);
            }
            done(std::move(result));
        });
    }
    void readKeyFile(std::function<void(std::optional<std::string>, std::exception_ptr)> done) override {
        queue_.post([done] { done(std::nullopt, nullptr); });
    }
    // Reports success but keeps nothing: readKeyFile still finds no key file afterwards.
    void createKeyFile(std::string, std::function<void(std::exception_ptr)> done) override {
        queue_.post([done] { done(nullptr); });
    }

private:
    static std::exception_ptr error(CloudDatabaseError::Code code) {
        return std::make_exception_ptr(CloudDatabaseError(code, "fake"));
    }

    // Both are borrowed and must outlive the database and its posted tasks.
    FakeCloudServer& server_;
    MainQueue& queue_;
    std::string account_;
};

}  // namespace mirl::test
