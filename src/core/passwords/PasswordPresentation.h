#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/passwords/PasswordImport.h"
#include "core/passwords/PasswordVault.h"

namespace mirl {

struct PasswordDraft;

// What the saved passwords panel and its sheets show, decided from the password manager's state
// so the widgets only lay it out.

// A password that isn't revealed reads as twelve bullets, whatever its length.
inline constexpr std::string_view maskedPassword = "••••••••••••";

// The first user-perceived character of the title, upper-cased; empty for an empty title.
std::string passwordSiteMarkLetter(std::string_view title);

enum class PasswordPanelMode {
    // A private profile keeps no logins: nothing to unlock.
    privateNotice,
    locked,
    // Unlocked without saved logins (whatever the search).
    empty,
    list,
};
PasswordPanelMode passwordPanelMode(bool unlocked, bool privateMode, bool hasEntries);

// The login the detail shows: the selected one while the search still lists it.
std::optional<PasswordEntry> detailedPasswordEntry(const std::optional<PasswordEntry>& selected,
                                                   const std::vector<PasswordEntry>& visible);

// The editor's title: adding a login without an original, else editing it.
std::string passwordEditorTitle(const std::optional<PasswordDraft>& draft);
// The generator's lengths, in the order the editor offers them.
inline constexpr std::array<int, 6> passwordLengthChoices{16, 20, 24, 32, 48, 64};
inline constexpr int defaultGeneratedLength = 24;
// Whether "save password" can be pressed.
bool canSavePasswordDraft(const std::optional<PasswordDraft>& draft, bool unlocked);

// The import review sheet: how many logins an import would write, with `matching` of the
// review's `count` saved already.
int passwordsToImport(int count, int matching, bool replacing);
bool canImportPasswords(int toImport, bool unlocked, bool busy);
// The review's counted texts agree with their number: "1 account", "2 accounts".
std::string importReadyTitle(int count);
std::string importButtonTitle(int toImport);
std::string replaceMatchingTitle(int matching);
std::string replaceConfirmationMessage(int matching);
// The summary lines under the list, in order: only the counts above 0, then the passkeys line.
std::vector<std::string> importSummaryLines(const PasswordImportReview& review);
// What a reviewed row's site mark stands for: its title, else its origin without "https://".
std::string importedPasswordMarkTitle(const ImportedPassword& entry);

// The delete confirmation's message: the username, a line feed, the origin.
std::string deletePasswordMessage(const PasswordEntry& entry);

}  // namespace mirl
