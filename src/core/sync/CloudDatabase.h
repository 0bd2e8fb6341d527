#pragma once

#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/base/JsonValue.h"

namespace mirl {

// One record as the server holds it: its name, its file and its change tag.
struct CloudRecord {
    std::string name;
    std::string body;
    std::optional<std::string> changeTag;

    bool operator==(const CloudRecord&) const = default;
};

// What the server or the way to it did wrong, by the codes sync's failure handling knows.
class CloudDatabaseError : public std::runtime_error {
public:
    enum Code : int {
        partialFailure = 2,
        networkUnavailable = 3,
        networkFailure = 4,
        serviceUnavailable = 6,
        requestRateLimited = 7,
        notAuthenticated = 9,
        permissionFailure = 10,
        unknownItem = 11,
        serverRecordChanged = 14,
        serverRejectedRequest = 15,
        quotaExceeded = 25,
        zoneNotFound = 26,
        userDeletedZone = 28,
        serverResponseLost = 34,
        // Past the codes above: the network is there but the server takes no connection.
        serverUnreachable = 1001,
    };

    CloudDatabaseError(Code code, const std::string& message) : std::runtime_error(message), code_(code) {}
    Code code() const { return code_; }
    // With serverRecordChanged: the record as the server has it now.
    std::optional<CloudRecord> serverRecord;
    // The server's HTTP status, when it answered with an error of its own.
    std::optional<long> httpStatus;

private:
    Code code_;
};

enum class CloudAccountStatus { available, noAccount, couldNotDetermine };

// What changed in the zone since the state handed in.
struct CloudChanges {
    std::vector<CloudRecord> records;
    std::vector<std::string> deletions;
    // The state to hand back next time.
    JsonValue state;
};

// Each record is saved on its own: some may fail while others are saved.
struct CloudSaveResult {
    std::vector<CloudRecord> saved;
    std::map<std::string, CloudDatabaseError> failed;
};

// Records the tag of a record this computer saved in the fetch state, so the next fetch neither
// takes it for a change nor misses that it went.
void noteSavedInState(std::optional<JsonValue>& state, const std::string& name,
                      const std::optional<std::string>& tag);

// The server sync keeps its records in: a container folder with the key file and one zone of
// records. Every answer comes on the main queue; an error is a CloudDatabaseError.
class CloudDatabase {
public:
    virtual ~CloudDatabase() = default;

    // "<user>@<address>", the account the sync state belongs to.
    virtual std::string accountID() const = 0;
    virtual void accountStatus(std::function<void(CloudAccountStatus, std::exception_ptr)> done) = 0;
    // Makes the container and the zone; a zone that exists already is no error.
    virtual void saveZone(std::function<void(std::exception_ptr)> done) = 0;
    virtual void deleteZone(std::function<void(std::exception_ptr)> done) = 0;
    virtual void fetchChanges(const std::optional<JsonValue>& state,
                              std::function<void(std::optional<CloudChanges>, std::exception_ptr)> done) = 0;
    virtual void saveRecords(std::vector<CloudRecord> records, std::function<void(CloudSaveResult)> done) = 0;
    // The key file's text, none when there is none yet.
    virtual void readKeyFile(std::function<void(std::optional<std::string>, std::exception_ptr)> done) = 0;
    // Writes the key file only when there is none; a file made meanwhile elsewhere is
    // serverRecordChanged.
    virtual void createKeyFile(std::string body, std::function<void(std::exception_ptr)> done) = 0;
};

}  // namespace mirl
