/*
 * Checks the text rules around a download: names made from a suggestion or a page title, the
 * origin of an address, the wording of the permission question, which types count as programs, and
 * resume data. The tests share no state and mostly run a table of inputs through one function. An
 * origin as downloadOrigin returns it is what downloadPermissionAlert takes first.
 */
#include <gtest/gtest.h>

#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadResumeData.h"

using namespace mirl;

// Direction marks and control characters are dropped, not replaced, so the tab case joins its two
// halves. When nothing usable is left, as with "..", the name becomes "download". A broken UTF-8
// byte is replaced instead: 0xC3 followed by "s" turns into U+FFFD, the bytes EF BF BD.
TEST(DownloadNames, TheProposedNameKeepsItsLastComponentAndNothingHidden) {
    struct Case {
        const char* suggested;
        const char* name;
    };
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {"folder/sub/report.pdf", "report.pdf"},
        {"folder/report.pdf/", "report.pdf"},
        {"harmless\u202Efdp.exe", "harmlessfdp.exe"},
        {"a\u200Eb\u200Fc\u2066d\u2069.txt", "abcd.txt"},
        {"tab\there\x01.txt", "tabhere.txt"},
        {"c1\u0085\u009F.txt", "c1.txt"},
        {"", "download"},
        {".", "download"},
        {"..", "download"},
        {"../..", "download"},
        {"\u202E", "download"},
        {"r\xC3sum\xC3\xA9.txt", "r\xEF\xBF\xBDsum\xC3\xA9.txt"},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadFileName(c.suggested), c.name) << c.suggested;
}

namespace {

// The count constructor of std::string repeats a single char, so characters of several bytes are
// joined here as strings. A count of zero or less gives an empty string.
std::string repeatedName(const std::string& text, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

}  // namespace

// The limit counts bytes, 255 in this table, and the extension is paid for first. With ".txt" 251
// bytes remain, so 83 snowmen fill 249 and an 84th would need 252. Just the last suffix counts, so
// ".tar.gz" keeps ".gz". Spaces left at the cut are trimmed: 240 letters and 11 spaces would fit,
// and the letters remain.
TEST(DownloadNames, ANameTooLongForTheFileSystemKeepsItsExtensionAndWholeCharacters) {
    const std::string e = "\xC3\xA9";         // é, two bytes
    const std::string snow = "\xE2\x98\x83";  // ☃, three bytes
    struct Case {
        const char* what;
        std::string suggested;
        std::string name;
    };
    const Case cases[] = {
        {"fits exactly", std::string(251, 'a') + ".bin", std::string(251, 'a') + ".bin"},
        {"ASCII over", std::string(300, 'a') + ".tar.gz", std::string(252, 'a') + ".gz"},
        // 250 bytes of é: a 126th would split at byte 251.
        {"two-byte characters", repeatedName(e, 150) + ".pdf", repeatedName(e, 125) + ".pdf"},
        {"three-byte characters", repeatedName(snow, 100) + ".txt", repeatedName(snow, 83) + ".txt"},
        {"no extension", std::string(300, 'b'), std::string(255, 'b')},
        {"an extension too long to be one", "a." + std::string(298, 'x'), "a." + std::string(253, 'x')},
        {"spaces before the cut", std::string(240, 'c') + std::string(20, ' ') + "d.zip",
         std::string(240, 'c') + ".zip"},
    };
    for (const auto& c : cases) {
        auto name = downloadFileName(c.suggested);
        EXPECT_EQ(name, c.name) << c.what;
        EXPECT_LE(name.size(), longestFileName) << c.what;
    }
}

// A slash becomes a hyphen here instead of cutting off what precedes it, and leading dots go:
// "../../.bashrc" reads as "..-..-.bashrc", then loses its first two dots. The host stands in for
// an empty title, and "page" when both are empty. The part before ".pdf" is held to 200 bytes.
TEST(DownloadNames, APrintedPageIsNamedAfterItsTitleAsOneFile) {
    struct Case {
        std::string title;
        const char* host;
        std::string name;
    };
    const std::string longTitle(300, 'a');
    const Case cases[] = {
        {"Zebra crossings", "zebras.example", "Zebra crossings.pdf"},
        {"  two   words\there ", "", "two words here.pdf"},
        {"AC/DC: the tour", "", "AC-DC: the tour.pdf"},
        {"../../.bashrc", "", "-..-.bashrc.pdf"},
        {"...hidden", "", "hidden.pdf"},
        {"harmless\u202Efdp.exe", "", "harmlessfdp.exe.pdf"},
        {"", "zebras.example", "zebras.example.pdf"},
        {"\u202E \t", "", "page.pdf"},
        {longTitle, "", std::string(200, 'a') + ".pdf"},
        // Never cut inside a character.
        {std::string(199, 'a') + "\u00E9", "", std::string(199, 'a') + ".pdf"},
    };
    for (const auto& c : cases) EXPECT_EQ(printFileName(c.title, c.host), c.name) << c.title;
}

// Host and scheme come back in lower case, and port 8080 is kept. A blob address yields the origin
// it wraps. An address with a user name and password yields none.
TEST(DownloadNames, TheOriginIsTheSiteKeyABlobCarries) {
    struct Case {
        std::optional<std::string> address;
        std::optional<std::string> origin;
    };
    const Case cases[] = {
        {"https://Files.Example/a.pdf", "https://files.example"},
        {"http://files.example:8080/a", "http://files.example:8080"},
        {"blob:https://app.example/2f1c-77", "https://app.example"},
        {"BLOB:https://app.example/2f1c-77", "https://app.example"},
        {"data:text/plain,hello", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"https://user:pw@files.example/a", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(downloadOrigin(c.address), c.origin) << c.address.value_or("none");
}

// The third argument marks a private session. Without an origin the file name moves to the second
// text, which says the choice won't be saved even though the session is a regular one.
TEST(DownloadNames, ThePermissionQuestionNamesTheSiteWhenItCan) {
    auto regular = downloadPermissionAlert("https://Files.example", "a.pdf", false);
    EXPECT_EQ(regular.message, "Files.example wants to download a.pdf.");
    EXPECT_EQ(regular.informativeText,
              "mirl will remember your choice for this site in this profile. you can change it in website settings.");
    EXPECT_EQ(downloadPermissionAlert("HTTP://x.test:81", "a", true).message, "x.test:81 wants to download a.");
    EXPECT_EQ(downloadPermissionAlert("http://x.test", "a", true).informativeText,
              "your choice applies only to this private session.");
    auto unknown = downloadPermissionAlert(std::nullopt, "a.pdf", false);
    EXPECT_EQ(unknown.message, "allow this download?");
    EXPECT_EQ(unknown.informativeText, "a.pdf. mirl can’t identify the site, so this choice won’t be saved.");
}

TEST(DownloadNames, ProgramsAreNeverOpened) {
    for (const char* type : {"application/x-desktop", "application/x-executable", "application/x-sharedlib",
                             "application/vnd.appimage", "Application/X-Desktop"})
        EXPECT_TRUE(opensAsProgram(type)) << type;
    for (const char* type : {"application/pdf", "text/plain", "image/png", ""}) EXPECT_FALSE(opensAsProgram(type)) << type;
}

TEST(DownloadResumeData, ReadsBackOnlyWhatThisProgramWrote) {
    DownloadResumeData data;
    data.address = "https://files.example/big.iso";
    data.finalAddress = "https://cdn.files.example/big.iso";
    data.entityTag = "\"abc\"";
    data.lastModified = "Wed, 21 Oct 2015 07:28:00 GMT";
    data.total = 2'000'000;
    EXPECT_EQ(decodeResumeData(encodeResumeData(data)), data);
    EXPECT_EQ(data.rangeValidator(), "\"abc\"");
    // A weak tag doesn't promise identical bytes, so the validator falls back to the modification
    // date, and to nothing once that is gone too.
    data.entityTag = "W/\"abc\"";
    EXPECT_EQ(data.rangeValidator(), "Wed, 21 Oct 2015 07:28:00 GMT");
    data.lastModified.reset();
    EXPECT_EQ(data.rangeValidator(), std::nullopt);

    // A redirect from https down to http is refused along with bad versions, schemes and totals;
    // the step up from http, checked last, is accepted.
    for (const char* bad : {"", "{}", "[1]", R"({"version":2,"address":"https://a.test/x"})",
                            R"({"version":1,"address":"file:///etc/passwd"})",
                            R"({"version":1,"address":"https://a.test/x","finalAddress":"http://a.test/x"})",
                            R"({"version":1,"address":"https://a.test/x","total":-1})"})
        EXPECT_EQ(decodeResumeData(Bytes{bad}), std::nullopt) << bad;
    EXPECT_TRUE(decodeResumeData(Bytes{R"({"version":1,"address":"http://a.test/x","finalAddress":"https://a.test/y"})"}));
}
