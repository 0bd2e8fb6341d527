/*
 * Keeps the sync state of one computer. Local edits are stamped field by field against a baseline,
 * received documents are merged in by their stamps, and names with something to send go into the
 * dirty set. Staging and merging share one counter, so a stamp made after a merge outranks the
 * ones that merge brought. The whole state is saved as one JSON document, and a restored one is
 * tested before it counts as accepted.
 */
#include "core/sync/ICloudSyncJournal.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"

namespace mirl {

void ICloudSyncJournal::stage(const std::string& name, const SyncFieldValues& fields) {
    auto existing = documents.find(name);
    // Staging a buried name would otherwise give the tombstone fields again and clear its deleted
    // flag further down.
    if (existing != documents.end() && existing->second.deleted) return;
    static const SyncFieldValues none;
    auto known = baseline.find(name);
    // Without a baseline each given field counts as changed and is stamped, even if the document
    // already holds the same value.
    const auto& before = known != baseline.end() ? known->second : none;
    // The common case after a save: nothing changed, nothing to copy.
    if (existing != documents.end() && known != baseline.end() && before == fields) return;
    // The stamps go into a copy, so a throw at the counter limit leaves documents and baseline as
    // they were.
    SyncDocument document = existing != documents.end() ? existing->second : SyncDocument{};
    auto stamp = [&](const std::string& field, const Bytes* value) {
        // A counter of 18446744073709551612 may still step to 18446744073709551613, the largest a
        // stamp may carry; from there the next stamp throws.
        if (counter > syncStoredCounterLimit) throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
        ++counter;
        document.fields[field] =
            SyncField{value ? std::optional<Bytes>(*value) : std::nullopt, {counter, deviceID}};
        dirty.insert(name);
    };
    // Each stamp takes its own counter step. With counter 7, baseline {a:1, b:2} and fields {a:1,
    // c:3}, c is stamped 8, the removal of b is stamped 9, and a keeps its old stamp.
    for (const auto& [field, value] : fields) {
        auto old = before.find(field);
        if (old == before.end() || old->second != value) stamp(field, &value);
    }
    // A removed field stays in the document as a stamp without a value, so that the removal can
    // outrank an older value in a merge.
    for (const auto& [field, value] : before)
        if (!fields.contains(field)) stamp(field, nullptr);
    document.deleted = false;
    documents[name] = std::move(document);
    baseline[name] = fields;
}

void ICloudSyncJournal::mergeRemote(const std::string& name, const SyncDocument& remote) {
    auto found = documents.find(name);
    // The merge may throw after it has changed its target, so it works on a copy that is stored
    // only at the end.
    SyncDocument merged = found != documents.end() ? found->second : SyncDocument{};
    merged.merge(remote);
    // Runs after the merge has checked the stamps, so the counter can't be raised past its limit.
    // With counter 5 and remote stamps 3 and 9 it becomes 9, and the next local stamp is 10.
    for (const auto& [field, value] : remote.fields) counter = std::max(counter, value.stamp.counter);
    // A difference means this side holds a field, a newer stamp or a deletion that the received
    // document lacks.
    if (merged != remote) dirty.insert(name);
    documents[name] = std::move(merged);
}

// A deletion carries no stamp, so the counter doesn't move.
void ICloudSyncJournal::bury(const std::string& name) {
    documents[name] = SyncDocument::tombstone();
    baseline.erase(name);
    dirty.insert(name);
}

// With the baseline gone, the next staging stamps all given fields again, with counters above the
// ones used before.
void ICloudSyncJournal::forgetZoneState() {
    zoneEstablished.reset();
    engineState.reset();
    documents.clear();
    baseline.clear();
    dirty.clear();
    systemFields.clear();
}

void toJson(JsonWriter& out, const ICloudSyncJournal& value) {
    out.beginObject();
    putMember(out, "version", value.version);
    putMember(out, "enabled", value.enabled);
    putMember(out, "deviceID", value.deviceID);
    putOptional(out, "accountID", value.accountID);
    putOptional(out, "zoneEstablished", value.zoneEstablished);
    out.key("counter");
    // The counter can exceed the signed 64-bit range, so it is written as unsigned.
    out.unsignedInteger(value.counter);
    putMember(out, "documents", value.documents);
    putMember(out, "baseline", value.baseline);
    out.key("dirty");
    out.beginArray();
    for (const auto& name : value.dirty) out.string(name);
    out.endArray();
    putMember(out, "systemFields", value.systemFields);
    putOptional(out, "engineState", value.engineState);
    out.endObject();
}

void fromJson(const JsonIn& in, ICloudSyncJournal& out) {
    in.requireObject();
    out.version = in.get<std::int64_t>("version");
    out.enabled = in.get<bool>("enabled");
    out.deviceID = in.get<std::string>("deviceID");
    out.accountID = in.getOptional<std::string>("accountID");
    out.zoneEstablished = in.getOptional<bool>("zoneEstablished");
    out.counter = readSyncCounter(in.member("counter"));
    out.documents = in.get<std::map<std::string, SyncDocument>>("documents");
    out.baseline = in.get<std::map<std::string, SyncFieldValues>>("baseline");
    auto dirty = in.get<std::vector<std::string>>("dirty");
    out.dirty = std::set<std::string>(dirty.begin(), dirty.end());
    out.systemFields = in.get<std::map<std::string, Bytes>>("systemFields");
    auto state = in.optionalMember("engineState");
    out.engineState = state ? std::optional<JsonValue>(state->toValue()) : std::nullopt;
}

JournalRestore restoreJournal(const std::filesystem::path& file, bool checkCounter) {
    JournalRestore result;
    std::string text;
    try {
        text = readFile(file);
    } catch (const FileError& e) {
        // Only a file that doesn't exist counts as missing; a refused permission, for example,
        // gives unreadable and isn't mistaken for a first start.
        result.outcome =
            e.code() == ENOENT ? JournalRestore::Outcome::missing : JournalRestore::Outcome::unreadable;
        return result;
    }
    try {
        result.journal = decodeDocument<ICloudSyncJournal>(text);
    } catch (const JsonError&) {
        result.outcome = JournalRestore::Outcome::unreadable;
        return result;
    }
    // An unreadable outcome with a journal means these tests failed; without one, the file
    // couldn't be read or decoded.
    bool accepted =
        result.journal->version == 1 && (!checkCounter || result.journal->counter <= syncCounterLimit);
    result.outcome = accepted ? JournalRestore::Outcome::accepted : JournalRestore::Outcome::unreadable;
    return result;
}

void saveJournal(const std::filesystem::path& file, const ICloudSyncJournal& journal) {
    writeFileAtomically(file, encodeDocument(journal), 0600);
    // A journal reached through a link keeps the link's target: make that private too.
    if (::chmod(file.c_str(), 0600) != 0)
        throw FileError(
            "The sync journal’s permissions couldn’t be set: " + std::string(std::strerror(errno)), errno);
}

}  // namespace mirl
