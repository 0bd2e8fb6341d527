/*
 * Checks the functions that turn password state into what the user reads and may press: the site
 * mark, the panel's mode, the detail pane, the editor's title and save button, and the wording and
 * counts of an import. They work from values alone, so the tests are mostly tables of input and
 * expected result, with no vault or window. Texts are compared as whole strings, curly quotes
 * included, so a change of wording has to be made here too.
 */
#include <gtest/gtest.h>

#include "core/passwords/PasswordManager.h"
#include "core/passwords/PasswordPresentation.h"

namespace mirl::test {
namespace {

TEST(PasswordPresentation, TheSiteMarkShowsTheFirstCharacterUpperCased) {
    struct Case {
        const char* title;
        const char* letter;
    };
    // Upper-casing can lengthen the text, as "ß" becomes "SS", so the mark is a string and not a
    // single character. The emoji is a woman and a laptop held together by a zero-width joiner,
    // and cutting between them would show a different picture. An empty title gives an empty mark.
    const Case cases[] = {
        {"", ""},
        {"example.com", "E"},
        {"Ärzte", "Ä"},
        {"ßtraße", "SS"},
        // One user-perceived character, not its first code point or byte.
        {"e\u0301cole", "E\u0301"},
        {"👩‍💻 work", "👩‍💻"},
        {"1password", "1"},
    };
    for (const auto& c : cases) EXPECT_EQ(passwordSiteMarkLetter(c.title), c.letter) << c.title;
}

TEST(PasswordPresentation, ThePanelShowsTheNoticeOrTheListByTheManagersState) {
    struct Case {
        bool unlocked, privateMode, hasEntries;
        PasswordPanelMode mode;
    };
    // The private row is also locked and still gets the private notice, so private mode is decided
    // before the lock. While locked, the mode is the same with and without entries, so the panel
    // doesn't reveal whether anything is stored. Only an unlocked panel tells empty from list.
    const Case cases[] = {
        {false, true, false, PasswordPanelMode::privateNotice},
        {false, false, false, PasswordPanelMode::locked},
        {false, false, true, PasswordPanelMode::locked},
        {true, false, false, PasswordPanelMode::empty},
        {true, false, true, PasswordPanelMode::list},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordPanelMode(c.unlocked, c.privateMode, c.hasEntries), c.mode)
            << c.unlocked << c.privateMode << c.hasEntries;
}

TEST(PasswordPresentation, TheDetailShowsTheSelectedLoginOnlyWhileTheSearchListsIt) {
    // The first field joins the origin and the username with a line break, and it stays the same
    // when the title changes.
    PasswordEntry a{"https://a.example\nann", "https://a.example", "ann", ""};
    PasswordEntry b{"https://b.example\nbob", "https://b.example", "bob", "B"};
    EXPECT_EQ(detailedPasswordEntry(a, {a, b}), a);
    // A selection that the search no longer lists shows no detail, even though an entry is still
    // selected.
    EXPECT_EQ(detailedPasswordEntry(a, {b}), std::nullopt);
    EXPECT_EQ(detailedPasswordEntry(std::nullopt, {a, b}), std::nullopt);
    // Listed under another title: the account decides.
    PasswordEntry renamed = a;
    renamed.title = "renamed";
    EXPECT_EQ(detailedPasswordEntry(a, {renamed}), a);
}

TEST(PasswordPresentation, TheEditorSavesOnlyAValidDraftWhileUnlocked) {
    PasswordDraft draft;
    draft.website = "https://example.com";
    draft.username = "ann";
    draft.password = "secret";
    // The title depends on whether the draft carries an original entry. A new draft and no draft
    // at all both read as adding.
    EXPECT_EQ(passwordEditorTitle(draft), "add a password");
    EXPECT_EQ(passwordEditorTitle(std::nullopt), "add a password");
    PasswordDraft editing = draft;
    editing.original = PasswordEntry{"https://example.com\nann", "https://example.com", "ann", ""};
    EXPECT_EQ(passwordEditorTitle(editing), "edit password");

    EXPECT_TRUE(canSavePasswordDraft(draft, true));
    // A valid draft is not enough: a locked manager refuses it, and an unlocked one refuses when
    // there is no draft.
    EXPECT_FALSE(canSavePasswordDraft(draft, false));
    EXPECT_FALSE(canSavePasswordDraft(std::nullopt, true));

    struct Case {
        const char* what;
        // A pointer to a string member lets one table aim at whichever text field a case changes.
        std::string PasswordDraft::*field;
        std::string value;
        bool accepted;
    };
    // The size limits are inclusive, so each is tried at its last accepted length and one above:
    // 256 and 257 for the username, 4096 and 4097 for the password, 16384 and 16385 for the notes.
    // The NUL case passes its length of 3 explicitly; without it the string would end at "a" and
    // be a valid password.
    const Case cases[] = {
        {"http website", &PasswordDraft::website, "http://example.com", false},
        {"no host", &PasswordDraft::website, "https://", false},
        {"empty username", &PasswordDraft::username, "", false},
        {"257-character username", &PasswordDraft::username, std::string(257, 'u'), false},
        {"256-character username", &PasswordDraft::username, std::string(256, 'u'), true},
        {"username with a tab", &PasswordDraft::username, "a\tb", false},
        {"empty password", &PasswordDraft::password, "", false},
        {"4097-byte password", &PasswordDraft::password, std::string(4097, 'p'), false},
        {"4096-byte password", &PasswordDraft::password, std::string(4096, 'p'), true},
        {"password with NUL", &PasswordDraft::password, std::string("a\0b", 3), false},
        {"16385-byte notes", &PasswordDraft::notes, std::string(16385, 'n'), false},
        {"16384-byte notes", &PasswordDraft::notes, std::string(16384, 'n'), true},
        {"empty title", &PasswordDraft::title, "", true},
    };
    for (const auto& c : cases) {
        // Starts again from the valid draft, so the one changed field alone decides the result.
        PasswordDraft changed = draft;
        changed.*c.field = c.value;
        EXPECT_EQ(canSavePasswordDraft(changed, true), c.accepted) << c.what;
    }
}

TEST(PasswordPresentation, TheImportCountsWhatItWouldWrite) {
    struct Case {
        int count, matching;
        bool replacing;
        int toImport;
    };
    // Matching accounts are left out unless they are being replaced: 5 rows with 2 matching import
    // 5 - 2 = 3, or all 5 when replacing. If all 3 match and nothing is replaced, 0 remain.
    const Case cases[] = {
        {0, 0, false, 0}, {5, 0, false, 5}, {5, 2, false, 3}, {5, 2, true, 5}, {3, 3, false, 0}, {3, 3, true, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(passwordsToImport(c.count, c.matching, c.replacing), c.toImport)
            << c.count << " " << c.matching << " " << c.replacing;

    // Importing needs a count above zero, a true second argument and a false third one. Each
    // refusal here breaks exactly one of these.
    EXPECT_FALSE(canImportPasswords(0, true, false));
    EXPECT_TRUE(canImportPasswords(1, true, false));
    EXPECT_FALSE(canImportPasswords(1, false, false));
    EXPECT_FALSE(canImportPasswords(1, true, true));

    EXPECT_EQ(importButtonTitle(0), "import 0 accounts");
    EXPECT_EQ(replaceMatchingTitle(2), "replace 2 matching saved accounts");
    EXPECT_EQ(replaceConfirmationMessage(2),
              "This replaces 2 existing accounts’ passwords, titles and notes. It cannot be undone. Uncheck "
              "replace to keep those accounts.");
}

TEST(PasswordPresentation, TheSummaryNamesOnlyCountsAboveZeroAndAlwaysThePasskeys) {
    // With every count at zero and no columns listed, only the passkey sentence is left.
    PasswordImportReview none;
    EXPECT_EQ(importSummaryLines(none), std::vector<std::string>{"passkeys aren’t included in password exports."});
    PasswordImportReview all;
    // The counts all differ, so a line that shows another field's number would fail. The expected
    // list also fixes the order of the lines, which is not the order of these assignments.
    all.skipped = 6;
    all.duplicates = 2;
    all.unsupportedCodes = 3;
    all.conflicting = 4;
    all.severalAddresses = 5;
    all.unimportedColumns = {"note", "folder"};
    EXPECT_EQ(importSummaryLines(all),
              (std::vector<std::string>{
                  "6 invalid, insecure or conflicting accounts excluded",
                  "2 duplicate rows removed",
                  "3 verification codes excluded",
                  // The conflict sentence carries no number.
                  "conflicting copies of an account are excluded; resolve them in the "
                  "source CSV.",
                  "5 accounts listed several websites; each is saved for its first valid one",
                  "not imported: the columns “note”, “folder”",
                  "passkeys aren’t included in password exports.",
              }));
    PasswordImportReview oneColumn;
    oneColumn.unimportedColumns = {"note"};
    // No count is set, so the column sentence comes first. One column takes the singular "column",
    // where two are joined by a comma under "columns".
    EXPECT_EQ(importSummaryLines(oneColumn)[0], "not imported: the column “note”");
}

// One of a kind reads in the singular, every other number in the plural.
TEST(PasswordPresentation, TheReviewsCountsAgreeWithTheirNumber) {
    // The conflicting count stays at zero, which is why its sentence is missing from the expected
    // lines.
    PasswordImportReview ones;
    ones.skipped = 1;
    ones.duplicates = 1;
    ones.unsupportedCodes = 1;
    ones.severalAddresses = 1;
    EXPECT_EQ(importSummaryLines(ones),
              (std::vector<std::string>{
                  "1 invalid, insecure or conflicting account excluded",
                  "1 duplicate row removed",
                  "1 verification code excluded",
                  "1 account listed several websites; it is saved for its first valid one",
                  "passkeys aren’t included in password exports.",
              }));
    struct Case {
        int count;
        const char* ready;
        const char* import;
        const char* replace;
    };
    // Only exactly 1 is singular. Zero takes the plural, and so does 11, although its last digit
    // is 1.
    const Case cases[] = {
        {0, "0 accounts ready for this profile", "import 0 accounts", "replace 0 matching saved accounts"},
        {1, "1 account ready for this profile", "import 1 account", "replace 1 matching saved account"},
        {2, "2 accounts ready for this profile", "import 2 accounts", "replace 2 matching saved accounts"},
        {11, "11 accounts ready for this profile", "import 11 accounts",
         "replace 11 matching saved accounts"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(importReadyTitle(c.count), c.ready);
        EXPECT_EQ(importButtonTitle(c.count), c.import);
        EXPECT_EQ(replaceMatchingTitle(c.count), c.replace);
    }
    // The singular reaches past the noun: "password, title" and "that account" replace "passwords,
    // titles" and "those accounts".
    EXPECT_EQ(replaceConfirmationMessage(1),
              "This replaces 1 existing account’s password, title and notes. It cannot be undone. Uncheck "
              "replace to keep that account.");
}

TEST(PasswordPresentation, AReviewedRowWithoutTitleStandsForItsHostAndPort) {
    // The title is empty, so the mark falls back on the address without its scheme but with its
    // port, which keeps two services on one host apart.
    ImportedPassword entry{"https://example.com:8443", "ann", "pw", "", ""};
    EXPECT_EQ(importedPasswordMarkTitle(entry), "example.com:8443");
    entry.title = "Bank";
    EXPECT_EQ(importedPasswordMarkTitle(entry), "Bank");
    // The message names the username first and the address on the line below; the entry's first
    // field does not appear in it.
    EXPECT_EQ(deletePasswordMessage(PasswordEntry{"x", "https://example.com", "ann", ""}), "ann\nhttps://example.com");
}

}  // namespace
}  // namespace mirl::test
