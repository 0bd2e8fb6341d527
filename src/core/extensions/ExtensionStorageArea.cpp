/*
 * Carries out the storage calls of an extension on its local, sync and session areas.
 * ExtensionStorageAreas splits the call's name into area and operation, checks what content
 * scripts may reach and hands the rest to the ExtensionStorageArea concerned. A changing operation
 * edits a copy of the items, checks it against the quota and passes it to commit, which writes the
 * file first and replaces the items in memory last. An exception on the way therefore leaves the
 * area as it was. Reading operations return before the copy is made.
 */
#include "core/extensions/ExtensionStorageArea.h"

#include "core/base/AtomicFile.h"
#include "core/extensions/ExtensionCalls.h"

namespace mirl {

namespace {

constexpr std::size_t tenMegabytes = 10 * 1024 * 1024;

// Gives null when the key is missing, which the callers below use to tell a missing item from one
// whose value is JSON null.
const JsonValue* member(const JsonValue& object, const std::string& key) { return object.find(key); }

// The keys an argument names: null for all of them, one text, or a list of texts.
std::optional<std::vector<std::string>> namedKeys(const JsonValue& argument, bool& all) {
    // Set before any return, so `all` is valid even when the result is none. An empty array gives
    // an empty list with `all` false, which names nothing; an argument of another type, or a list
    // item that is no text, gives none.
    all = argument.isNull();
    if (all) return std::vector<std::string>{};
    if (argument.isString()) return std::vector<std::string>{argument.asString()};
    if (!argument.isArray()) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& key : argument.asArray()) {
        if (!key.isString()) return std::nullopt;
        keys.push_back(key.asString());
    }
    return keys;
}

// A null pointer leaves its field out: an added item has just "newValue", a removed one just
// "oldValue", a replaced one both.
JsonValue change(const JsonValue* oldValue, const JsonValue* newValue) {
    JsonValue described = JsonValue::object();
    if (oldValue) described["oldValue"] = *oldValue;
    if (newValue) described["newValue"] = *newValue;
    return described;
}

}  // namespace

// "unlimitedStorage" matters for "local" alone; "sync" and "session" keep their limits with it.
StorageQuota storageQuota(const std::string& area, bool unlimitedStorage) {
    if (area == "sync") return StorageQuota{102'400, 8'192, 512};
    if (area == "local" && unlimitedStorage) return StorageQuota{};
    return StorageQuota{tenMegabytes, std::nullopt, std::nullopt};
}

// The key counts without quotes, the value as it is written: key "a" with the text "hi" takes 1 +
// 4 = 5 bytes, as the JSON text has its quotes.
std::size_t storageItemBytes(const std::string& key, const JsonValue& value) {
    return key.size() + writeJson(value).size();
}

ExtensionStorageArea::ExtensionStorageArea(std::string name, StorageQuota quota,
                                           std::optional<std::filesystem::path> file,
                                           const SideFileProblem& problem)
    : name_(std::move(name)), quota_(quota), file_(std::move(file)) {
    // Without a file, or before its first write, the area starts with the empty object items_ is
    // initialised to.
    if (!file_ || !std::filesystem::exists(*file_)) return;
    try {
        auto read = parseJson(readFile(*file_));
        // Valid JSON that is no object takes the same way as a parse error. items_ is assigned
        // after this check, so it remains an object, which asObject relies on elsewhere.
        if (!read.isObject()) throw JsonError("not an object");
        items_ = std::move(read);
    } catch (const std::exception& error) {
        // The extension starts over; what it had stays beside, for the user to recover.
        setSideFileAside(*file_, "The extension’s " + name_ + " storage", error, problem);
    }
}

StorageOutcome ExtensionStorageArea::perform(const std::string& operation, const JsonValue& argument) {
    auto wrong = [&] {
        return ExtensionCallError("Wrong arguments for storage." + name_ + "." + operation + ".");
    };
    StorageOutcome outcome;
    if (operation == "get") {
        outcome.result = JsonValue::object();
        // An object both names the keys and gives their fallbacks: with {"a": 1} stored, asking
        // {"a": 5, "b": 6} returns {"a": 1, "b": 6}. The fallbacks are not stored.
        if (argument.isObject()) {
            // Defaults for the keys the area lacks.
            for (const auto& [key, fallback] : argument.asObject()) {
                const JsonValue* stored = member(items_, key);
                outcome.result[key] = stored ? *stored : fallback;
            }
            return outcome;
        }
        bool all = false;
        auto keys = namedKeys(argument, all);
        if (!keys) throw wrong();
        if (all) {
            outcome.result = items_;
            return outcome;
        }
        // Keys the area lacks are left out of the result instead of raising an error.
        for (const auto& key : *keys)
            if (const JsonValue* stored = member(items_, key)) outcome.result[key] = *stored;
        return outcome;
    }
    if (operation == "getKeys") {
        outcome.result = JsonValue::array();
        for (const auto& item : items_.asObject()) outcome.result.push_back(item.first);
        return outcome;
    }
    if (operation == "getBytesInUse") {
        bool all = false;
        auto keys = namedKeys(argument, all);
        if (!keys) throw wrong();
        std::size_t bytes = 0;
        // Going over the items and not the names makes a key that is named twice count once.
        for (const auto& [key, value] : items_.asObject()) {
            bool counted = all;
            for (const auto& named : *keys) counted = counted || named == key;
            if (counted) bytes += storageItemBytes(key, value);
        }
        outcome.result = static_cast<std::uint64_t>(bytes);
        return outcome;
    }
    // Edited in place of items_, so that a throw below discards the edits, and pointers and
    // iterators into items_ stay valid meanwhile.
    JsonValue next = items_;
    if (operation == "set") {
        if (!argument.isObject()) throw wrong();
        for (const auto& [key, value] : argument.asObject()) {
            // Checked for each given item before the comparison with the old value. One item that
            // is too large fails the whole call, including items handled before it.
            if (quota_.bytesPerItem && storageItemBytes(key, value) > *quota_.bytesPerItem)
                throw ExtensionCallError("QUOTA_BYTES_PER_ITEM quota exceeded");
            const JsonValue* old = member(items_, key);
            // An equal value is no change: listeners don't hear of it, and a call made of such
            // values alone writes nothing.
            if (old && *old == value) continue;
            outcome.changes[key] = change(old, &value);
            next[key] = value;
        }
        // The limits apply to the state after the call, so an area with 512 of 512 items can still
        // replace one of them. Reaching a limit exactly is allowed.
        if (quota_.items && next.size() > *quota_.items) throw ExtensionCallError("MAX_ITEMS quota exceeded");
        if (quota_.bytes) {
            std::size_t bytes = 0;
            for (const auto& [key, value] : next.asObject()) bytes += storageItemBytes(key, value);
            if (bytes > *quota_.bytes) throw ExtensionCallError("QUOTA_BYTES quota exceeded");
        }
    } else if (operation == "remove" || operation == "clear") {
        bool all = operation == "clear";
        std::optional<std::vector<std::string>> keys = std::vector<std::string>{};
        if (!all) {
            // `none` turns true for a null argument, which means all keys to "get" but is refused
            // here; emptying the area takes "clear".
            bool none = false;
            keys = namedKeys(argument, none);
            if (!keys || none) throw wrong();
        }
        // Names that aren't stored are passed over without an error or a change.
        for (const auto& [key, value] : items_.asObject()) {
            bool named = all;
            for (const auto& given : *keys) named = named || given == key;
            if (!named) continue;
            outcome.changes[key] = change(&value, nullptr);
            next.erase(key);
        }
    } else {
        throw ExtensionCallError("unsupported extension API: storage." + name_ + "." + operation);
    }
    // An operation that changed nothing skips the file write.
    if (outcome.changes.size() > 0) commit(std::move(next));
    return outcome;
}

// The file comes before the memory: if the write throws, items_ still matches what was stored
// earlier. The error is rethrown as ExtensionCallError, the type perform's callers expect.
void ExtensionStorageArea::commit(JsonValue items) {
    if (file_) {
        try {
            writeFileAtomically(*file_, writeJson(items), 0600);
        } catch (const std::exception& error) {
            throw ExtensionCallError(error.what());
        }
    }
    items_ = std::move(items);
}

}  // namespace mirl

namespace mirl {

ExtensionStorageAreas::ExtensionStorageAreas(const std::optional<std::filesystem::path>& folder,
                                             bool unlimitedStorage, const SideFileProblem& problem)
    : local_("local", storageQuota("local", unlimitedStorage),
             folder ? std::optional(*folder / "storage-local.json") : std::nullopt, problem),
      sync_("sync", storageQuota("sync", unlimitedStorage),
            folder ? std::optional(*folder / "storage-sync.json") : std::nullopt, problem),
      session_("session", storageQuota("session", unlimitedStorage), std::nullopt) {}

// The area and its trailing dot must match, then the whole operation name. "setAccessLevel" counts
// for session alone, so "storage.local.setAccessLevel" is no storage call.
bool isStorageCall(std::string_view api) {
    for (const char* area : {"local.", "sync.", "session."}) {
        std::string prefix = std::string("storage.") + area;
        if (!api.starts_with(prefix)) continue;
        auto operation = api.substr(prefix.size());
        for (const char* known : {"get", "getKeys", "getBytesInUse", "set", "remove", "clear"})
            if (operation == known) return true;
        return operation == "setAccessLevel" && std::string_view(area) == "session.";
    }
    return false;
}

// Expects a name isStorageCall accepts, as the text is cut without further checks. "storage." has
// 8 characters: in "storage.local.get" the next dot is at 13, so the area is the 5 characters from
// 8, "local", and the operation is "get".
StorageCallOutcome ExtensionStorageAreas::perform(const std::string& api, const JsonValue& argument,
                                                  bool contentScript) {
    auto dot = api.find('.', 8);
    StorageCallOutcome outcome;
    outcome.area = api.substr(8, dot - 8);
    std::string operation = api.substr(dot + 1);
    if (outcome.area == "session") {
        if (operation == "setAccessLevel") {
            // A content script can't open the session area for itself; this is refused whatever
            // the level.
            if (contentScript)
                throw ExtensionCallError("Access to storage is not allowed from this context.");
            const std::string* level = argument.isObject() ? stringMember(argument, "accessLevel") : nullptr;
            if (!level || (*level != "TRUSTED_CONTEXTS" && *level != "TRUSTED_AND_UNTRUSTED_CONTEXTS"))
                throw ExtensionCallError("Wrong arguments for storage.session.setAccessLevel.");
            // Reached after the level was checked, so a wrong argument leaves the earlier setting.
            // The other level closes the area again.
            sessionOpenToContentScripts_ = *level == "TRUSTED_AND_UNTRUSTED_CONTEXTS";
            return outcome;
        }
        // Content scripts reach the session's items only once the extension opened them.
        if (contentScript && !sessionOpenToContentScripts_)
            throw ExtensionCallError("Access to storage is not allowed from this context.");
    }
    ExtensionStorageArea& area = outcome.area == "local" ? local_ : outcome.area == "sync" ? sync_ : session_;
    // Assigns just the base part, result and changes, so the area set above is kept.
    static_cast<StorageOutcome&>(outcome) = area.perform(operation, argument);
    return outcome;
}

}  // namespace mirl
