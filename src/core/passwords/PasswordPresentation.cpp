/*
 * Works out the states and texts that the saved passwords panel, its editor and the import review
 * display. Each function answers from its arguments alone, so a caller has to ask again whenever
 * the lock, the selection or a count changes. For an import, passwordsToImport yields the number
 * that canImportPasswords tests and importButtonTitle puts into words.
 */
#include "core/passwords/PasswordPresentation.h"

#include <algorithm>

#include "core/base/UnicodeText.h"
#include "core/passwords/PasswordManager.h"

namespace mirl {

// The cut comes before the upper-casing, so only one character is converted however long the title
// is.
std::string passwordSiteMarkLetter(std::string_view title) { return uppercased(characterPrefix(title, 1)); }

PasswordPanelMode passwordPanelMode(bool unlocked, bool privateMode, bool hasEntries) {
    // The lock is looked at first: private mode matters only while locked, and hasEntries only
    // once unlocked.
    if (!unlocked) return privateMode ? PasswordPanelMode::privateNotice : PasswordPanelMode::locked;
    return hasEntries ? PasswordPanelMode::list : PasswordPanelMode::empty;
}

std::optional<PasswordEntry> detailedPasswordEntry(const std::optional<PasswordEntry>& selected,
                                                   const std::vector<PasswordEntry>& visible) {
    if (!selected) return std::nullopt;
    // Logins are matched by account alone, and the caller's own copy is returned, not the one in
    // the visible list. After an edit the selection has to be refreshed for the detail to show the
    // new values.
    bool listed = std::any_of(visible.begin(), visible.end(),
                              [&](const PasswordEntry& entry) { return entry.account == selected->account; });
    return listed ? selected : std::nullopt;
}

std::string passwordEditorTitle(const std::optional<PasswordDraft>& draft) {
    // No draft at all also gives the title for adding.
    return draft && draft->original ? "edit password" : "add a password";
}

bool canSavePasswordDraft(const std::optional<PasswordDraft>& draft, bool unlocked) {
    // The test for a draft must stay first, since reaching into an empty optional is undefined.
    return draft && draft->isValid() && unlocked;
}

int passwordsToImport(int count, int matching, bool replacing) {
    // With 10 reviewed and 3 saved already, replacing writes 10 and keeping writes 7. The floor of
    // 0 covers a matching count above the total.
    return replacing ? count : std::max(0, count - matching);
}

// When every reviewed login is saved already and replacing is off, the number is 0 and the import
// stays disabled.
bool canImportPasswords(int toImport, bool unlocked, bool busy) { return toImport > 0 && unlocked && !busy; }

namespace {

// "1 account", "2 accounts": the number and the noun in the form that agrees with it.
std::string importCounted(int count, std::string_view one, std::string_view many) {
    // Zero takes the plural: "0 accounts".
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

}  // namespace

std::string importReadyTitle(int count) {
    return importCounted(count, "account", "accounts") + " ready for this profile";
}

std::string importButtonTitle(int toImport) {
    return "import " + importCounted(toImport, "account", "accounts");
}

std::string replaceMatchingTitle(int matching) {
    return "replace " + importCounted(matching, "matching saved account", "matching saved accounts");
}

std::string replaceConfirmationMessage(int matching) {
    // Several words change with the number here, not just one noun, so both sentences are written
    // out whole.
    if (matching == 1)
        return "This replaces 1 existing account’s password, title and notes. It cannot be undone. Uncheck "
               "replace to keep that account.";
    return "This replaces " + std::to_string(matching) +
           " existing accounts’ passwords, titles and notes. It cannot be undone. Uncheck replace to keep those "
           "accounts.";
}

std::vector<std::string> importSummaryLines(const PasswordImportReview& review) {
    std::vector<std::string> lines;
    // With 2 skipped, 1 duplicate and nothing else, the lines are "2 invalid, insecure or
    // conflicting accounts excluded", "1 duplicate row removed" and the passkeys line.
    if (review.skipped > 0)
        lines.push_back(importCounted(review.skipped, "invalid, insecure or conflicting account",
                                      "invalid, insecure or conflicting accounts") +
                        " excluded");
    if (review.duplicates > 0)
        lines.push_back(importCounted(review.duplicates, "duplicate row", "duplicate rows") + " removed");
    if (review.unsupportedCodes > 0)
        lines.push_back(importCounted(review.unsupportedCodes, "verification code", "verification codes") +
                        " excluded");
    // This line names no number, so 1 and 50 conflicting copies read the same.
    if (review.conflicting > 0)
        lines.push_back("conflicting copies of an account are excluded; resolve them in the source CSV.");
    if (review.severalAddresses > 0)
        lines.push_back(review.severalAddresses == 1
                            ? "1 account listed several websites; it is saved for its first valid one"
                            : std::to_string(review.severalAddresses) +
                                  " accounts listed several websites; each is saved for its first valid one");
    if (!review.unimportedColumns.empty()) {
        std::string names;
        // The comma goes before each name but the first: columns a and b give "not imported: the
        // columns “a”, “b”".
        for (const auto& name : review.unimportedColumns) names += (names.empty() ? "“" : ", “") + name + "”";
        lines.push_back("not imported: the " +
                        std::string(review.unimportedColumns.size() > 1 ? "columns " : "column ") + names);
    }
    // Added without a condition, so the result is never empty.
    lines.push_back("passkeys aren’t included in password exports.");
    return lines;
}

std::string importedPasswordMarkTitle(const ImportedPassword& entry) {
    if (!entry.title.empty()) return entry.title;
    return entry.origin.size() > 8 ? entry.origin.substr(8) : std::string();
}

std::string deletePasswordMessage(const PasswordEntry& entry) { return entry.username + "\n" + entry.origin; }

}  // namespace mirl
