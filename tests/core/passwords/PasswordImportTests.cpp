#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordImport.h"
#include "support/TempDir.h"

namespace mirl {
namespace import_tests {

using Kind = PasswordImportError::Kind;
using Rows = std::vector<std::vector<std::string>>;

std::optional<Kind> failureOf(std::string_view data) {
    try {
        reviewPasswordCSV(data);
    } catch (const PasswordImportError& error) {
        return error.kind();
    }
    return std::nullopt;
}

std::string repeated(std::string_view piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += piece;
    return out;
}

const std::string header = "url,username,password,notes,title,otpauth\n";

TEST(PasswordImport, ExportsOfOtherBrowsersAndPasswordManagersAreRead) {
    struct Case {
        const char* file;
        PasswordImportReview review;
    };
    const Case cases[] = {
        {"chromium.csv",
         {{{"https://mail.example.com", "alice@example.com", "p4ss word", "Example Mail", ""},
           {"https://shop.example:8443", "bob", "with,comma", "", ""}},
          1,
          0,
          0,
          0,
          0,
          {"note"}}},
        {"firefox.csv",
         {{{"https://accounts.example.org", "dave", "s3cret\"quoted", "", ""}},
          1,
          0,
          0,
          0,
          0,
          {"formActionOrigin", "guid", "timeCreated", "timeLastUsed", "timePasswordChanged"}}},
        {"bitwarden.csv",
         {{{"https://intranet.example.net", "erin", "Tr0ub4dor&3", "Intranet", "line one\nline two"}},
          1,
          0,
          0,
          0,
          0,
          {"folder", "favorite", "type", "reprompt", "login_totp"}}},
        {"lastpass.csv",
         {{{"https://bank.example", "frank", "correct horse", "Bank", "security answer: blue"}},
          1,
          0,
          0,
          0,
          0,
          {"grouping", "fav"}}},
        {"1password.csv",
         {{{"https://forum.example.com", "grace", "letmein!", "Forum", ""}},
          0,
          1,
          0,
          1,
          0,
          {"Favorite", "Archived"}}},
        {"keepassxc.csv",
         {{{"https://wiki.example.io", "ivan", "wiki pass", "Wiki", ""}},
          1,
          0,
          1,
          0,
          0,
          {"Group", "Icon", "Last Modified", "Created"}}},
    };
    for (const auto& c : cases) {
        auto path = std::filesystem::path(MIRL_TESTS_DIR) / "core/passwords/fixtures" / c.file;
        EXPECT_EQ(reviewPasswordCSVFile(path), c.review) << c.file;
    }
}

TEST(PasswordImport, AFileThatCantBeOpenedSaysSo) {
    test::TempDir dir;
    try {
        reviewPasswordCSVFile(dir.path() / "missing.csv");
        FAIL();
    } catch (const PasswordFileError& error) {
        EXPECT_STREQ(error.what(), "couldn’t open this CSV. nothing was imported.");
    }
}

TEST(PasswordImport, EachErrorHasItsText) {
    const struct {
        Kind kind;
        const char* text;
    } cases[] = {
        {Kind::tooLarge, "Choose a CSV smaller than 10 MB."},
        {Kind::invalidEncoding, "This file isn’t a UTF-8 CSV. Export it again using UTF-8."},
        {Kind::malformedCSV, "The CSV has an incomplete or incorrectly quoted row. Nothing was imported."},
        {Kind::missingColumns, "The CSV needs URL, Username and Password columns."},
        {Kind::tooManyRows, "Import up to 10,000 accounts at a time."},
    };
    for (auto c : cases) EXPECT_STREQ(PasswordImportError(c.kind).what(), c.text);
}

TEST(PasswordImport, TheFileIsReadUpTo10MiB) {
    test::TempDir dir;
    std::string data = header + "https://a.example,ann,pw,,,\n";
    // Blank lines fill the rest: they count towards the size but not as records.
    data.resize(largestPasswordCSV, '\n');
    auto path = dir.path() / "full.csv";
    std::ofstream(path, std::ios::binary) << data;
    EXPECT_EQ(reviewPasswordCSVFile(path).entries.size(), 1u);
    std::ofstream(path, std::ios::binary) << data << '\n';
    EXPECT_EQ(failureOf(data + "\n"), Kind::tooLarge);
    try {
        reviewPasswordCSVFile(path);
        FAIL();
    } catch (const PasswordImportError& error) {
        EXPECT_EQ(error.kind(), Kind::tooLarge);
    }
}

TEST(PasswordImport, FilesThatCantBeReviewedAtAll) {
    const struct {
        std::string data;
        std::optional<Kind> failure;
    } cases[] = {
        {"", Kind::missingColumns},
        {"\n\r\n,,,\n\"\",\"\"\n", Kind::missingColumns},
        {"caf\xE9,username,password\n", Kind::invalidEncoding},
        {"\xEF\xBB\xBFurl,username,password\n", std::nullopt},
        {"URL,Website,Username,Password\n", Kind::missingColumns},
        {",,url,username,password\n", Kind::missingColumns},
        {"url,username\n", Kind::missingColumns},
        {"Login URI,Login Username,Login Password\n", std::nullopt},
        {"Website URL,E-Mail,Login Password\n", std::nullopt},
        {" url ,USER,Password\n", std::nullopt},
        {"url,username,password\n\"a\"b,c,d\n", Kind::malformedCSV},
        {"url,username,password\na\"b,c,d\n", Kind::malformedCSV},
        {"url,username,password\n\"a\" ,c,d\n", Kind::malformedCSV},
        {"url,username,password\n \"a\",c,d\n", Kind::malformedCSV},
        {"url,username,password\n\"a,c,d\n", Kind::malformedCSV},
        // The first problem decides.
        {"url,username,password\n\"a\"b\n" + repeated("x,y,z\n", 10001), Kind::malformedCSV},
    };
    for (const auto& c : cases) EXPECT_EQ(failureOf(c.data), c.failure) << c.data.substr(0, 80);
}

TEST(PasswordImport, TheDialectOfQuotesAndLineEnds) {
    const struct {
        std::string text;
        Rows rows;
    } cases[] = {
        {"a,\"b\"\"c\",d", {{"a", "b\"c", "d"}}},
        {"\"a\"\"b\"", {{"a\"b"}}},
        {"\"x,y\nz\r\nw\",2\n", {{"x,y\nz\r\nw", "2"}}},
        {"a,b\nc,d", {{"a", "b"}, {"c", "d"}}},
        {"a,b\rc,d\r", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"a,b\r\n\r\n\n,,\n\"\",\"\"\nc,d", {{"a", "b"}, {"c", "d"}}},
        {" a , b ", {{" a ", " b "}}},
        {"a,", {{"a", ""}}},
        {",a", {{"", "a"}}},
        {"a;b\tc", {{"a;b\tc"}}},
        {"a,\"\"", {{"a", ""}}},
        {"", {}},
        {"\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(parsePasswordCSVRows(c.text), c.rows) << c.text;
}

TEST(PasswordImport, RecordFieldAndRowLimitsHoldToTheByte) {
    auto fields = [](std::size_t count) { return repeated("f,", count - 1) + "f\n"; };
    const std::string widest(largestPasswordCSVField, 'w');
    const struct {
        std::string text;
        std::optional<Kind> failure;
    } cases[] = {
        {fields(64), std::nullopt},
        {fields(65), Kind::malformedCSV},
        {widest + "\n", std::nullopt},
        {widest + "w\n", Kind::malformedCSV},
        {"\"" + widest + "\"\n", std::nullopt},
        {"\"" + widest + "w\"\n", Kind::malformedCSV},
        {"\"" + std::string(largestPasswordCSVField - 1, 'w') + "\"\"\"\n", std::nullopt},
        {"h\n" + repeated("r\n\n", 10000), std::nullopt},
        {"h\n" + repeated("r\n\n", 10001), Kind::tooManyRows},
    };
    for (const auto& c : cases) {
        std::optional<Kind> failure;
        try {
            parsePasswordCSVRows(c.text);
        } catch (const PasswordImportError& error) {
            failure = error.kind();
        }
        EXPECT_EQ(failure, c.failure) << c.text.size();
    }
}

TEST(PasswordImport, TenThousandAccountsImportAndOneMoreIsRefused) {
    std::string data = header;
    for (int i = 0; i < 10000; ++i) data += "https://site" + std::to_string(i) + ".example,u,p,,,\n";
    EXPECT_EQ(reviewPasswordCSV(data).entries.size(), 10000u);
    EXPECT_EQ(failureOf(data + "https://one-more.example,u,p,,,\n"), Kind::tooManyRows);
}

TEST(PasswordImport, RowsFailingAValueCheckAreSkipped) {
    struct Case {
        std::string row;
        bool kept;
    };
    const std::string site = "https://a.example";
    const std::string longUrl = site + "/" + std::string(4096 - site.size() - 1, 'p');
    const Case cases[] = {
        {site + ",ann,pw,,,", true},
        {"http://a.example,ann,pw,,,", false},
        {"a.example,ann,pw,,,", false},
        {longUrl + ",ann,pw,,,", true},
        {longUrl + "p,ann,pw,,,", false},
        {site + ",,pw,,,", false},
        {site + "," + std::string(256, 'u') + ",pw,,,", true},
        {site + "," + std::string(257, 'u') + ",pw,,,", false},
        {site + ",\"a\tb\",pw,,,", false},
        {site + ",ann,,,,", false},
        {site + ",ann," + std::string(4096, 'p') + ",,,", true},
        {site + ",ann," + std::string(4097, 'p') + ",,,", false},
        {site + ",ann,pw," + std::string(16384, 'n') + ",,", true},
        {site + ",ann,pw," + std::string(16385, 'n') + ",,", false},
        {site + ",ann,pw,,", false},
        {site + ",ann,pw,,,,", false},
    };
    for (const auto& c : cases) {
        auto review = reviewPasswordCSV(header + c.row + "\n");
        EXPECT_EQ(review.entries.size(), c.kept ? 1u : 0u) << c.row.substr(0, 60);
        EXPECT_EQ(review.skipped, c.kept ? 0 : 1) << c.row.substr(0, 60);
    }
}

TEST(PasswordImport, AURLCellListingSeveralAddressesGivesItsFirstValidOne) {
    struct Case {
        std::string cell;
        std::optional<std::string> origin;
        bool several;
    };
    const Case cases[] = {
        {"\"https://bw2.example,https://other.example\"", "https://bw2.example", true},
        {"\"https://bw2.example/login, https://other.example\"", "https://bw2.example", true},
        // The first that can be saved: not plain http, not an address without a scheme.
        {"\"http://plain.example,androidapp://com.example,https://third.example:8443\"",
         "https://third.example:8443", true},
        {"\"https://a.example,\"", "https://a.example", false},
        // A comma after the host belongs to the address.
        {"\"https://a.example/login?ids=1,2\"", "https://a.example", false},
        {"\"http://a.example,http://b.example\"", std::nullopt, false},
    };
    for (const auto& c : cases) {
        auto review = reviewPasswordCSV(header + c.cell + ",ann,pw,,,\n");
        if (!c.origin) {
            EXPECT_TRUE(review.entries.empty()) << c.cell;
            EXPECT_EQ(review.skipped, 1) << c.cell;
            continue;
        }
        ASSERT_EQ(review.entries.size(), 1u) << c.cell;
        EXPECT_EQ(review.entries[0].origin, *c.origin) << c.cell;
        EXPECT_EQ(review.severalAddresses, c.several ? 1 : 0) << c.cell;
    }
}

TEST(PasswordImport, ColumnsThatAreNeverImportedAreNamedWhenTheyHeldText) {
    auto review = reviewPasswordCSV(
        "name,url,username,password,note,folder,empty\n"
        "Mail,https://mail.example,ann,pw,call first,,\n"
        "Shop,https://shop.example,bob,pw,,Work,\n"
        // A refused row tells nothing of its columns.
        "Old,http://old.example,carol,pw,,,filled\n");
    EXPECT_EQ(review.entries.size(), 2u);
    EXPECT_EQ(review.unimportedColumns, (std::vector<std::string>{"note", "folder"}));
    EXPECT_TRUE(reviewPasswordCSV(header + "https://a.example,ann,pw,n,t,\n").unimportedColumns.empty());
}

TEST(PasswordImport, TitlesAreCutTo200CharactersAndCodesNeverImported) {
    std::string title;
    for (int i = 0; i < 300; ++i) title += "é";
    auto review = reviewPasswordCSV(header + "https://a.example,ann,pw,note," + title + ",otpauth://totp/a\n");
    ASSERT_EQ(review.entries.size(), 1u);
    EXPECT_EQ(review.entries[0].title, title.substr(0, 400));
    EXPECT_EQ(review.entries[0].notes, "note");
    EXPECT_EQ(review.unsupportedCodes, 1);
}

TEST(PasswordImport, RowsOfOneAccountAreDuplicatesOrConflicts) {
    const std::string a = "https://a.example/login,ann,one,n,First,\n";
    const std::string aTitled = "https://A.EXAMPLE:443/other,ann,one,n,Second,\n";
    const std::string b = "https://a.example,ann,two,n,,\n";
    const std::string otherNotes = "https://a.example,ann,one,m,,\n";
    const std::string upperName = "https://a.example,Ann,one,n,,\n";
    // "é" written as one code point and as e with a combining accent.
    const std::string composedName = "https://a.example,ren\xC3\xA9,one,n,,\n";
    const std::string decomposedName = "https://a.example,rene\xCC\x81,one,n,,\n";
    const struct {
        std::string rows;
        std::size_t entries;
        int skipped, duplicates, conflicting;
    } cases[] = {
        {a + a, 1, 0, 1, 0},
        {a + aTitled, 1, 0, 1, 0},
        {a + b + a, 0, 1, 1, 1},
        {a + b + b, 0, 1, 0, 2},
        {a + otherNotes, 0, 1, 0, 1},
        {a + upperName, 2, 0, 0, 0},
        {composedName + decomposedName, 1, 0, 1, 0},
    };
    for (const auto& c : cases) {
        auto review = reviewPasswordCSV(header + c.rows);
        EXPECT_EQ(review.entries.size(), c.entries) << c.rows;
        EXPECT_EQ(review.skipped, c.skipped) << c.rows;
        EXPECT_EQ(review.duplicates, c.duplicates) << c.rows;
        EXPECT_EQ(review.conflicting, c.conflicting) << c.rows;
    }
    // The first row's title stays.
    EXPECT_EQ(reviewPasswordCSV(header + a + aTitled).entries.at(0).title, "First");
}

TEST(PasswordImport, EntriesAreSortedByOriginThenUsernameInCodePointOrder) {
    auto review = reviewPasswordCSV(header +
                                    "https://b.example,zed,p,,,\n"
                                    "https://a.example,\xC3\xA9mile,p,,,\n"
                                    "https://a.example,Zoe,p,,,\n"
                                    "https://a.example,adam,p,,,\n"
                                    "https://a.example:8443,bob,p,,,\n");
    std::vector<std::string> ids;
    for (const auto& entry : review.entries) ids.push_back(entry.id());
    EXPECT_EQ(ids, (std::vector<std::string>{"https://a.example\nZoe", "https://a.example\nadam",
                                             "https://a.example\n\xC3\xA9mile", "https://a.example:8443\nbob",
                                             "https://b.example\nzed"}));
}

}  // namespace import_tests
}  // namespace mirl
