#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Uuid.h"
#include "core/model/InstalledExtension.h"

namespace mirl {

struct Profile;

namespace ExtensionStatus {
inline constexpr const char* compatibilityPending = "installed · compatibility pending";
inline constexpr const char* incompatibleDisabled = "installed · incompatible · disabled";
inline constexpr const char* colorTheme = "installed · color theme";
inline constexpr const char* runtimeErrors = "installed · runtime errors · see diagnostics";
inline constexpr const char* songRecognitionUnavailable = "installed · song recognition unavailable";
inline constexpr const char* compatibilityAdapter = "installed · compatibility adapter";
// What mirl offers covers all an extension asks for, or what it lacks follows the prefix.
inline constexpr const char* works = "installed · works";
inline constexpr const char* mayNotWorkPrefix = "installed · may not work: uses ";
inline constexpr const char* disabled = "installed · disabled";
inline constexpr const char* loadFailedDisabled = "installed · load failed · disabled";
inline constexpr const char* loadFailedRetryOnRestart = "installed · load failed · retry on restart";
}  // namespace ExtensionStatus

inline constexpr const char* shazamStoreID = "mmioliijnhnoblpgimnlajmefafdfilb";
inline constexpr const char* tampermonkeyStoreID = "dhdgffkkebhmkfjojejmpbldmpobfkfo";
inline constexpr const char* themeDiagnostic =
    "Solid interface colors are supported. Theme images and image tints are not applied; websites keep their "
    "own "
    "colors.";

// A "WebKit error: " or "Background error: " line.
bool isRuntimeErrorLine(std::string_view line);
// What an extension asks for that mirl doesn't offer, by the names the status uses
// ("webRequest blocking", "notifications", "chrome.history"): from its permissions, then the
// namespaces its pages were seen calling, each once.
std::vector<std::string> lackingCapabilities(const InstalledExtension& record);
// The status of an enabled, loaded extension.
std::string loadedStatus(const InstalledExtension& record);

std::string webKitErrorLine(std::string_view description, std::string_view domain, long code);
std::string backgroundErrorLine(std::string_view message);

// The WebKit error lines already reported for one loaded extension (at most 128).
struct ExtensionErrorDiagnostics {
    std::set<std::string> observed;
    static constexpr std::size_t limit = 128;
};

// The diagnostics after a context reported `errors` (as WebKit error lines): none when nothing
// new was reported or nothing changes. The newest five WebKit lines follow every other line.
std::optional<std::vector<std::string>> mergedContextErrors(const std::vector<std::string>& diagnostics,
                                                            const std::vector<std::string>& errors,
                                                            ExtensionErrorDiagnostics& seen);

// The line of an API namespace ("webRequest", "system.cpu") an extension called and mirl lacks;
// none for a text that names no namespace.
std::optional<std::string> missingAPILine(std::string_view name);
inline constexpr std::size_t maximumMissingAPILines = 20;
// What the engine made of an extension's request rules (a rule it doesn't apply, a ruleset it
// couldn't read), one line each, this many at most.
inline constexpr std::string_view requestRuleLinePrefix = "Request rules: ";
inline constexpr std::size_t maximumRequestRuleLines = 20;

// What became of requests the extension's listeners were to decide about (a listener that didn't
// answer in time), one line each, this many at most.
inline constexpr std::string_view requestListenerLinePrefix = "Requests: ";
inline constexpr std::size_t maximumRequestListenerLines = 5;

// Whether a background error report becomes a line.
bool acceptsBackgroundError(const std::vector<std::string>& diagnostics, std::string_view message);

// The record edits, applied to the profile; an id that is not found changes nothing.
namespace ExtensionRecordEdit {
void addInstalledRecord(Profile& profile, const InstalledExtension& record);
void markAsTheme(Profile& profile, const Uuid& id, const ExtensionColorTheme& theme);
void addNewLines(Profile& profile, const Uuid& id, const std::vector<std::string>& lines);
void addLineIfAbsent(Profile& profile, const Uuid& id, const std::string& line);
void addLine(Profile& profile, const Uuid& id, const std::string& line);
void setRuntimeDiagnostics(Profile& profile, const Uuid& id, std::vector<std::string> diagnostics);
void addBackgroundError(Profile& profile, const Uuid& id, const std::string& line);
// What an extension's running pages reported: an error one threw ("error") or a namespace it
// called that mirl lacks ("missing"), what became of its request rules ("rule") or of requests
// its listeners were to decide about ("request"), each kept
// once and within its limit.
void addRuntimeReport(Profile& profile, const Uuid& id, std::string_view kind, std::string_view text);
void setColorTheme(Profile& profile, const Uuid& id, std::optional<ExtensionColorTheme> theme);
// Turning an extension on or off, and its status afterwards.
void setEnabled(Profile& profile, const Uuid& id, bool enabled, const std::string& status);
void remove(Profile& profile, const Uuid& id);
}  // namespace ExtensionRecordEdit

// Drops the two kinds of notes the Shazam extension always gets and that mean nothing here.
void removeHarmlessShazamNotes(std::vector<std::string>& diagnostics);

}  // namespace mirl
