/*
 * Checks how downloads survive a restart: records are encoded to JSON, decoded under the same
 * limits as fresh input, turned into stopped items, and kept in a file. sampleRecord supplies a
 * valid finished download that the tests alter. Decoding throws on a bad record, while
 * loadDownloadRecords turns that failure into a result and moves the file aside.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "core/base/AtomicFile.h"
#include "core/base/Url.h"
#include "core/downloads/DownloadItem.h"
#include "core/downloads/DownloadNames.h"
#include "core/downloads/DownloadRecord.h"
#include "core/downloads/DownloadResumeData.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// The ids are fixed so that tests can compare exact text and paths. The date ends in .5, which a
// double holds exactly, so it prints and reads back unchanged. Statistics are left unset.
DownloadRecord sampleRecord() {
    DownloadRecord record;
    record.id = *Uuid::fromString("11111111-2222-3333-4444-555555555555");
    record.profileID = *Uuid::fromString("AAAAAAAA-2222-3333-4444-555555555555");
    record.windowID = *Uuid::fromString("BBBBBBBB-2222-3333-4444-555555555555");
    record.name = "report.pdf";
    record.date = Date{700000000.5};
    record.destination = "/home/ann/Downloads/report.pdf";
    record.finished = true;
    record.sourceURL = "https://files.example/report.pdf";
    record.downloadOrigin = "https://files.example";
    return record;
}

}  // namespace

// The comparison is on the exact text, so a new, renamed or moved key fails here. Unset optional
// values such as the error and the transfer are left out, while false flags are written.
TEST(DownloadRecord, WritesItsKeysInOrderWithSlashesEscaped) {
    EXPECT_EQ(encodeDownloadRecords({sampleRecord()}),
              R"([{"id":"11111111-2222-3333-4444-555555555555","profileID":"AAAAAAAA-2222-3333-4444-555555555555",)"
              R"("windowID":"BBBBBBBB-2222-3333-4444-555555555555","name":"report.pdf","date":700000000.5,)"
              R"("destination":"\/home\/ann\/Downloads\/report.pdf","finished":true,"transferComplete":false,)"
              R"("downloadOrigin":"https:\/\/files.example","sourceURL":"https:\/\/files.example\/report.pdf",)"
              R"("folderBookmark":false,"openWhenFinished":false,"reservedDestination":false,)"
              R"("statistics":{"receivedBytes":0,"elapsed":0}}])");
    // Read back, it is the same; unknown keys are ignored, and keys may come in any order.
    auto back = decodeDownloadRecords(encodeDownloadRecords({sampleRecord()}));
    ASSERT_EQ(back.size(), 1u);
    auto expected = sampleRecord();
    // Unset statistics are written as zeros, so they come back as a default value and not as
    // unset.
    expected.statistics = DownloadStatistics{};
    EXPECT_EQ(back[0], expected);
    // This record also lacks the destination, statistics and several flags, which shows that those
    // keys may be missing.
    auto shuffled = decodeDownloadRecords(
        R"([{"finished":false,"bookmark":"AAAA","name":"a","date":1,"id":"11111111-2222-3333-4444-555555555555",)"
        R"("windowID":"11111111-2222-3333-4444-555555555555","profileID":"11111111-2222-3333-4444-555555555555"}])");
    EXPECT_EQ(shuffled.at(0).name, "a");
}

// The file is read as a server's answer is: a name holds to a file name's rules and length, and
// an address to the address limit.
TEST(DownloadRecord, NamesAndAddressesReadBackAreHeldToTheirRules) {
    struct Case {
        std::string name;
        std::string kept;
    };
    // Encoding takes the overlong name as it is and the cut shows after reading. Four bytes of the
    // limit go to ".pdf", the rest to the letters.
    const Case cases[] = {
        {"report.pdf", "report.pdf"},
        {std::string(10'000'000, 'n') + ".pdf", std::string(longestFileName - 4, 'n') + ".pdf"},
        {"../../etc/passwd", "passwd"},
        {"fdp\u202E.exe", "fdp.exe"},
        {"", "download"},
    };
    for (const auto& c : cases) {
        auto record = sampleRecord();
        record.name = c.name;
        // The fragment alone is as long as the whole address may be. Reading drops the fragment
        // and keeps the rest, rather than losing the address.
        record.sourceURL = "https://files.example/report.pdf#" + std::string(addressByteLimit, 'f');
        auto read = decodeDownloadRecords(encodeDownloadRecords({record}));
        ASSERT_EQ(read.size(), 1u);
        // Shortened because one of the names has ten million letters.
        EXPECT_EQ(read[0].name, c.kept) << c.name.substr(0, 40);
        EXPECT_EQ(read[0].sourceURL, "https://files.example/report.pdf");
    }
}

// Only "finished" is missing here. Decoding gives no partial list: one such record throws for the
// whole array.
TEST(DownloadRecord, ARecordWithoutFinishedFailsTheWholeFile) {
    EXPECT_THROW(decodeDownloadRecords(R"([{"id":"11111111-2222-3333-4444-555555555555","name":"a","date":1,)"
                                       R"("windowID":"11111111-2222-3333-4444-555555555555",)"
                                       R"("profileID":"11111111-2222-3333-4444-555555555555"}])"),
                 std::exception);
}

TEST(DownloadRecord, ItemsFromRecordsReadAsStopped) {
    const std::filesystem::path transfers = "/data/Transfers";
    struct Case {
        const char* name;
        std::function<void(DownloadRecord&)> change;
        std::optional<std::string> error;
        double fraction;
        const char* status;
    };
    // An unfinished record without an error gets "interrupted", and an error already stored is
    // kept. The fraction is 1 once the bytes are all there, whether or not the file was saved:
    // "unsaved" has transferComplete set, so it reads 1 and "save failed". A paused download also
    // shows as "failed", while the cancellation text has a status of its own.
    const Case cases[] = {
        {"saved", [](DownloadRecord&) {}, std::nullopt, 1, "saved"},
        {"unfinished", [](DownloadRecord& r) { r.finished = false; }, "interrupted", 0, "failed"},
        {"paused",
         [](DownloadRecord& r) {
             r.finished = false;
             r.error = "paused";
         },
         "paused", 0, "failed"},
        {"unsaved",
         [](DownloadRecord& r) {
             r.finished = false;
             r.transferComplete = true;
         },
         "interrupted", 1, "save failed"},
        {"cancelled",
         [](DownloadRecord& r) {
             r.finished = false;
             r.error = "Cancelled by the user";
         },
         "Cancelled by the user", 0, "cancelled"},
    };
    for (const auto& c : cases) {
        auto record = sampleRecord();
        c.change(record);
        auto item = DownloadItem::fromRecord(record, transfers);
        EXPECT_EQ(item->error, c.error) << c.name;
        EXPECT_EQ(item->fraction, c.fraction) << c.name;
        EXPECT_EQ(item->statusText(), c.status) << c.name;
        EXPECT_FALSE(item->isActive()) << c.name;
    }
}

// The stored transfer path is replaced by the transfers folder plus the record's id, so a changed
// file can't point the item at some other path. The byte count is kept, but a speed measured in an
// earlier run is dropped.
TEST(DownloadRecord, ItemsFromRecordsTrustNoTransferPathAndNoSpeed) {
    auto record = sampleRecord();
    record.finished = false;
    record.transfer = "/home/ann/.bashrc";
    // Text that is no address must not keep the item from being built.
    record.sourceURL = "not an address at all %%";
    record.statistics = DownloadStatistics{10, 20, 3, 55.0};
    auto item = DownloadItem::fromRecord(record, "/data/Transfers");
    EXPECT_EQ(item->transfer, std::filesystem::path("/data/Transfers/11111111-2222-3333-4444-555555555555"));
    EXPECT_EQ(item->statistics.bytesPerSecond, std::nullopt);
    EXPECT_EQ(item->statistics.receivedBytes, 10);
    // A stored transfer comes back only as the marker it is.
    EXPECT_EQ(item->makeRecord().transfer, item->transfer->string());
}

// The records keep no agent of their own: a restart after the next launch asks with the one the
// resume data kept, or none (the window's site agent then).
TEST(DownloadRecord, ItemsFromRecordsKnowTheAgentTheirResumeDataKept) {
    struct Case {
        const char* what;
        std::optional<Bytes> resumeData;
        std::optional<std::string> agent;
    };
    DownloadResumeData kept;
    kept.address = "https://files.example/report.pdf";
    kept.userAgent = "SitePageAgent/1.0";
    // Resume data that can't be decoded counts as having no agent; the item is still made, with
    // nothing thrown.
    const Case cases[] = {{"resume data with an agent", encodeResumeData(kept), "SitePageAgent/1.0"},
                          {"no resume data", std::nullopt, std::nullopt},
                          {"resume data of no version known", Bytes{"{\"version\":9}"}, std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto record = sampleRecord();
        record.finished = false;
        record.resumeData = c.resumeData;
        EXPECT_EQ(DownloadItem::fromRecord(record, "/data/Transfers")->userAgent, c.agent);
    }
}

// The complete flag tells an empty history from one that couldn't be read: a missing file gives no
// records and true, an undecodable one gives false and the path it was moved to.
TEST(DownloadRecordsFile, AnUndecodableFileIsSetAsideAndAMissingOneIsEmpty) {
    test::TempDir folder;
    const auto file = folder.path() / "downloads.json";
    auto missing = loadDownloadRecords(file);
    EXPECT_TRUE(missing.complete);
    EXPECT_TRUE(missing.records.empty());

    {
        // The stream is a temporary that closes at the end of this statement, so the text is
        // written out before the file is loaded.
        std::ofstream(file) << R"([{"id":"nope"}])";
    }
    auto bad = loadDownloadRecords(file);
    EXPECT_FALSE(bad.complete);
    ASSERT_TRUE(bad.setAsidePath);
    // The file is moved, not copied, which leaves the old path free for the write below and its
    // contents unchanged under the new name.
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_TRUE(bad.setAsidePath->filename().string().starts_with("downloads-unreadable-"));
    EXPECT_EQ(readFile(*bad.setAsidePath), R"([{"id":"nope"}])");

    writeDownloadRecords(file, {sampleRecord()});
    // The word struct is needed because stat is also the name of the function.
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    // The mask leaves the permission bits: reading and writing for the owner, nothing for others,
    // since the records hold addresses and paths.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(loadDownloadRecords(file).records.size(), 1u);
}
