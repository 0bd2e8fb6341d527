/*
 * Translates profiles, preferences and open tabs into named sync fields holding JSON bytes, and
 * lays received fields back over the local records. Both directions work on the JSON tree of a
 * record: members are picked by fixed key lists, and the changed tree is decoded into a typed
 * record whose values are then cut or clamped. Pins and group members pass the same filter on the
 * way out and on the way in, and those it refuses stay on this computer and are put back after the
 * synced ones. The functions share no mutable state and leave their inputs as they were.
 */
#include "core/sync/SyncFields.h"

#include <cmath>
#include <set>

#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UnicodeText.h"
#include "core/base/UrlValue.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

// Gates which incoming names may overwrite a profile member. profileSyncFields writes its members
// by hand instead of looping over this list, so a new key has to be added in both places.
constexpr std::string_view syncedProfileKeys[] = {"name", "emoji",          "customIconPNG",
                                                  "tint", "blockerEnabled", "blocksCookies"};
// Used in both directions, with appearancePrefix put before each key in the field name. A key
// missing here is neither sent nor accepted.
constexpr std::string_view syncedAppearanceKeys[] = {"customTint",
                                                     "sidebarWeather",
                                                     "compactSidebarWeather",
                                                     "tintStrength",
                                                     "windowTransparency",
                                                     "background",
                                                     "pinStyle",
                                                     "widgets",
                                                     "hiddenWidgets",
                                                     "widgetSizes",
                                                     "widgetPositions"};
// Both preference functions read this list, so adding a key starts sending it and accepting it at
// once.
constexpr std::string_view syncedPreferenceKeys[] = {"haptics",
                                                     "showLinkPreview",
                                                     "fahrenheit",
                                                     "sidebarWidth",
                                                     "alternateSearch",
                                                     "capitalizeMenus",
                                                     "userAgentMode",
                                                     "restoreSession",
                                                     "warnBeforeQuitting",
                                                     "warnBeforeClosingOtherProfiles",
                                                     "sleepIdleTabs",
                                                     "sidebarOnlyChrome",
                                                     "performanceIndicatorVisibility",
                                                     "insetCollapsedPage",
                                                     "pinnedLayout",
                                                     "resizeTransition",
                                                     "tintWonderbar",
                                                     "tabSleepMinutes",
                                                     "customNewTabURL",
                                                     "searchEngine",
                                                     "customSearchTemplate",
                                                     "suggestionProvider",
                                                     "linkTabGroups"};

// The dot belongs to each prefix: it keeps "pinOrder" and "groupOrder" from being taken for a
// single pin or group.
constexpr std::string_view appearancePrefix = "appearance.";
constexpr std::string_view pinPrefix = "pin.";
constexpr std::string_view groupPrefix = "group.";
constexpr std::size_t syncTitleLimit = 512;
constexpr std::size_t syncIconLimit = 64;
// Compared with the raw byte length of the text, while the title and icon limits above count
// characters.
constexpr std::size_t syncAddressByteLimit = 16384;
constexpr std::size_t syncCustomIconByteLimit = 100000;
// Checked on received groups in decodeSyncGroup; local groups are sent without this check.
constexpr std::size_t syncGroupMemberLimit = 2000;

template <std::size_t N>
bool listed(const std::string_view (&keys)[N], std::string_view key) {
    return std::find(std::begin(keys), std::end(keys), key) != std::end(keys);
}

// The search resumes behind the inserted text, so a replacement that contains the pattern is not
// replaced again: "{query}" becomes "query" once. The pattern must not be empty, because an empty
// one is found at every position and the loop would not end.
std::string replacingAll(std::string text, std::string_view what, std::string_view with) {
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// A slash or colon is taken as the sign of a file path or an address. A plain symbol or word has
// neither and passes.
bool namesPlace(std::string_view text) { return text.find_first_of("/:") != std::string_view::npos; }

ICloudSyncFailure invalidData() { return ICloudSyncFailure(ICloudSyncFailure::Kind::invalidData); }

// Rebuilds the value recursively, so nested objects are sorted before their parent. Arrays keep
// their order because it carries meaning: {"b":1,"a":[{"d":2,"c":3}]} becomes
// {"a":[{"c":3,"d":2}],"b":1}.
JsonValue sortedValue(const JsonValue& value) {
    if (value.isArray()) {
        JsonValue::Array elements;
        elements.reserve(value.size());
        for (const auto& element : value.asArray()) elements.push_back(sortedValue(element));
        return JsonValue::array(std::move(elements));
    }
    if (value.isObject()) {
        JsonValue::Object members;
        members.reserve(value.size());
        for (const auto& [key, member] : value.asObject()) members.emplace_back(key, sortedValue(member));
        std::sort(members.begin(), members.end(),
                  [](const auto& a, const auto& b) { return a.first < b.first; });
        return JsonValue::object(std::move(members));
    }
    return value;
}

// Goes through the record's own JSON text, so the tree has the same member names and the same
// omissions as the encoder produces. Callers can then pick or replace members by key without a
// second mapping.
template <class Record>
JsonValue recordObject(const Record& record) {
    return parseJson(encodeDocument(record));
}

// The field values built in this namespace all come through here, which makes a byte comparison
// enough to tell whether a field's content changed.
Bytes valueBytes(const JsonValue& value) { return Bytes{sortedJsonText(value)}; }

// Keeps the order of the ids and gives an empty JSON array for none, so an order field exists even
// when there is nothing to order.
Bytes idList(const std::vector<std::string>& ids) {
    JsonValue::Array elements(ids.begin(), ids.end());
    return valueBytes(JsonValue::array(std::move(elements)));
}

std::string cutTitle(const std::string& text) { return prefixCharacters(text, syncTitleLimit); }

// An icon over the limit is removed whole instead of cut, unlike a title: 64 characters stay, 65
// clear it.
void dropUnsafeIcon(std::optional<std::string>& icon) {
    if (icon && (namesPlace(*icon) || characterCount(*icon) > syncIconLimit)) icon.reset();
}

// Complement of localOnlyPins: both ask syncablePin, so a tab lands in exactly one of the two
// lists. Applying fields relies on this to neither lose nor double a local tab. An unset list
// counts as empty.
std::vector<SavedTab> syncablePins(const std::optional<std::vector<SavedTab>>& tabs) {
    std::vector<SavedTab> out;
    for (const auto& tab : tabs.value_or(std::vector<SavedTab>{}))
        if (auto accepted = syncablePin(tab)) out.push_back(std::move(*accepted));
    return out;
}

// This computer's tabs that never travel, kept after the synced ones.
std::vector<SavedTab> localOnlyPins(const std::optional<std::vector<SavedTab>>& tabs) {
    std::vector<SavedTab> out;
    for (const auto& tab : tabs.value_or(std::vector<SavedTab>{}))
        if (!syncablePin(tab)) out.push_back(tab);
    return out;
}

}  // namespace

std::string sortedJsonText(const JsonValue& value) { return writeJson(sortedValue(value)); }

JsonValue decodeSyncJSONValue(const Bytes& value) { return parseJson(value.value); }

std::optional<std::string> syncableAddress(const std::optional<std::string>& text) {
    // The size is tested first, so an oversized text is never parsed.
    if (!text || text->size() > syncAddressByteLimit) return std::nullopt;
    auto url = Url::parse(*text);
    if (!url || !url->scheme()) return std::nullopt;
    // Compared in lower case, so a scheme written "HTTPS" is accepted too.
    auto scheme = asciiLowercased(*url->scheme());
    if (scheme != "https" && scheme != "http") return std::nullopt;
    // User info would carry a name or password along with the address, so such an address is
    // refused whole instead of being stripped.
    if (!url->host() || url->host()->empty() || url->hasUserInfo()) return std::nullopt;
    if (isLocalNetworkHost(std::string_view(*url->host()))) return std::nullopt;
    return url->absoluteString();
}

std::optional<SavedTab> syncablePin(const SavedTab& tab) {
    if (tab.page != BrowserPage::web) return std::nullopt;
    // The filter judges the address pinHomeAddress picks from the two, and only that one travels.
    auto address = syncableAddress(pinHomeAddress(tab.pinnedAddress, tab.address));
    if (!address) return std::nullopt;
    SavedTab out = tab;
    // The travelling copy holds the chosen address in both places, so a differing second address
    // of the tab is not carried along. For an unpinned tab the pinned address is cleared: only a
    // pinned one may have it.
    out.address = *address;
    out.pinnedAddress = tab.pinned ? std::optional<std::string>(*address) : std::nullopt;
    out.title = cutTitle(out.title);
    if (out.customTitle) out.customTitle = cutTitle(*out.customTitle);
    if (out.pinnedTitle) out.pinnedTitle = cutTitle(*out.pinnedTitle);
    dropUnsafeIcon(out.customIcon);
    dropUnsafeIcon(out.pinnedIcon);
    return out;
}

// Builds one field per member, pin and group, so a change to one pin alters only that pin's bytes.
// The order travels in separate id lists, which means moving a pin changes "pinOrder" and leaves
// the pin fields alone.
SyncFieldValues profileSyncFields(const Profile& profile) {
    SyncFieldValues out;
    if (profile.privateMode) return out;
    // Each synced member on its own: the profile's history and bookmarks are never encoded here.
    auto member = [&](std::string_view key, const auto& value) {
        out.emplace(std::string(key), valueBytes(parseJson(encodeDocument(value))));
    };
    member("name", profile.name);
    member("emoji", profile.emoji);
    // An unset optional member produces no field at all, not a field with a null value.
    if (profile.customIconPNG) member("customIconPNG", *profile.customIconPNG);
    member("tint", profile.tint);
    member("blockerEnabled", profile.blockerEnabled);
    if (profile.blocksCookies) member("blocksCookies", *profile.blocksCookies);
    if (profile.personalization) {
        auto appearance = recordObject(*profile.personalization);
        for (auto key : syncedAppearanceKeys) {
            const auto* value = appearance.find(key);
            if (!value) continue;
            // A background that names a path or address is left out; applyProfileSyncFields makes
            // the same test on what it receives.
            if (key == "background" && value->isString() && namesPlace(value->asString())) continue;
            out.emplace(std::string(appearancePrefix) + std::string(key), valueBytes(*value));
        }
    }
    std::vector<std::string> pinIDs;
    for (const auto& pin : syncablePins(profile.pinShortcuts)) {
        pinIDs.push_back(pin.id.toString());
        // The id in the field name must match the id inside the value, because the receiving side
        // refuses a pin where they differ.
        out.emplace(std::string(pinPrefix) + pinIDs.back(), valueBytes(recordObject(pin)));
    }
    out.emplace("pinOrder", idList(pinIDs));
    std::vector<std::string> groupIDs;
    // Taken by value because the member list is replaced below; the profile itself must stay
    // unchanged. A group whose tabs are all refused is still sent, with an empty list.
    for (auto group : profile.pinnedGroups.value_or(std::vector<TabGroup>{})) {
        group.savedTabs = syncablePins(group.savedTabs);
        groupIDs.push_back(group.id.toString());
        out.emplace(std::string(groupPrefix) + groupIDs.back(), valueBytes(recordObject(group)));
    }
    out.emplace("groupOrder", idList(groupIDs));
    return out;
}

std::optional<TabGroup> decodeSyncGroup(const std::string& name, const SyncField& field,
                                        const Profile& existing) {
    // No value means the group was removed. The caller rebuilds its groups from the fields, so
    // returning none is enough to make it disappear.
    if (!field.value) return std::nullopt;
    TabGroup group;
    try {
        group = decodeDocument<TabGroup>(field.value->value);
    } catch (const JsonError&) {
        throw invalidData();
    }
    // Ties the field to its content: without this, two differently named fields could deliver the
    // same group id.
    if (name != std::string(groupPrefix) + group.id.toString()) throw invalidData();
    const auto& members = group.savedTabs.value_or(std::vector<SavedTab>{});
    if (members.size() > syncGroupMemberLimit) throw invalidData();
    // Ids are checked over the whole received list, before the filter below, so a duplicate fails
    // the group even if one of its tabs would have been refused anyway.
    std::set<Uuid> ids;
    for (const auto& tab : members)
        if (!ids.insert(tab.id).second) throw invalidData();
    group.name = prefixCharacters(group.name, 128);
    group.icon = prefixCharacters(group.icon, syncIconLimit);
    // Out-of-range numbers are pulled to the nearest bound instead of failing the group: -1
    // becomes 0 and 99 becomes 15.
    group.color = std::clamp<std::int64_t>(group.color, 0, 15);
    // Received tabs pass the same filter as sent ones. The local group with the same id then adds
    // back its tabs that never travel, at the end.
    auto kept = syncablePins(group.savedTabs);
    for (const auto& current : existing.pinnedGroups.value_or(std::vector<TabGroup>{}))
        if (current.id == group.id)
            for (auto& tab : localOnlyPins(current.savedTabs)) kept.push_back(std::move(tab));
    group.savedTabs = std::move(kept);
    return group;
}

// Profile and appearance members without a field keep their local value, but pins and groups are
// rebuilt from the fields. The map must therefore hold the complete document: a local pin that
// could travel and has no field here is dropped from the result.
Profile applyProfileSyncFields(const std::map<std::string, SyncField>& fields, const Profile& profile) {
    auto object = recordObject(profile);
    const Personalization defaultLook;
    auto appearance = recordObject(profile.personalization.value_or(defaultLook));
    // Supplies the value an appearance member returns to when its field has been removed.
    const auto defaults = recordObject(defaultLook);
    for (const auto& [name, field] : fields) {
        // Names outside the list are passed over here, so a received field cannot reach other
        // profile members such as the id.
        if (listed(syncedProfileKeys, name)) {
            if (field.value)
                object[name] = decodeSyncJSONValue(*field.value);
            else
                object.erase(name);
            continue;
        }
        if (!std::string_view(name).starts_with(appearancePrefix)) continue;
        auto key = name.substr(appearancePrefix.size());
        if (!listed(syncedAppearanceKeys, key)) continue;
        if (field.value) {
            auto value = decodeSyncJSONValue(*field.value);
            // Skipping leaves the local background in place; it is not reset to the default.
            if (key == "background" && value.isString() && namesPlace(value.asString())) continue;
            appearance[key] = std::move(value);
        } else if (const auto* fallback = defaults.find(key)) {
            appearance[key] = *fallback;
        } else {
            appearance.erase(key);
        }
    }
    // Set even when no appearance field arrived, so a profile without a personalization gets one
    // with the default values.
    object["personalization"] = std::move(appearance);
    // The types of the received values are checked here, all at once, when the tree becomes a
    // profile again. The limits below need the typed record and so come after it.
    auto result = decodeDocument<Profile>(writeJson(object));

    result.name = prefixCharacters(result.name, 128);
    result.emoji = prefixCharacters(result.emoji, 4);
    // Too large an icon is dropped, since a cut image would be useless.
    if (result.customIconPNG && result.customIconPNG->value.size() > syncCustomIconByteLimit)
        result.customIconPNG.reset();
    result.tint = std::clamp<std::int64_t>(result.tint, 0, 15);
    if (result.personalization) {
        // The finite test must come first because clamping NaN gives NaN back. A strength of 1.7
        // becomes 1.0, while NaN and infinity become 0.0.
        double strength = result.personalization->tintStrength;
        result.personalization->tintStrength = std::isfinite(strength) ? std::clamp(strength, 0.0, 1.0) : 0.0;
    }

    std::vector<SavedTab> pins;
    for (const auto& [name, field] : fields) {
        // A pin field without a value is a removal: the pin is simply not added to the new list.
        if (!std::string_view(name).starts_with(pinPrefix) || !field.value) continue;
        auto tab = decodeDocument<SavedTab>(field.value->value);
        if (name != std::string(pinPrefix) + tab.id.toString()) throw invalidData();
        // A pin the filter refuses is skipped quietly, whereas a name that does not match its id
        // fails the whole call.
        if (auto accepted = syncablePin(tab)) pins.push_back(std::move(*accepted));
    }
    // Sorting happens before the local-only pins are appended, so those stay last whatever the
    // order field says.
    pins = syncOrdered(std::move(pins), "pinOrder", fields);
    for (auto& tab : localOnlyPins(profile.pinShortcuts)) pins.push_back(std::move(tab));
    // Keeps an unset list apart from an empty one: a profile that had no list and receives no pins
    // stays unset, while an existing list becomes empty. The groups below follow the same rule.
    if (!pins.empty() || profile.pinShortcuts)
        result.pinShortcuts = std::move(pins);
    else
        result.pinShortcuts.reset();

    std::vector<TabGroup> groups;
    for (const auto& [name, field] : fields) {
        if (!std::string_view(name).starts_with(groupPrefix)) continue;
        if (auto group = decodeSyncGroup(name, field, profile)) groups.push_back(std::move(*group));
    }
    groups = syncOrdered(std::move(groups), "groupOrder", fields);
    if (!groups.empty() || profile.pinnedGroups)
        result.pinnedGroups = std::move(groups);
    else
        result.pinnedGroups.reset();
    return result;
}

SyncFieldValues preferenceSyncFields(const BrowserPreferences& preferences) {
    SyncFieldValues out;
    auto object = recordObject(preferences);
    // An unset preference is absent from the tree and so gives no field.
    for (auto key : syncedPreferenceKeys)
        if (const auto* value = object.find(key)) out.emplace(std::string(key), valueBytes(*value));
    return out;
}

BrowserPreferences applyPreferenceSyncFields(const std::map<std::string, SyncField>& fields,
                                             const BrowserPreferences& preferences) {
    auto object = recordObject(preferences);
    // A removed setting returns to its default: the reader needs every setting that has one.
    const auto defaults = recordObject(BrowserPreferences{});
    for (const auto& [name, field] : fields) {
        if (!listed(syncedPreferenceKeys, name)) continue;
        if (field.value)
            object[name] = decodeSyncJSONValue(*field.value);
        else if (const auto* fallback = defaults.find(name))
            object[name] = *fallback;
        else
            object.erase(name);
    }
    auto result = decodeDocument<BrowserPreferences>(sortedJsonText(object));
    // NaN would pass through the clamp below unchanged, so it is replaced first. Finite widths are
    // then held to 192 through 360: 100 becomes 192.
    if (!std::isfinite(result.sidebarWidth)) result.sidebarWidth = 220;
    result.sidebarWidth = std::clamp(result.sidebarWidth, 192.0, 360.0);
    // An empty text is kept as it is; only a non-empty one has to pass the address filter.
    if (result.customNewTabURL && !result.customNewTabURL->empty() &&
        !syncableAddress(result.customNewTabURL))
        result.customNewTabURL.reset();
    if (result.customSearchTemplate && !result.customSearchTemplate->empty()) {
        // The placeholders are filled in a copy so the filter sees an ordinary address: "?q=%s" is
        // tested as "?q=query". The stored template keeps its placeholder, and is cleared if the
        // filled copy fails.
        auto probe =
            replacingAll(replacingAll(*result.customSearchTemplate, "%s", "query"), "{query}", "query");
        if (!syncableAddress(probe)) result.customSearchTemplate.reset();
    }
    return result;
}

// Private mode is not tested here, so the caller must pass a list without private profiles, or
// their ids would go into the order.
SyncFieldValues preferencesDocumentFields(const BrowserPreferences& preferences,
                                          const std::vector<Profile>& regularProfiles,
                                          const std::optional<std::string>& appearance) {
    auto fields = preferenceSyncFields(preferences);
    std::vector<std::string> order;
    for (const auto& profile : regularProfiles) order.push_back(profile.id.toString());
    fields.emplace("profileOrder", idList(order));
    fields.emplace("appearanceMode", valueBytes(JsonValue(appearance.value_or("system"))));
    return fields;
}

// A missing field and a removed one both give an empty list. In syncOrdered a repeated id counts
// at its first place: for a, b, a the ranks are 0 and 1, and unlisted items get 3, the list's
// length.
std::vector<std::string> syncOrderField(const std::map<std::string, SyncField>& fields,
                                        std::string_view key) {
    auto found = fields.find(std::string(key));
    if (found == fields.end() || !found->second.value) return {};
    return decodeDocument<std::vector<std::string>>(found->second.value->value);
}

SyncedMac makeSyncedMac(const BrowserSnapshot& snapshot, const std::string& deviceID, const std::string& name,
                        Date updatedAt) {
    std::set<Uuid> allowed, privateIDs;
    for (const auto& profile : snapshot.profiles)
        (profile.privateMode ? privateIDs : allowed).insert(profile.id);
    // An id found on both a private and a regular profile counts as private, whatever the order of
    // the profiles.
    for (const auto& id : privateIDs) allowed.erase(id);

    SyncedMac mac{deviceID, prefixCharacters(name, 128), updatedAt, {}};
    std::set<Uuid> seen;
    if (!snapshot.windows) return mac;
    for (const auto& window : *snapshot.windows) {
        // The map's byte order of ids is the order of their upper-case texts.
        for (const auto& [profileID, workspace] : window.workspaces) {
            // Also passes over workspaces whose profile is not in the snapshot, not just private
            // ones.
            if (!allowed.contains(profileID)) continue;
            for (const auto& tab : workspace.tabs) {
                // The id is recorded before the page and address are tested, so a tab present in
                // several windows is judged by its first appearance alone and listed at most once.
                if (!seen.insert(tab.id).second) continue;
                if (tab.page != BrowserPage::web || !tab.address) continue;
                auto address = syncableAddress(tab.address);
                if (!address) continue;
                mac.tabs.push_back(SyncedTab{tab.id, profileID, cutTitle(tab.title), *address});
            }
        }
    }
    return mac;
}

std::string syncedMacText(const SyncedMac& mac) { return encodeDocument(mac); }

}  // namespace mirl
