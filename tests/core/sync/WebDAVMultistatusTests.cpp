/*
 * Checks how a WebDAV multistatus answer becomes a list of entries, how that list becomes the
 * files of one folder, and how file names and record names turn into each other. Small builders
 * write the XML, so each test spells out only the part it is about. Input that breaks a rule must
 * throw MultistatusError for the whole body or listing, and not be skipped entry by entry.
 */
#include <gtest/gtest.h>

#include "core/sync/WebDAVMultistatus.h"

namespace mirl {
namespace {

// Builds one entry with a single propstat. The prefix has to be the one given to multistatus,
// which declares it; the defaults fit the common case of D and a found property.
std::string response(const std::string& href, const std::string& props, const char* prefix = "D",
                     const char* status = "HTTP/1.1 200 OK") {
    std::string p = prefix;
    return "<" + p + ":response><" + p + ":href>" + href + "</" + p + ":href><" + p + ":propstat><" + p +
           ":prop>" + props + "</" + p + ":prop><" + p + ":status>" + status + "</" + p + ":status></" + p +
           ":propstat></" + p + ":response>";
}

// Binds the prefix to the DAV: namespace, which is what gives the elements inside their meaning.
std::string multistatus(const std::string& responses, const char* prefix = "D") {
    std::string p = prefix;
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?><" + p + ":multistatus xmlns:" + p + "=\"DAV:\">" +
           responses + "</" + p + ":multistatus>";
}

// A prefix is only a local name for the namespace, so the same answer written with D, d or lp1
// must read the same.
TEST(WebDAVMultistatus, ReadsEntriesWhateverPrefixTheServerWrites) {
    for (const char* prefix : {"D", "d", "lp1"}) {
        std::string p = prefix;
        auto body = multistatus(
            response("/dav/zone/", "<" + p + ":resourcetype><" + p + ":collection/></" + p + ":resourcetype>",
                     prefix) +
                response("/dav/zone/preferences.json", "<" + p + ":getetag>\"abc\"</" + p + ":getetag>",
                         prefix),
            prefix);
        auto entries = parseMultistatus(body);
        ASSERT_EQ(entries.size(), 2u) << prefix;
        EXPECT_TRUE(entries[0].collection);
        EXPECT_EQ(entries[1], (DavEntry{"/dav/zone/preferences.json", "\"abc\"", false})) << prefix;
    }
}

// The 404 belongs to the property and not to the file: the entry stays in the list, only without a
// tag.
TEST(WebDAVMultistatus, ANotFoundPropstatGivesNoTag) {
    auto body = multistatus(response("/z/a.json", "<D:getetag/>", "D", "HTTP/1.1 404 Not Found"));
    auto entries = parseMultistatus(body);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_FALSE(entries[0].etag);
}

TEST(WebDAVMultistatus, ElementsOfAnotherNamespaceDoNotCount) {
    // The element names are right but their namespace is not, so this is no multistatus at all.
    auto body = "<m xmlns=\"urn:other\"><response><href>/z/a.json</href></response></m>";
    EXPECT_THROW(parseMultistatus(body), MultistatusError);
    // The foreign getetag comes first, so a reader that looked only at local names would meet "no"
    // before "yes".
    auto foreign = multistatus(response(
        "/z/a.json", "<x:getetag xmlns:x=\"urn:x\">\"no\"</x:getetag><D:getetag>\"yes\"</D:getetag>"));
    EXPECT_EQ(parseMultistatus(foreign)[0].etag, "\"yes\"");
}

TEST(WebDAVMultistatus, RefusesWhatItShouldNotTrust) {
    // In order: empty, not XML, cut off, an entity declared in a DOCTYPE, a DOCTYPE naming an
    // outside DTD, a response without href, a propstat without status, and a body one byte over
    // the limit.
    const std::string cases[] = {
        "",
        "not xml",
        "<D:multistatus xmlns:D=\"DAV:\"><D:response>",
        "<?xml version=\"1.0\"?><!DOCTYPE m [<!ENTITY a \"aaaa\">]><D:multistatus "
        "xmlns:D=\"DAV:\">&a;</D:multistatus>",
        "<?xml version=\"1.0\"?><!DOCTYPE m SYSTEM \"http://127.0.0.1:1/x.dtd\"><D:multistatus "
        "xmlns:D=\"DAV:\"/>",
        multistatus("<D:response><D:propstat><D:prop/><D:status>HTTP/1.1 200 "
                    "OK</D:status></D:propstat></D:response>"),
        multistatus("<D:response><D:href>/z/a</D:href><D:propstat><D:prop/></D:propstat></D:response>"),
        std::string(multistatusByteLimit + 1, ' '),
    };
    // Only the start of the body is printed, as the last case is as long as the size limit.
    for (const auto& body : cases)
        EXPECT_THROW(parseMultistatus(body), MultistatusError) << body.substr(0, 80);
}

// The limit itself is still accepted and one entry more is refused, not cut off. These entries
// have no propstat, which is allowed, unlike a propstat without a status.
TEST(WebDAVMultistatus, CapsTheNumberOfEntries) {
    std::string many;
    for (std::size_t i = 0; i < multistatusEntryLimit; ++i)
        many += "<D:response><D:href>/z/" + std::to_string(i) + "</D:href></D:response>";
    EXPECT_EQ(parseMultistatus(multistatus(many)).size(), multistatusEntryLimit);
    many += "<D:response><D:href>/z/x</D:href></D:response>";
    EXPECT_THROW(parseMultistatus(multistatus(many)), MultistatusError);
}

// The folder itself and its subfolder are left out. A full URL is reduced to its path, %2D is
// decoded so that profile.A%2DB.json becomes profile.A-B.json, and a file without a tag is kept
// with an empty one.
TEST(WebDAVFolderListing, TakesOnlyFilesRightInsideTheFolder) {
    std::vector<DavEntry> entries = {
        {"/dav/app.quorvel.mirl/MirlSyncV1/", std::nullopt, true},
        {"https://dav.example/dav/app.quorvel.mirl/MirlSyncV1/preferences.json", "\"1\"", false},
        {"/dav/app.quorvel.mirl/MirlSyncV1/profile.A%2DB.json", "\"2\"", false},
        {"/dav/app.quorvel.mirl/MirlSyncV1/sub/", std::nullopt, true},
        {"/dav/app.quorvel.mirl/MirlSyncV1/untagged.json", std::nullopt, false},
    };
    auto files = folderListing(entries, "/dav/app.quorvel.mirl/MirlSyncV1/");
    EXPECT_EQ(files,
              (std::map<std::string, std::string>{
                  {"preferences.json", "\"1\""}, {"profile.A-B.json", "\"2\""}, {"untagged.json", ""}}));
}

TEST(WebDAVFolderListing, AnHrefOutsideTheFolderIsAnError) {
    // Some of these show only after decoding: %2e%2e is .. and a%2Fb is a/b. The last is no valid
    // escape, and the one before it carries a query.
    const char* outside[] = {"/dav/other/preferences.json",
                             "/dav/app.quorvel.mirl/MirlSyncV1/../key.json",
                             "/dav/app.quorvel.mirl/MirlSyncV1/a/b.json",
                             "/dav/app.quorvel.mirl/MirlSyncV1/%2e%2e",
                             "/dav/app.quorvel.mirl/MirlSyncV1/a%2Fb.json",
                             "/dav/app.quorvel.mirl/MirlSyncV1/a.json?x",
                             "/dav/app.quorvel.mirl/MirlSyncV1/%zz"};
    for (const char* href : outside) {
        // Listed alone, so the exception can come only from this href.
        std::vector<DavEntry> entries = {{href, "\"1\"", false}};
        EXPECT_THROW(folderListing(entries, "/dav/app.quorvel.mirl/MirlSyncV1/"), MultistatusError) << href;
    }
}

// Only preferences and names beginning with profile., mac. or chat. get a file here, and even
// those are refused when the rest holds a slash or a space. This keeps a record name from leading
// out of the folder.
TEST(WebDAVRecordFiles, OnlyNamesOfTheKnownFormsBecomePaths) {
    struct Case {
        const char* name;
        std::optional<std::string> file;
    };
    const Case cases[] = {
        {"preferences", "preferences.json"},
        {"profile.5A0C7D5E-7B1F-4E59-9C3B-2B7F6D1A9E01", "profile.5A0C7D5E-7B1F-4E59-9C3B-2B7F6D1A9E01.json"},
        {"mac.ABC", "mac.ABC.json"},
        {"chat.A.B", "chat.A.B.json"},
        {"key", std::nullopt},
        {"profile./../x", std::nullopt},
        {"profile.a b", std::nullopt},
        {"mac.x/y", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(recordFileName(c.name), c.file) << c.name;
    EXPECT_EQ(recordNameOfFile("preferences.json"), "preferences");
    // The way back is as strict: key.json gives no record although it ends in .json, so a listing
    // that holds it does not make a record of it.
    EXPECT_FALSE(recordNameOfFile("key.json"));
    EXPECT_FALSE(recordNameOfFile("notes.txt"));
}

}  // namespace
}  // namespace mirl
