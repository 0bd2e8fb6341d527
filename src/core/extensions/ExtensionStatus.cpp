/*
 * Works out the status text shown for an extension, and edits the extension records of a profile.
 * The diagnostics are plain text lines whose opening words carry their kind, so the functions that
 * build a line and those that later count, match or parse it must agree on the exact wording. A
 * report from a running extension enters at addRuntimeReport, becomes a line if it is new and
 * within its limit, and may lead loadedStatus to work out the status again from the permissions
 * and lines. The edits that touch themes also keep the profile's activeThemeID in step with its
 * records.
 */
#include "core/extensions/ExtensionStatus.h"

#include <algorithm>
#include <cctype>

#include "core/base/Text.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

// The pointer goes into profile.extensions, so it holds only until a record is added or removed;
// editing the fields of a record leaves it valid.
InstalledExtension* recordWithID(Profile& profile, const Uuid& id) {
    for (auto& record : profile.extensions)
        if (record.id == id) return &record;
    return nullptr;
}

bool holds(const std::vector<std::string>& lines, std::string_view line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

bool isRuntimeErrorLine(std::string_view line) {
    return line.starts_with("WebKit error: ") || line.starts_with("Background error: ");
}

// The first case that applies wins: a theme is never judged by its errors, and a runtime error
// line outranks both the fixed store verdicts and missing capabilities. An absent isTheme counts
// as false.
std::string loadedStatus(const InstalledExtension& record) {
    if (record.isTheme.value_or(false)) return ExtensionStatus::colorTheme;
    if (record.diagnostics && std::any_of(record.diagnostics->begin(), record.diagnostics->end(),
                                          [](const std::string& line) { return isRuntimeErrorLine(line); }))
        return ExtensionStatus::runtimeErrors;
    if (record.storeID == shazamStoreID) return ExtensionStatus::songRecognitionUnavailable;
    if (record.storeID == tampermonkeyStoreID) return ExtensionStatus::compatibilityAdapter;
    auto lacking = lackingCapabilities(record);
    if (lacking.empty()) return ExtensionStatus::works;
    std::string status = ExtensionStatus::mayNotWorkPrefix;
    // Joins in the order of lackingCapabilities: with the permissions "tts" and "identity" the
    // status ends in "uses identity, tts", because the table lists identity first.
    for (std::size_t i = 0; i < lacking.size(); ++i) status += (i ? ", " : "") + lacking[i];
    return status;
}

// Permissions come first, in table order rather than the record's, then namespaces parsed back out
// of the diagnostic lines in the order they were stored.
std::vector<std::string> lackingCapabilities(const InstalledExtension& record) {
    // The permissions whose namespaces mirl can't serve, as the status names them; native
    // messaging reaches only mirl's own hosts.
    static const std::pair<const char*, const char*> lacked[] = {
        {"nativeMessaging", "native messaging"},
        {"declarativeNetRequestFeedback", "declarativeNetRequest feedback"},
        {"identity", "identity"},
        {"tts", "tts"},
        {"ttsEngine", "ttsEngine"},
        {"debugger", "debugger"},
        {"pageCapture", "pageCapture"},
        {"tabCapture", "tabCapture"},
        {"desktopCapture", "desktopCapture"},
        {"fontSettings", "fontSettings"},
        {"gcm", "gcm"},
        {"contentSettings", "contentSettings"},
        {"declarativeContent", "declarativeContent"},
        {"sidePanel", "sidePanel"},
        {"readingList", "readingList"},
        {"system.cpu", "system.cpu"},
        {"system.memory", "system.memory"},
        {"system.display", "system.display"},
        {"system.storage", "system.storage"},
    };
    std::vector<std::string> lacking;
    auto add = [&](const std::string& name) {
        if (std::find(lacking.begin(), lacking.end(), name) == lacking.end()) lacking.push_back(name);
    };
    for (const auto& [permission, name] : lacked) {
        if (std::find(record.permissions.begin(), record.permissions.end(), permission) !=
            record.permissions.end())
            add(name);
    }
    // These two parts must match what missingAPILine writes, or its lines are no longer recognized
    // here and drop out of the status.
    constexpr std::string_view prefix = "uses chrome.";
    constexpr std::string_view suffix = ", which mirl doesn’t offer";
    for (const auto& line : record.diagnostics.value_or(std::vector<std::string>{}))
        if (line.starts_with(prefix) && line.ends_with(suffix)) {
            // What stands between the two parts: "history" becomes "chrome.history". With the
            // permission "tts" already listed, a line for "tts" adds nothing; without that
            // permission it adds "chrome.tts". Sizes are in bytes on both sides, so the curly
            // apostrophe in the suffix doesn't upset the sum.
            std::string name = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
            // A namespace its permission already named is listed once.
            bool named = std::any_of(std::begin(lacked), std::end(lacked), [&](const auto& entry) {
                return name == entry.first &&
                       std::find(lacking.begin(), lacking.end(), entry.second) != lacking.end();
            });
            if (!named) add("chrome." + name);
        }
    return lacking;
}

// Only the description is shortened, so the domain and code stay whole at the end: "Failed",
// "Example" and 4 give "WebKit error: Failed [Example:4]".
std::string webKitErrorLine(std::string_view description, std::string_view domain, long code) {
    return "WebKit error: " + prefixCharacters(description, 512) + " [" + std::string(domain) + ":" +
           std::to_string(code) + "]";
}

std::string backgroundErrorLine(std::string_view message) {
    return "Background error: " + prefixCharacters(message, 512);
}

// Takes 1 to 64 letters, digits and dots, with no dot at either end: "system.cpu" passes, ".cpu"
// and "a b" don't. As no comma or space gets through, lackingCapabilities can cut the name out of
// the line again.
std::optional<std::string> missingAPILine(std::string_view name) {
    if (name.empty() || name.size() > 64 || name.front() == '.' || name.back() == '.') return std::nullopt;
    // The cast is needed because isalnum is undefined for negative values, which a plain char can
    // hold for bytes beyond ASCII.
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') return std::nullopt;
    return "uses chrome." + std::string(name) + ", which mirl doesn’t offer";
}

// `seen` is updated even when the answer is none, so a line counts as new once per `seen`, whether
// or not it stays in the diagnostics.
std::optional<std::vector<std::string>> mergedContextErrors(const std::vector<std::string>& diagnostics,
                                                            const std::vector<std::string>& errors,
                                                            ExtensionErrorDiagnostics& seen) {
    std::vector<std::string> fresh;
    for (const auto& line : errors) {
        // The size is tested before the insert: once 128 lines are remembered, further ones are
        // neither stored nor reported.
        if (seen.observed.size() < ExtensionErrorDiagnostics::limit && seen.observed.insert(line).second)
            fresh.push_back(line);
    }
    if (fresh.empty()) return std::nullopt;
    std::vector<std::string> webKitLines, result;
    for (const auto& line : diagnostics) {
        // An old WebKit line that was reported again is left out here, since it returns among the
        // fresh ones at the end and would otherwise appear twice.
        if (!line.starts_with("WebKit error: "))
            result.push_back(line);
        else if (!holds(fresh, line))
            webKitLines.push_back(line);
    }
    webKitLines.insert(webKitLines.end(), fresh.begin(), fresh.end());
    // Drops the oldest beyond five: with W1 to W5 and a note stored, a new W6 gives the note, then
    // W2 to W6.
    auto kept = webKitLines.size() > 5 ? webKitLines.end() - 5 : webKitLines.begin();
    result.insert(result.end(), kept, webKitLines.end());
    if (result == diagnostics) return std::nullopt;
    return result;
}

// Refuses a blank message, a repeat and a sixth report. The repeat is looked for as the finished
// line, after backgroundErrorLine has shortened it, since that is the form stored.
bool acceptsBackgroundError(const std::vector<std::string>& diagnostics, std::string_view message) {
    if (trimmedWhitespaceAndNewlines(message).empty()) return false;
    if (holds(diagnostics, backgroundErrorLine(message))) return false;
    auto reports = std::count_if(diagnostics.begin(), diagnostics.end(), [](const std::string& line) {
        return line.starts_with("Background error: ");
    });
    return reports < 5;
}

namespace ExtensionRecordEdit {

// An enabled theme takes over from whichever theme was active, whereas markAsTheme only fills an
// empty place.
void addInstalledRecord(Profile& profile, const InstalledExtension& record) {
    profile.extensions.push_back(record);
    if (record.enabled && record.colorTheme) profile.activeThemeID = record.id;
}

void markAsTheme(Profile& profile, const Uuid& id, const ExtensionColorTheme& theme) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    record->colorTheme = theme;
    record->isTheme = true;
    if (!profile.activeThemeID) profile.activeThemeID = id;
}

void addNewLines(Profile& profile, const Uuid& id, const std::vector<std::string>& lines) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    // Turns an absent list into an empty one and keeps existing lines. The loop checks the growing
    // list, so a line given twice in `lines` is also added once.
    auto& diagnostics = record->diagnostics.emplace(record->diagnostics.value_or(std::vector<std::string>{}));
    for (const auto& line : lines)
        if (!holds(diagnostics, line)) diagnostics.push_back(line);
}

void addLineIfAbsent(Profile& profile, const Uuid& id, const std::string& line) {
    addNewLines(profile, id, {line});
}

// Appends without looking for a repeat; addRuntimeReport asks acceptsBackgroundError before a line
// comes this way.
void addLine(Profile& profile, const Uuid& id, const std::string& line) {
    if (auto* record = recordWithID(profile, id)) {
        if (!record->diagnostics) record->diagnostics.emplace();
        record->diagnostics->push_back(line);
    }
}

// Replaces the whole list instead of adding to it. A disabled record keeps its status, so new
// errors don't hide that it is off.
void setRuntimeDiagnostics(Profile& profile, const Uuid& id, std::vector<std::string> diagnostics) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    record->diagnostics = std::move(diagnostics);
    if (record->enabled) record->status = ExtensionStatus::runtimeErrors;
}

void addBackgroundError(Profile& profile, const Uuid& id, const std::string& line) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    addLine(profile, id, line);
    record->status = ExtensionStatus::runtimeErrors;
}

// The limits are checked against a copy of the lines taken before the edit. Repeats aren't stored,
// so they use up none of a limit, and a kind other than the four handled here changes nothing.
void addRuntimeReport(Profile& profile, const Uuid& id, std::string_view kind, std::string_view text) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    const auto lines = record->diagnostics.value_or(std::vector<std::string>{});
    if (kind == "error") {
        if (acceptsBackgroundError(lines, text)) addBackgroundError(profile, id, backgroundErrorLine(text));
        return;
    }
    if (kind == "rule") {
        auto rules = std::count_if(lines.begin(), lines.end(), [](const std::string& known) {
            return known.starts_with(requestRuleLinePrefix);
        });
        if (rules < static_cast<std::ptrdiff_t>(maximumRequestRuleLines))
            addLineIfAbsent(profile, id, std::string(requestRuleLinePrefix) + prefixCharacters(text, 512));
        return;
    }
    if (kind == "request") {
        auto requests = std::count_if(lines.begin(), lines.end(), [](const std::string& known) {
            return known.starts_with(requestListenerLinePrefix);
        });
        if (requests < static_cast<std::ptrdiff_t>(maximumRequestListenerLines))
            addLineIfAbsent(profile, id,
                            std::string(requestListenerLinePrefix) + prefixCharacters(text, 512));
        return;
    }
    auto line = kind == "missing" ? missingAPILine(text) : std::nullopt;
    auto missing = std::count_if(lines.begin(), lines.end(),
                                 [](const std::string& known) { return known.starts_with("uses chrome."); });
    // With status "installed · works", a first report of "history" gives "installed · may not
    // work: uses chrome.history". Other statuses, such as runtime errors or disabled, are left
    // alone. The line has to be added first, because loadedStatus reads it from the record.
    if (line && missing < static_cast<std::ptrdiff_t>(maximumMissingAPILines)) {
        addLineIfAbsent(profile, id, *line);
        // The verdict of a loaded extension names what it was seen calling, too.
        if (record->status && (*record->status == ExtensionStatus::works ||
                               record->status->starts_with(ExtensionStatus::mayNotWorkPrefix)))
            record->status = loadedStatus(*record);
    }
}

// Giving a theme makes this record the active one; taking it away clears the active theme only if
// it was this record's.
void setColorTheme(Profile& profile, const Uuid& id, std::optional<ExtensionColorTheme> theme) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    record->colorTheme = std::move(theme);
    if (record->colorTheme)
        profile.activeThemeID = id;
    else if (profile.activeThemeID == id)
        profile.activeThemeID.reset();
}

// The caller supplies the status, which is stored as given. Turning off an extension that isn't
// the active theme leaves the active one in place.
void setEnabled(Profile& profile, const Uuid& id, bool enabled, const std::string& status) {
    auto* record = recordWithID(profile, id);
    if (!record) return;
    record->enabled = enabled;
    record->status = status;
    if (enabled && record->colorTheme)
        profile.activeThemeID = id;
    else if (!enabled && profile.activeThemeID == id)
        profile.activeThemeID.reset();
}

// Clearing activeThemeID along with the record keeps the profile from pointing at a theme that is
// gone; no other theme is chosen in its place.
void remove(Profile& profile, const Uuid& id) {
    std::erase_if(profile.extensions, [&](const InstalledExtension& record) { return record.id == id; });
    if (profile.activeThemeID == id) profile.activeThemeID.reset();
}

}  // namespace ExtensionRecordEdit

// Edits the list in place. Both parts of a pair must occur in the same line, so "Unable to find"
// about another file stays.
void removeHarmlessShazamNotes(std::vector<std::string>& diagnostics) {
    std::erase_if(diagnostics, [](const std::string& line) {
        auto has = [&](const char* part) { return line.find(part) != std::string::npos; };
        return (has("Unable to find") && has("devtools.html")) ||
               (has("createMediaStreamSource") && has("must be an instance of MediaStream"));
    });
}

}  // namespace mirl
