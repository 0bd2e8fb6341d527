/*
 * Defines how documents from several computers are checked, merged and turned into JSON. A merge
 * first validates the remote document, then keeps the higher stamp for each field, and a deletion
 * on either side clears them all. The JSON readers test only the form, so limits on version, sizes
 * and counters apply when a document is validated or merged.
 */
#include "core/sync/SyncDocument.h"

#include "core/base/Json.h"
#include "core/base/TitleLimit.h"
#include "core/base/UnicodeText.h"

namespace mirl {

const char* ICloudSyncFailure::description(Kind kind) {
    switch (kind) {
        case Kind::invalidData:
            return "Data on your server couldn’t be read safely. Sync is paused; local data is retained.";
        case Kind::tooLarge:
            return "There’s too much data in a sync record. Local data is retained.";
        case Kind::accountChanged:
            return "Your server account changed. Turn sync on again to use the current account.";
        case Kind::unavailable:
            return "Sign in to your server in sync settings to use sync.";
    }
    // Reached only by a value outside the enumeration.
    return "";
}

// The base class is built before kind_ is set, so the text comes from a static function that takes
// the parameter.
ICloudSyncFailure::ICloudSyncFailure(Kind kind) : std::runtime_error(description(kind)), kind_(kind) {}

void validateRemoteDocument(const SyncDocument& document) {
    auto invalid = [] { return ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData); };
    if (document.version != 1) throw invalid();
    if (document.fields.size() > syncDocumentFieldLimit) throw invalid();
    for (const auto& [name, field] : document.fields) {
        if (name.size() > syncFieldNameByteLimit) throw invalid();
        // The journal raises its own counter to the highest stamp it merges, so a larger one here
        // would push local stamps out of range.
        if (field.stamp.counter > syncCounterLimit) throw invalid();
        // Cheap bound first: a text of at most 64 bytes has at most 64 characters.
        if (field.stamp.device.size() > syncDeviceCharacterLimit &&
            characterCount(field.stamp.device) > syncDeviceCharacterLimit)
            throw invalid();
    }
}

// Validation comes before the first change, so a refused remote document leaves this one
// untouched.
void SyncDocument::merge(const SyncDocument& remote) {
    validateRemoteDocument(remote);
    deleted = deleted || remote.deleted;
    // Against a local stamp {5, "A"}, a remote {5, "B"} wins by device and {4, "Z"} loses by
    // counter; an equal stamp keeps the local value. Fields missing from the remote document stay,
    // since only a stamped removal takes a value away.
    for (const auto& [name, field] : remote.fields) {
        auto local = fields.find(name);
        if (local == fields.end())
            fields.emplace(name, field);
        else if (local->second.stamp < field.stamp)
            local->second = field;
    }
    // Two documents within the limit can exceed it together: 4096 local fields and one new remote
    // name make 4097. The test comes before the clearing, so it applies to deleted documents too.
    if (fields.size() > syncDocumentFieldLimit) throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
    // The flag never goes back to false in a merge, so fields that arrive after a deletion are
    // dropped here as well.
    if (deleted) fields.clear();
}

// The preferences name must match whole; for the others the prefix is enough, and what follows it
// isn't looked at.
bool isSyncDocumentName(std::string_view name) {
    return name == syncPreferencesDocument || name.starts_with(syncProfilePrefix) ||
           name.starts_with(syncMacPrefix) || name.starts_with(syncChatPrefix);
}

std::uint64_t readSyncCounter(const JsonIn& in) {
    auto value = in.toValue();
    // Values above the signed range, such as 18446744073709551613, can only be taken as unsigned;
    // a negative number or a fraction fails below.
    if (value.isUnsigned()) return value.asUnsigned();
    if (!value.isInteger() || value.asInteger() < 0) in.failWrongForm();
    return static_cast<std::uint64_t>(value.asInteger());
}

void toJson(JsonWriter& out, const SyncStamp& value) {
    out.beginObject();
    out.key("counter");
    out.unsignedInteger(value.counter);
    putMember(out, "device", value.device);
    out.endObject();
}

void fromJson(const JsonIn& in, SyncStamp& out) {
    in.requireObject();
    out.counter = readSyncCounter(in.member("counter"));
    out.device = in.get<std::string>("device");
}

void toJson(JsonWriter& out, const SyncField& value) {
    out.beginObject();
    putOptional(out, "value", value.value);
    putMember(out, "stamp", value.stamp);
    out.endObject();
}

void fromJson(const JsonIn& in, SyncField& out) {
    in.requireObject();
    // A missing value is valid and means the field was removed; the stamp is required either way,
    // because merging compares it.
    out.value = in.getOptional<Bytes>("value");
    out.stamp = in.get<SyncStamp>("stamp");
}

void toJson(JsonWriter& out, const SyncDocument& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "fields", value.fields);
    putMember(out, "deleted", value.deleted);
    out.endObject();
}

void fromJson(const JsonIn& in, SyncDocument& out) {
    in.requireObject();
    out.version = in.get<std::int64_t>("version");
    out.fields = in.get<std::map<std::string, SyncField>>("fields");
    out.deleted = in.get<bool>("deleted");
}

namespace {

// The same list serves writing and reading, so a key changed here changes in both directions, and
// files or records written before no longer match it.
constexpr auto syncedTabFields = [](auto& field, auto& tab) {
    field("address", tab.address);
    field("id", tab.id);
    field("profileID", tab.profileID);
    field("title", tab.title);
};

// Keys in sorted order: the snapshot is compared as bytes.
constexpr auto syncedMacFields = [](auto& field, auto& mac) {
    field("id", mac.id);
    field("name", mac.name);
    field("tabs", mac.tabs);
    field("updatedAt", mac.updatedAt);
};

}  // namespace

void toJson(JsonWriter& out, const SyncedTab& value) { writeFields(out, value, syncedTabFields); }
// The title is bounded on reading only; writing puts it out as it is.
void fromJson(const JsonIn& in, SyncedTab& out) {
    readFields(in, out, syncedTabFields);
    // Another computer's tab list may name a title of any length.
    boundTitle(out.title);
}
void toJson(JsonWriter& out, const SyncedMac& value) { writeFields(out, value, syncedMacFields); }
void fromJson(const JsonIn& in, SyncedMac& out) { readFields(in, out, syncedMacFields); }

}  // namespace mirl
