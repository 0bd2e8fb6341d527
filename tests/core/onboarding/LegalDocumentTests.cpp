/*
 * Checks the legal texts and the record of agreement without any window. Texts are looked up,
 * given a version from their own wording and narrowed to the required two; a record made from
 * those is written, read back and matched against the texts of the running program. For a damaged
 * file read() gives no record, while decode() throws the reason. The tests of damage alter a good
 * record in one place, so each refusal has a single cause.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/base/AtomicFile.h"
#include "core/base/JsonValue.h"
#include "core/base/Resources.h"
#include "core/onboarding/LegalDocument.h"
#include "core/sites/FaviconAssets.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// Resources held in a table instead of the program's own.
struct Resources {
    std::map<std::string, std::string> files{{"Legal/EULA.txt", "terms, version 3\n\nbody"},
                                             {"Legal/LICENSE.txt", "license version 2"},
                                             {"Legal/PRIVACY.txt", "privacy version 7"}};
    // The returned function points at this object and reads the table at each call, so the object
    // must outlive it and later edits are seen.
    ResourceLookup lookup() {
        return [this](std::string_view path) -> std::optional<std::string> {
            auto found = files.find(std::string(path));
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
    }
};

// What the default table must give after loading and narrowing, written out by hand so that it
// does not depend on the code under test.
std::vector<LegalDocument> required() {
    return {{"terms", "end user license agreement", "3", "terms, version 3\n\nbody"},
            {"license", "proprietary license", "2", "license version 2"}};
}

LegalAgreementRecord record() {
    return LegalAgreementRecord::make(required(), "0.1.0", "1", "app.quorvel.mirl", std::chrono::system_clock::now());
}

}  // namespace

TEST(LegalDocument, TheVersionIsTheFirstTokenAfterTheFirstMarker) {
    struct Case {
        const char* text;
        std::optional<std::string> version;
    };
    // The marker is the lower-case word followed by a space, so "version\t5" and "Version 1" yield
    // nothing. Further white space is skipped and the token runs to the next white space: "version
    // \t\n 5\n" gives "5". Only the first marker counts, hence "1" for a text that goes on to name
    // version 2.
    const Case cases[] = {
        {"terms version   4.0 and more words", "4.0"},
        {"version 1 then version 2", "1"},
        {"version \t\n 5\n", "5"},
        {"version\t5", std::nullopt},
        {"version 6\xE2\x80\x83rest", "6"},  // an em space ends the token too
        {"Version 1", std::nullopt},
        {"ends with version ", std::nullopt},
        {"version \n\t ", std::nullopt},
        {"no marker", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(legalVersionToken(c.text), c.version) << c.text;
}

TEST(LegalDocument, LoadsTheThreeTextsInOrderOrFailsAsAWhole) {
    Resources resources;
    auto documents = loadLegalDocuments(resources.lookup());
    ASSERT_EQ(documents.size(), 3u);
    EXPECT_EQ(documents[0], (LegalDocument{"terms", "end user license agreement", "3", "terms, version 3\n\nbody"}));
    EXPECT_EQ(documents[1].id, "license");
    EXPECT_EQ(documents[2].title, "privacy policy");
    // Narrowing drops the privacy policy and keeps the order of the other two.
    EXPECT_EQ(requiredLegalDocuments(documents), required());

    // A text at the top level of the resources is found too.
    resources.files["LICENSE.txt"] = resources.files["Legal/LICENSE.txt"];
    resources.files.erase("Legal/LICENSE.txt");
    EXPECT_EQ(loadLegalDocuments(resources.lookup())[1].version, "2");

    struct Case {
        const char* file;
        std::optional<std::string> text;  // none: removed
        LegalDocumentError::Kind kind;
    };
    // An empty text and one without the marker both count as corrupt. The last case has a readable
    // version 3, yet the bytes FF and FE never occur in UTF-8, so the encoding decides and the
    // kind is notText.
    const Case failures[] = {
        {"Legal/PRIVACY.txt", std::nullopt, LegalDocumentError::Kind::noSuchFile},
        {"Legal/EULA.txt", "", LegalDocumentError::Kind::corruptFile},
        {"Legal/EULA.txt", "Version 3", LegalDocumentError::Kind::corruptFile},
        {"Legal/EULA.txt", "version 3 \xFF\xFE", LegalDocumentError::Kind::notText},
    };
    for (const auto& c : failures) {
        // A fresh table for each case, or the change of one would carry over into the next.
        Resources broken;
        if (c.text)
            broken.files[c.file] = *c.text;
        else
            broken.files.erase(c.file);
        try {
            loadLegalDocuments(broken.lookup());
            // Reached only if nothing was thrown. An exception of another type is not caught here
            // and fails the test on its own.
            ADD_FAILURE() << c.file << " loaded";
        } catch (const LegalDocumentError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.file;
        }
    }
}

TEST(LegalDocument, TheShippedTextsLoadWithTheirVersions) {
    auto documents = loadLegalDocuments([](std::string_view path) { return resourceBytes(path); });
    ASSERT_EQ(documents.size(), 3u);
    // Asks only that a version is there, so shipping a text with a new version needs no change to
    // this test.
    for (const auto& document : documents) EXPECT_FALSE(document.version.empty()) << document.id;
}

TEST(LegalAgreementRecord, IsWrittenSortedWithPrivateModesAndReadBack) {
    test::TempDir home;
    auto file = legalReceiptPath(home / "data", "app.quorvel.mirl");
    EXPECT_EQ(file, home / "data" / "mirl" / "Legal" / "acceptance.json");
    EXPECT_EQ(legalReceiptPath(home / "data", "app.quorvel.mirl.Vardel"),
              home / "data" / "mirl" / "Vardel" / "Legal" / "acceptance.json");
    // Only the exact identifier is the demonstration edition.
    EXPECT_EQ(legalReceiptPath(home / "data", "app.quorvel.mirl.vardel"), file);

    auto written = record();
    // A fixed whole second, so the exact text can be searched for below and the moment compared
    // after reading; a date with a fraction of a second is one the reader refuses.
    written.acceptedAt = *parseInternetDate("2026-12-16T11:00:00Z");
    written.write(file);
    auto text = readFile(file);
    // Collects where each key stands, asked for in alphabetical order, so rising positions mean
    // the keys are sorted in the file.
    std::vector<std::size_t> at;
    for (const char* key : {"\"acceptedAt\"", "\"appBuild\"", "\"appVersion\"", "\"bundleIdentifier\"",
                            "\"documents\"", "\"schema\""})
        at.push_back(text.find(key));
    // If none of the keys were found, every position would be npos, and equal values count as
    // sorted; the test of the first position rules that out.
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end()) && at.front() != std::string::npos) << text;
    EXPECT_NE(text.find("\"2026-12-16T11:00:00Z\""), std::string::npos);
    EXPECT_NE(text.find("\n  "), std::string::npos) << "not indented";
    EXPECT_EQ(written.documents[0].sha256, sha256Hex("terms, version 3\n\nbody"));
    EXPECT_EQ(written.documents[0].sha256.size(), 64u);
    // Masking with all keeps the nine permission bits and leaves out the special ones, so the
    // comparison is with exactly 0600.
    EXPECT_EQ(std::filesystem::status(file).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Both the Legal folder and the one above it must be open to the owner alone, as 0700.
    for (auto folder : {file.parent_path(), file.parent_path().parent_path()})
        EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_all)
            << folder;

    auto read = LegalAgreementRecord::read(file);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->documents, written.documents);
    EXPECT_EQ(read->acceptedAt, written.acceptedAt);
    EXPECT_TRUE(read->matches(required(), "app.quorvel.mirl"));
}

TEST(LegalAgreementRecord, DamagedFilesCountAsNoAcceptance) {
    test::TempDir home;
    auto file = home / "acceptance.json";
    EXPECT_FALSE(LegalAgreementRecord::read(file));
    auto good = record().encode();
    // Replaces the first occurrence only, and the searched text must occur, because replace()
    // throws when given npos. With "sha256" just one of the two documents is hit, and that is
    // enough to refuse the whole record.
    auto replaced = [&](const std::string& from, const std::string& to) {
        auto text = good;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    auto date = formatInternetDate(record().acceptedAt);
    // After the plain text come a fraction of a second, a date without T and zone, two renamed
    // members and a number given as a string. For the fraction, substr(0, 19) keeps the date up to
    // its seconds, as in 2026-12-16T11:00:00, and .250Z follows.
    const std::string damaged[] = {
        "not json",
        replaced("\"" + date + "\"", "\"" + date.substr(0, 19) + ".250Z\""),
        replaced("\"" + date + "\"", "\"2026-12-16 11:00:00\""),
        replaced("\"appBuild\"", "\"build\""),
        replaced("\"sha256\"", "\"digest\""),
        replaced("\"schema\": 1", "\"schema\": \"1\""),
    };
    for (const auto& text : damaged) {
        writeFileAtomically(file, text);
        EXPECT_FALSE(LegalAgreementRecord::read(file)) << text;
    }
    // Another offset reads as the same moment.
    EXPECT_EQ(parseInternetDate("2026-12-16T12:00:00+01:00"), parseInternetDate("2026-12-16T11:00:00Z"));
}

// The clock counts nanoseconds in 64 bits, which reach from 1677-09-21 to 2262-04-11: a date
// outside reads as no date, never as one wrapped around to another; inside, every date written
// reads back the same.
TEST(LegalAgreementRecord, DatesTheClockCannotHoldAreRefused) {
    struct Case {
        const char* text;
        bool reads;
    };
    // 2^63 nanoseconds are about 9223372036.85 seconds either side of 1970. The lower end falls
    // within 00:12:43, so :43 itself is outside and :44 inside; the upper end falls within
    // 23:47:16, so :16 is inside and :17 outside. The case with +01:00 is 23:00 UTC on 11 April,
    // so the offset has to be applied before the range is judged.
    const Case cases[] = {
        {"0000-01-01T00:00:00Z", false},
        {"1677-09-21T00:12:43Z", false},
        {"1677-09-21T00:12:44Z", true},
        {"1970-01-01T00:00:00Z", true},
        {"2262-04-11T23:47:16Z", true},
        {"2262-04-11T23:47:17Z", false},
        {"2262-04-12T00:00:00+01:00", true},
        {"9999-12-31T23:59:59Z", false},
    };
    for (const auto& c : cases) {
        auto date = parseInternetDate(c.text);
        EXPECT_EQ(date.has_value(), c.reads) << c.text;
        // A moment keeps no offset, so the case written with +01:00 cannot come back as the same
        // text and is left out.
        if (date && std::string_view(c.text).ends_with('Z')) {
            EXPECT_EQ(formatInternetDate(*date), c.text);
        }
    }

    // In the record, such a date is damage like any other.
    test::TempDir home;
    auto file = home / "acceptance.json";
    auto text = record().encode();
    auto date = formatInternetDate(record().acceptedAt);
    // Well formed but past 2262, so it can only be refused for its range.
    text.replace(text.find(date), date.size(), "2300-01-01T00:00:00Z");
    writeFileAtomically(file, text);
    EXPECT_FALSE(LegalAgreementRecord::read(file));
}

// The record once went through a reader of its own with no bound on nesting; it keeps the depth
// every JSON of the program keeps, and a deeper one counts as no acceptance with the usual error.
TEST(LegalAgreementRecord, NestingBeyondTheLimitIsRefusedNamingTheMember) {
    test::TempDir home;
    auto file = home / "acceptance.json";
    // For a depth of 2 this gives "[[]]".
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    auto withExtra = [&](std::size_t depth) {
        auto text = record().encode();
        return text.insert(text.find('{') + 1, "\"extra\":" + nested(depth) + ",");
    };
    struct Case {
        std::size_t depth;  // of the extra member, inside the record's own object
        bool reads;
    };
    // The record's own object takes one level, so an extra member of jsonDepthLimit - 1 levels
    // lands exactly on the limit and one more goes past it. The last case shows that extreme depth
    // gets the same orderly refusal.
    const Case cases[] = {{jsonDepthLimit - 1, true}, {jsonDepthLimit, false}, {50'000, false}};
    for (const auto& c : cases) {
        auto text = withExtra(c.depth);
        writeFileAtomically(file, text, 0600);
        EXPECT_EQ(LegalAgreementRecord::read(file).has_value(), c.reads) << c.depth;
        if (c.reads) {
            EXPECT_TRUE(LegalAgreementRecord::decode(text).matches(required(), "app.quorvel.mirl")) << c.depth;
            continue;
        }
        try {
            LegalAgreementRecord::decode(text);
            ADD_FAILURE() << c.depth << " read";
        } catch (const JsonError& error) {
            // The 50 counts bytes: 15 up to "couldn", 3 for the curly apostrophe, 18 up to the
            // opening quote, 3 for that quote and 11 for "extra[0][0]". The path goes on with the
            // depth, so only its start and the end of the sentence are compared.
            EXPECT_EQ(std::string_view(error.what()).substr(0, 50),
                      "The data couldn’t be read because “extra[0][0]")
                << error.what();
            EXPECT_NE(std::string_view(error.what()).find("” isn’t in the correct format."), std::string::npos)
                << error.what();
        }
    }
}

TEST(LegalAgreementRecord, MatchesOnlyTheSameTextsOfTheSameProgram) {
    struct Case {
        const char* name;
        std::function<void(LegalAgreementRecord&)> change;
        bool matches;
    };
    // Schema, program identifier and the set of documents with their version, digest and text must
    // agree. The order of the entries, the program's version and the date are free to differ, so
    // an update with unchanged texts does not ask again.
    const Case cases[] = {
        {"unchanged", [](LegalAgreementRecord&) {}, true},
        {"entries in another order", [](LegalAgreementRecord& r) { std::swap(r.documents[0], r.documents[1]); },
         true},
        {"another program version", [](LegalAgreementRecord& r) { r.appVersion = "9"; r.appBuild = "99"; }, true},
        {"an earlier date", [](LegalAgreementRecord& r) { r.acceptedAt -= std::chrono::hours(9999); }, true},
        {"schema 2", [](LegalAgreementRecord& r) { r.schema = 2; }, false},
        {"another program", [](LegalAgreementRecord& r) { r.bundleIdentifier = "app.quorvel.mirl.Vardel"; }, false},
        {"a recorded privacy policy",
         [](LegalAgreementRecord& r) { r.documents.push_back({"privacy", "7", sha256Hex("p"), "p"}); }, false},
        {"an upper-case digest",
         [](LegalAgreementRecord& r) {
             // The digest still stands for the same bytes, but it is compared as text, so only the
             // lower-case form matches.
             for (auto& c : r.documents[0].sha256) c = static_cast<char>(std::toupper(c));
         },
         false},
        {"a text without its final line break", [](LegalAgreementRecord& r) { r.documents[1].text += "\n"; }, false},
        {"another version token", [](LegalAgreementRecord& r) { r.documents[0].version = "4"; }, false},
        {"the same id twice", [](LegalAgreementRecord& r) { r.documents[1] = r.documents[0]; }, false},
    };
    for (const auto& c : cases) {
        auto r = record();
        c.change(r);
        EXPECT_EQ(r.matches(required(), "app.quorvel.mirl"), c.matches) << c.name;
    }
    // With nothing required nothing matches, so a list left empty by a failed load cannot pass for
    // an agreement.
    EXPECT_FALSE(record().matches({}, "app.quorvel.mirl"));
    auto twice = required();
    twice[1] = twice[0];
    // Here the record and the required texts agree fully, both with the same id twice, and it is
    // still no match: ids must be unique.
    EXPECT_FALSE(LegalAgreementRecord::make(twice, "", "", "app.quorvel.mirl", {}).matches(twice, "app.quorvel.mirl"));
}
