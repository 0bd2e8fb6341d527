#pragma once

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Bytes.h"
#include "core/base/Date.h"
#include "core/base/JsonValue.h"
#include "core/model/BrowserPreferences.h"
#include "core/model/BrowserSnapshot.h"
#include "core/model/Profile.h"
#include "core/sync/SyncDocument.h"

namespace mirl {

// A document's local content: field name to value bytes (JSON text).
using SyncFieldValues = std::map<std::string, Bytes>;

// The one JSON text of a value: object keys sorted at every depth, so equal content gives equal
// bytes, and a bare string, number or boolean allowed as the whole text.
std::string sortedJsonText(const JsonValue& value);
// Parses one JSON value, a bare scalar included; throws JsonError.
JsonValue decodeSyncJSONValue(const Bytes& value);

// The address a page may leave this computer with: at most 16,384 bytes, http or https, a host
// that is not on the local network, no user or password; the parsed text, else none.
std::optional<std::string> syncableAddress(const std::optional<std::string>& text);
// The form a pin or group member travels in, or none for one that stays here.
std::optional<SavedTab> syncablePin(const SavedTab& tab);

// The fields of a profile's document; none for a private profile.
SyncFieldValues profileSyncFields(const Profile& profile);
// The profile with a document's fields applied over it; throws invalidData or a JsonError.
Profile applyProfileSyncFields(const std::map<std::string, SyncField>& fields, const Profile& profile);
// One "group." field as the group it holds (none for a removal); throws invalidData or JsonError.
std::optional<TabGroup> decodeSyncGroup(const std::string& name, const SyncField& field,
                                        const Profile& existing);

// The fields of the preferences document, without the profile order and the appearance.
SyncFieldValues preferenceSyncFields(const BrowserPreferences& preferences);
BrowserPreferences applyPreferenceSyncFields(const std::map<std::string, SyncField>& fields,
                                             const BrowserPreferences& preferences);
// The whole preferences document: the synced preferences, "profileOrder" and "appearanceMode".
SyncFieldValues preferencesDocumentFields(const BrowserPreferences& preferences,
                                          const std::vector<Profile>& regularProfiles,
                                          const std::optional<std::string>& appearance);

// The ids a document's order field lists, each at its first place; empty without the field.
std::vector<std::string> syncOrderField(const std::map<std::string, SyncField>& fields, std::string_view key);

// Items with a UUID `id` in the order a document's field gives: listed ones first in their
// listed place, the rest after them by id text.
template <class Item>
std::vector<Item> syncOrdered(std::vector<Item> items, std::string_view key,
                              const std::map<std::string, SyncField>& fields) {
    auto order = syncOrderField(fields, key);
    std::map<std::string, std::size_t> rank;
    for (std::size_t i = 0; i < order.size(); ++i) rank.emplace(order[i], i);
    auto rankOf = [&](const Item& item) {
        auto found = rank.find(item.id.toString());
        return found == rank.end() ? order.size() : found->second;
    };
    std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        auto ra = rankOf(a), rb = rankOf(b);
        if (ra != rb) return ra < rb;
        return a.id.toString() < b.id.toString();
    });
    return items;
}

// This computer's open tabs as other computers see them.
SyncedMac makeSyncedMac(const BrowserSnapshot& snapshot, const std::string& deviceID, const std::string& name,
                        Date updatedAt);
// The sorted JSON the "snapshot" field holds.
std::string syncedMacText(const SyncedMac& mac);

}  // namespace mirl
