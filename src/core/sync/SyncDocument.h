#pragma once

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/Uuid.h"

namespace mirl {

// What stops a sync operation; the message is the text the sync status shows.
class ICloudSyncFailure : public std::runtime_error {
public:
    enum class Kind { invalidData, tooLarge, accountChanged, unavailable };

    explicit ICloudSyncFailure(Kind kind);
    Kind kind() const { return kind_; }
    static const char* description(Kind kind);

private:
    Kind kind_;
};

// The largest counter a stamp may carry, and the largest from which staging still takes one
// more step.
inline constexpr std::uint64_t syncCounterLimit = 18446744073709551613ULL;
inline constexpr std::uint64_t syncStoredCounterLimit = syncCounterLimit - 1;
inline constexpr std::size_t syncDocumentFieldLimit = 4096;
inline constexpr std::size_t syncFieldNameByteLimit = 128;
inline constexpr std::size_t syncDeviceCharacterLimit = 64;
// The JSON of a document sent or received.
inline constexpr std::size_t syncPayloadByteLimit = 700000;

// When a field value was written, and by which computer: ordered by counter, then by device.
struct SyncStamp {
    std::uint64_t counter = 0;
    std::string device;

    bool operator==(const SyncStamp&) const = default;
    std::strong_ordering operator<=>(const SyncStamp& other) const {
        if (auto order = counter <=> other.counter; order != 0) return order;
        return device.compare(other.device) <=> 0;
    }
};

// One field: a value (JSON text) or, absent, its stamped removal.
struct SyncField {
    std::optional<Bytes> value;
    SyncStamp stamp;

    bool operator==(const SyncField&) const = default;
};

// A synced document, merged field by field; once deleted on either side it stays deleted.
struct SyncDocument {
    std::int64_t version = 1;
    std::map<std::string, SyncField> fields;
    bool deleted = false;

    static SyncDocument tombstone() { return SyncDocument{1, {}, true}; }

    // Merges a remote document into this one by stamps. Throws invalidData (nothing changed)
    // when the remote document breaks the limits, tooLarge when the result holds too many
    // fields (this document is then already changed: merge into a copy).
    void merge(const SyncDocument& remote);

    bool operator==(const SyncDocument&) const = default;
};

// Throws invalidData unless a received document keeps the limits.
void validateRemoteDocument(const SyncDocument& document);

// A counter over the full unsigned 64-bit range.
std::uint64_t readSyncCounter(const JsonIn& in);

void toJson(JsonWriter& out, const SyncStamp& value);
void fromJson(const JsonIn& in, SyncStamp& out);
void toJson(JsonWriter& out, const SyncField& value);
void fromJson(const JsonIn& in, SyncField& out);
void toJson(JsonWriter& out, const SyncDocument& value);
void fromJson(const JsonIn& in, SyncDocument& out);

// A document's names: "profile.<id>", "preferences", "mac.<device>", "chat.<profile>.<chat>".
inline constexpr std::string_view syncPreferencesDocument = "preferences";
inline constexpr std::string_view syncProfilePrefix = "profile.";
inline constexpr std::string_view syncMacPrefix = "mac.";
inline constexpr std::string_view syncChatPrefix = "chat.";
bool isSyncDocumentName(std::string_view name);

// One web page another computer has open.
struct SyncedTab {
    Uuid id;
    Uuid profileID;
    std::string title;
    std::string address;

    bool operator==(const SyncedTab&) const = default;
};

// The open tabs of one computer.
struct SyncedMac {
    std::string id;
    std::string name;
    Date updatedAt;
    std::vector<SyncedTab> tabs;

    bool operator==(const SyncedMac&) const = default;
};

void toJson(JsonWriter& out, const SyncedTab& value);
void fromJson(const JsonIn& in, SyncedTab& out);
void toJson(JsonWriter& out, const SyncedMac& value);
void fromJson(const JsonIn& in, SyncedMac& out);

}  // namespace mirl
