/*
 * Turns local profiles, preferences, chats and open tabs into journal documents, and writes the
 * journal's documents back over a copy of the local model. Staging measures changes against
 * journal.baseline, while journal.documents holds the shared fields and the tombstones.
 * stageLocalChanges buries what is gone first, then stages profiles, chats, preferences and tabs,
 * and checks document sizes last. applyJournalDocuments leaves the journal alone and returns a
 * result; once that is adopted, rebuildBaselines has to follow, or the next staging would take the
 * applied values for local edits. Private profiles are filtered out before profiles, chats or
 * preferences are staged.
 */
#include "core/sync/SyncStaging.h"

#include <algorithm>

#include "core/base/Json.h"
#include "core/base/Text.h"

namespace mirl {

namespace {

// A fixed time for the comparison form of this computer's snapshot, so that only a change of
// its tabs or name counts.
constexpr Date snapshotPlaceholderDate{-63114076800.0};

std::string profileDocument(const Uuid& id) { return std::string(syncProfilePrefix) + id.toString(); }

// Splits at every dot and keeps empty parts, so callers can tell a malformed name from a short
// one: "chat.a." gives "chat", "a" and "".
std::vector<std::string> nameParts(std::string_view name) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The bound includes name.size() so that a trailing dot still yields its empty last part, and
    // an empty name yields one empty part.
    while (start <= name.size()) {
        auto end = name.find('.', start);
        if (end == std::string_view::npos) end = name.size();
        parts.emplace_back(name.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// "chat.<profile>.<chat>" with three non-empty parts.
std::optional<std::vector<std::string>> chatNameParts(std::string_view name) {
    auto parts = nameParts(name);
    if (parts.size() != 3 || parts[0] != "chat") return std::nullopt;
    for (const auto& part : parts)
        if (part.empty()) return std::nullopt;
    return parts;
}

// When this computer's snapshot was last staged, taken from the document and not the baseline,
// whose copy carries the placeholder date.
std::optional<Date> stagedSnapshotDate(const ICloudSyncJournal& journal, const std::string& name) {
    auto document = journal.documents.find(name);
    if (document == journal.documents.end()) return std::nullopt;
    auto field = document->second.fields.find("snapshot");
    if (field == document->second.fields.end() || !field->second.value) return std::nullopt;
    // This computer wrote the text with sorted keys, so "updatedAt" is its last member: read just
    // that instead of the whole list of tabs. Anything unexpected counts as not sent.
    const std::string& text = field->second.value->value;
    constexpr std::string_view key = "\"updatedAt\":";
    auto at = text.rfind(key);
    if (at == std::string::npos || text.empty() || text.back() != '}') return std::nullopt;
    try {
        // Takes what lies between the key and the closing brace. For {"tabs":[],"updatedAt":5} the
        // key is found at 11 and is 12 long, so this reads 25 - 1 - 11 - 12 = 1 character from 23,
        // the "5".
        return Date{
            parseJson(std::string_view(text).substr(at + key.size(), text.size() - 1 - at - key.size()))
                .asDouble()};
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// Ids of the profiles with a tombstone in the journal. A tombstone whose name holds no valid id is
// passed over, while applyJournalDocuments throws for a live document named that way.
std::set<Uuid> deletedProfileIDs(const ICloudSyncJournal& journal) {
    std::set<Uuid> ids;
    for (const auto& [name, document] : journal.documents) {
        if (!document.deleted || !std::string_view(name).starts_with(syncProfilePrefix)) continue;
        if (auto id = Uuid::fromString(std::string_view(name).substr(syncProfilePrefix.size())))
            ids.insert(*id);
    }
    return ids;
}

// A starting profile for an id that has no local one: the base that a received document's fields
// are applied to, or the fallback when no regular profile would remain.
Profile documentProfile(const Uuid& id, std::string name) {
    Profile profile;
    profile.id = id;
    profile.name = std::move(name);
    profile.emoji = "\U0001F331";
    profile.personalization = Personalization{};
    return profile;
}

// Drops private profiles and those in `except`, keeping the order of the rest. That order matters,
// since the preferences document is built from the list returned here.
std::vector<Profile> regularProfiles(const std::vector<Profile>& profiles,
                                     const std::set<Uuid>& except = {}) {
    std::vector<Profile> out;
    for (const auto& profile : profiles)
        if (!profile.privateMode && !except.contains(profile.id)) out.push_back(profile);
    return out;
}

// This computer's open tabs: sent again when they changed, or after a day unchanged.
void stageOpenTabs(ICloudSyncJournal& journal, const BrowserSnapshot& snapshot,
                   const SyncStagingContext& context) {
    auto mac = makeSyncedMac(snapshot, journal.deviceID,
                             context.computerName.empty() ? std::string("computer") : context.computerName,
                             snapshotPlaceholderDate);
    // Checked before anything is staged, so a refused list of tabs leaves the last staged snapshot
    // and its baseline as they were.
    if (mac.tabs.size() > syncedMacTabLimit) throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
    Bytes form{syncedMacText(mac)};
    auto macName = std::string(syncMacPrefix) + journal.deviceID;
    auto staged = journal.baseline.find(macName);
    bool same = staged != journal.baseline.end() && staged->second.contains("snapshot") &&
                staged->second.at("snapshot") == form;
    // Read only when the tabs are the same: the stored snapshot is the longest text staging has.
    std::optional<Date> sent = same ? stagedSnapshotDate(journal, macName) : std::nullopt;
    // With the same tabs, a snapshot sent 80000 seconds ago is fresh and one sent 90000 seconds
    // ago goes out again, the limit being 86400. No readable date counts as not fresh.
    bool fresh = sent && context.now.secondsSince(*sent) < syncedMacRefreshAge;
    if (!same || !fresh) {
        // Only the staged text gets the real time; `form` was made earlier and keeps the
        // placeholder.
        mac.updatedAt = context.now;
        journal.stage(macName, {{"snapshot", Bytes{syncedMacText(mac)}}});
        // The baseline must hold the placeholder form, because that is what the next staging
        // compares with. With the real time in it, the tabs would look changed at every pass.
        journal.baseline[macName] = {{"snapshot", form}};
    }
}

}  // namespace

void stageLocalChanges(ICloudSyncJournal& journal, const BrowserSnapshot& snapshot,
                       const SyncStagingContext& context) {
    stageLocalChanges(journal, snapshot, context, LocalChanges::everything());
}

void stageLocalChanges(ICloudSyncJournal& journal, const BrowserSnapshot& snapshot,
                       const SyncStagingContext& context, const LocalChanges& changes) {
    const bool everything = changes.unknown;
    const auto regular = regularProfiles(snapshot.profiles);
    // The same profiles in two forms: whole document names to match baseline entries, and bare ids
    // to match the middle part of chat names.
    std::set<std::string> regularNames, regularIDs;
    for (const auto& profile : regular) {
        regularNames.insert(profileDocument(profile.id));
        regularIDs.insert(profile.id.toString());
    }

    // Names are gathered first and buried after both loops, so the journal isn't changed while its
    // maps are being walked. Profiles are looked up in the baseline, not in the documents: one
    // that only arrived from elsewhere and was never applied here is not mistaken for a local
    // deletion. A profile that turned private counts as gone.
    std::vector<std::string> gone;
    for (const auto& [name, fields] : journal.baseline)
        if (std::string_view(name).starts_with(syncProfilePrefix) && !regularNames.contains(name))
            gone.push_back(name);
    for (const auto& [name, document] : journal.documents) {
        if (document.deleted) continue;  // a tombstone already sent stays as it is
        auto parts = chatNameParts(name);
        if (parts && !regularIDs.contains((*parts)[1])) gone.push_back(name);
    }
    for (const auto& name : gone) journal.bury(name);

    const bool allProfiles = everything || changes.allProfiles;
    bool listChanged = !gone.empty();
    for (const auto& profile : regular) {
        auto name = profileDocument(profile.id);
        // Read before the profile is staged. A profile without a baseline goes out even when
        // `changes` doesn't name it, and it also brings the preferences document along for the new
        // order.
        bool added = !journal.baseline.contains(name);
        listChanged = listChanged || added;
        if (allProfiles || added || changes.profiles.contains(profile.id))
            journal.stage(name, profileSyncFields(profile));
    }

    // Turning chat sync on is a change of the preferences.
    const bool chats = everything || changes.chats || changes.preferences || allProfiles;
    // An unset preference counts as off. While it is off, chats already staged for remaining
    // profiles are left as they are.
    if (chats && snapshot.preferences.syncSideChats.value_or(false) && context.chatPayloads) {
        for (const auto& profile : regular) {
            auto known = context.chatPayloads(profile.id);
            if (!known) continue;
            const auto& payloads = *known;
            auto prefix = std::string(syncChatPrefix) + profile.id.toString() + ".";
            for (const auto& [chat, payload] : payloads)
                journal.stage(prefix + chat, {{"conversation", payload}});
            // Chats with a baseline but no payload any more. They are collected before staging for
            // the same reason as `gone` above, and staged with no fields, which takes their
            // conversation away without burying the document.
            std::vector<std::string> removed;
            for (const auto& [name, fields] : journal.baseline)
                if (name.starts_with(prefix) && !payloads.contains(name.substr(prefix.size())))
                    removed.push_back(name);
            for (const auto& name : removed) journal.stage(name, {});
        }
    }

    // The profile order is a field of the preferences document.
    if (everything || changes.preferences || allProfiles || listChanged)
        journal.stage(std::string(syncPreferencesDocument),
                      preferencesDocumentFields(snapshot.preferences, regular, context.appearance));

    if (everything || changes.openTabs) stageOpenTabs(journal, snapshot, context);

    // Covers every dirty document, including those left dirty by an earlier pass, and measures the
    // whole encoded document, not the fields just staged.
    for (const auto& name : journal.dirty) {
        auto document = journal.documents.find(name);
        if (document != journal.documents.end() &&
            encodeDocument(document->second).size() > syncPayloadByteLimit)
            throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);
    }
}

std::vector<SyncedMac> otherSyncedMacs(const ICloudSyncJournal& journal, Date now) {
    const auto deleted = deletedProfileIDs(journal);
    const auto own = std::string(syncMacPrefix) + journal.deviceID;
    std::vector<SyncedMac> macs;
    for (const auto& [name, document] : journal.documents) {
        if (!std::string_view(name).starts_with(syncMacPrefix) || name == own || document.deleted) continue;
        auto field = document.fields.find("snapshot");
        if (field == document.fields.end() || !field->second.value) continue;
        auto mac = decodeDocument<SyncedMac>(field->second.value->value);
        // The id inside the text must agree with the document's name, so a snapshot can't stand in
        // for another computer. One mismatch or oversized list fails the whole call; the count is
        // taken before tabs are filtered.
        if (std::string(syncMacPrefix) + mac.id != name || mac.tabs.size() > syncedMacTabLimit)
            throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
        // Tabs of deleted profiles go too, as the computer that sent them may not have applied the
        // deletion yet. A computer left with no tabs is still listed.
        std::erase_if(mac.tabs, [&](const SyncedTab& tab) {
            return !syncableAddress(tab.address) || deleted.contains(tab.profileID);
        });
        mac.name = prefixCharacters(mac.name, 128);
        // The comparison is strict: a snapshot exactly 2592000 seconds old is left out.
        if (mac.updatedAt > now.addingSeconds(-syncedMacMaximumAge)) macs.push_back(std::move(mac));
    }
    std::stable_sort(macs.begin(), macs.end(),
                     [](const SyncedMac& a, const SyncedMac& b) { return a.updatedAt > b.updatedAt; });
    return macs;
}

SyncApplyResult applyJournalDocuments(const ICloudSyncJournal& journal, const std::vector<Profile>& profiles,
                                      const BrowserPreferences& preferences, bool chatsSync, Date now,
                                      const std::set<Uuid>& dropping) {
    SyncApplyResult result;
    result.profiles = profiles;
    result.preferences = preferences;
    // Deleted profiles are only named here. They stay in result.profiles, and removing them is
    // left to the caller.
    result.deletedProfiles = deletedProfileIDs(journal);
    // Only a profile of this computer that the copy doesn't hold can be given up.
    for (const auto& profile : profiles)
        if (dropping.contains(profile.id) && !profile.privateMode &&
            !journal.documents.contains(profileDocument(profile.id)))
            result.droppedProfiles.insert(profile.id);

    for (const auto& [name, document] : journal.documents) {
        if (!std::string_view(name).starts_with(syncProfilePrefix) || document.deleted) continue;
        auto id = Uuid::fromString(std::string_view(name).substr(syncProfilePrefix.size()));
        if (!id) throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
        auto place = std::find_if(result.profiles.begin(), result.profiles.end(),
                                  [&](const Profile& profile) { return profile.id == *id; });
        // A copy of the local profile, or a default one for an id unknown here, so the fields are
        // applied to a complete profile either way.
        const Profile current = place != result.profiles.end() ? *place : documentProfile(*id, "profile");
        // Private profiles are never staged, so a document bearing the id of one is invalid and
        // must not overwrite it.
        if (current.privateMode) throw ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData);
        auto applied = applyProfileSyncFields(document.fields, current);
        if (place != result.profiles.end())
            *place = std::move(applied);
        else
            result.profiles.push_back(std::move(applied));
    }
    // Counts all profiles in the result, private and deleted ones included: 64 pass, 65 throw.
    if (result.profiles.size() > syncProfileLimit) throw ICloudSyncFailure(ICloudSyncFailure::Kind::tooLarge);

    auto settings = journal.documents.find(std::string(syncPreferencesDocument));
    if (settings != journal.documents.end()) {
        const auto& fields = settings->second.fields;
        result.preferences = applyPreferenceSyncFields(fields, preferences);
        // Runs after the merge so that newly received profiles are ordered too. Private profiles
        // have no place in the shared order and follow at the end, in their previous order.
        auto ordered = syncOrdered(regularProfiles(result.profiles), "profileOrder", fields);
        for (const auto& profile : result.profiles)
            if (profile.privateMode) ordered.push_back(profile);
        result.profiles = std::move(ordered);
    }

    result.otherMacs = otherSyncedMacs(journal, now);

    if (settings != journal.documents.end()) {
        auto mode = settings->second.fields.find("appearanceMode");
        if (mode != settings->second.fields.end() && mode->second.value) {
            // Any value other than the three known texts is ignored, leaving result.appearance
            // empty, which tells the caller that the document names no mode.
            auto value = decodeSyncJSONValue(*mode->second.value);
            if (value.isString() &&
                (value.asString() == "system" || value.asString() == "light" || value.asString() == "dark"))
                result.appearance = value.asString();
        }
    }

    if (chatsSync) {
        for (const auto& [name, document] : journal.documents) {
            if (document.deleted) continue;
            auto parts = chatNameParts(name);
            if (!parts) continue;
            auto profile = Uuid::fromString((*parts)[1]);
            auto chat = Uuid::fromString((*parts)[2]);
            // Chat names that don't hold two valid ids are skipped rather than failing the whole
            // apply.
            if (!profile || !chat) continue;
            bool known = std::any_of(result.profiles.begin(), result.profiles.end(),
                                     [&](const Profile& p) { return p.id == *profile && !p.privateMode; });
            auto conversation = document.fields.find("conversation");
            if (!known || conversation == document.fields.end()) continue;
            // The field is passed on even when it has no value, so whoever imports the chats must
            // handle an absent conversation. The id is written out again from the parsed Uuid, in
            // its standard form.
            result.chats.push_back({*profile, chat->toString(), conversation->second});
        }
    }

    // Profiles about to go don't count as remaining. If the only regular profile has a tombstone,
    // a new "personal" profile with a fresh id is added, even when private profiles exist.
    auto leaving = result.deletedProfiles;
    leaving.insert(result.droppedProfiles.begin(), result.droppedProfiles.end());
    if (regularProfiles(result.profiles, leaving).empty())
        result.profiles.push_back(documentProfile(Uuid::make(), "personal"));
    return result;
}

// Uses the same field functions as staging, so unchanged values compare equal there. `appearance`
// should be the value the next staging context will carry, or the preferences would look edited.
// Chat and open-tab baselines are not touched.
void rebuildBaselines(ICloudSyncJournal& journal, const std::vector<Profile>& profiles,
                      const BrowserPreferences& preferences, const std::optional<std::string>& appearance,
                      const std::set<Uuid>& deletedProfiles) {
    auto regular = regularProfiles(profiles, deletedProfiles);
    for (const auto& profile : regular)
        journal.baseline[profileDocument(profile.id)] = profileSyncFields(profile);
    journal.baseline[std::string(syncPreferencesDocument)] =
        preferencesDocumentFields(preferences, regular, appearance);
}

}  // namespace mirl
