#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <string>
#include <vector>

#include "core/base/AtomicFile.h"
#include "core/base/BackgroundWriter.h"
#include "core/base/ExceptionText.h"
#include "support/ManualBackgroundQueue.h"
#include "support/TempDir.h"
#include "support/ThreadPoolQueue.h"

namespace mirl {
namespace {

// A write of `text` to `file`, which fails as the file system does when its folder is missing.
std::function<void()> writing(const std::filesystem::path& file, std::string text) {
    return [file, text = std::move(text)] { writeFileAtomically(file, text, 0600); };
}

// A writer on a queue the test runs, of a file in a folder that the test makes and takes away.
class BackgroundWriterOfAFolder : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path folder = dir / "folder";
    std::filesystem::path file = folder / "state.json";
    test::ManualBackgroundQueue background;
    BackgroundWriter writer{&background};
};

// What the writes' `ended` saw, in the order they ended: the failure's text, or "".
struct Endings {
    std::vector<std::string> seen;
    std::function<void(std::exception_ptr)> record() {
        return [this](std::exception_ptr failure) { seen.push_back(failure ? exceptionText(failure) : ""); };
    }
};

TEST(BackgroundWriter, WritesRunInTheOrderGivenWithRisingRevisionsAndSideJobsBetweenThem) {
    test::ManualBackgroundQueue background;
    BackgroundWriter writer(&background);
    std::vector<std::string> ran;
    auto first = writer.enqueue([&] { ran.push_back("first"); });
    writer.alongside([&] {
        ran.push_back("side");
        throw FileError("the side file failed", EIO);  // its own: the writes go on
    });
    auto second = writer.enqueue([&] { ran.push_back("second"); });
    EXPECT_LT(first, second);
    EXPECT_TRUE(ran.empty());
    EXPECT_FALSE(writer.idle());
    EXPECT_TRUE(writer.behind());

    background.runAll();
    EXPECT_EQ(ran, (std::vector<std::string>{"first", "side", "second"}));
    EXPECT_TRUE(writer.idle());
    EXPECT_FALSE(writer.behind());
    EXPECT_FALSE(writer.wait()) << "a side job's failure is not the writes'";
    EXPECT_FALSE(writer.takeFailure());
}

TEST(BackgroundWriter, TheNewestStateWinsWhenWritesPileUp) {
    test::TempDir dir;
    auto file = dir / "state.json";
    test::ManualBackgroundQueue background;
    BackgroundWriter writer(&background);
    Endings endings;

    // Piled up on the queue, the writes land one after the other: the last one given stays.
    for (const char* text : {"one", "two", "three"}) writer.enqueue(writing(file, text), endings.record());
    background.runAll();
    EXPECT_EQ(readFile(file), "three");
    EXPECT_EQ(endings.seen, std::vector<std::string>(3, ""));

    // A write made at once overtakes those on their way: they are dropped, not written over it,
    // and a write given after it lands as usual.
    endings.seen.clear();
    std::vector<std::string> made;
    for (const char* text : {"four", "five"})
        writer.enqueue(
            [&, text] {
                made.push_back(text);
                writeFileAtomically(file, text, 0600);
            },
            endings.record());
    EXPECT_TRUE(writer.behind());
    writer.writeNow(writing(file, "at once"));
    EXPECT_FALSE(writer.behind()) << "the newest write given was made";
    background.runAll();
    EXPECT_TRUE(made.empty());
    EXPECT_EQ(readFile(file), "at once");
    EXPECT_EQ(endings.seen, std::vector<std::string>(2, "")) << "a dropped write ended with no failure";

    writer.enqueue(writing(file, "after"));
    background.runAll();
    EXPECT_EQ(readFile(file), "after");
}

// On real threads: the wait returns once every write and side job given has ended, with what
// their `ended` posted already there, and answers the failure of the last write only.
TEST(BackgroundWriter, WaitingEndsWithTheLastWriteAndAnswersItsFailure) {
    test::TempDir dir;
    auto file = dir / "state.json";
    auto unwritable = dir / "missing" / "state.json";
    struct Case {
        std::vector<bool> fails;  // of each write, in order
        bool lastFailed;
    };
    const Case cases[] = {
        {{false, false, false}, false},
        {{false, true, false}, false},
        {{false, false, true}, true},
        {{true, true}, true},
    };
    for (const auto& c : cases) {
        test::ThreadPoolQueue background(3);
        BackgroundWriter writer(&background);
        std::atomic<int> ended = 0;
        std::atomic<int> sideRan = 0;
        for (std::size_t i = 0; i < c.fails.size(); ++i) {
            writer.enqueue(writing(c.fails[i] ? unwritable : file, "write " + std::to_string(i)),
                           [&](std::exception_ptr) { ++ended; });
            writer.alongside([&] { ++sideRan; });
        }
        auto failure = writer.wait();
        EXPECT_EQ(ended, static_cast<int>(c.fails.size()));
        EXPECT_EQ(sideRan, static_cast<int>(c.fails.size()));
        EXPECT_TRUE(writer.idle());
        EXPECT_EQ(failure != nullptr, c.lastFailed);
        if (failure) {
            EXPECT_THROW(std::rethrow_exception(failure), FileError);
        }
    }
}

TEST_F(BackgroundWriterOfAFolder, AFailureIsToldOnceWithItsErrorUntilAWriteSucceeds) {
    Endings endings;

    for (int i = 0; i < 3; ++i) writer.enqueue(writing(file, "failing"), endings.record());
    background.runAll();
    ASSERT_EQ(endings.seen.size(), 3u);
    for (const auto& seen : endings.seen) EXPECT_NE(seen.find("state.json"), std::string::npos) << seen;
    auto told = writer.takeFailure();
    ASSERT_TRUE(told);
    EXPECT_EQ(exceptionText(told), endings.seen.front());
    EXPECT_THROW(std::rethrow_exception(told), FileError);
    EXPECT_FALSE(writer.takeFailure()) << "told once for the whole run";

    // Failing on: still nothing new to tell.
    writer.enqueue(writing(file, "failing"));
    background.runAll();
    EXPECT_FALSE(writer.takeFailure());

    // A success ends the run: the next failure is told again, a failure made at once too.
    std::filesystem::create_directory(folder);
    writer.enqueue(writing(file, "made"));
    background.runAll();
    EXPECT_FALSE(writer.takeFailure());
    std::filesystem::remove_all(folder);
    EXPECT_THROW(writer.writeNow(writing(file, "at once")), FileError);
    EXPECT_TRUE(writer.takeFailure());
    EXPECT_FALSE(writer.wait()) << "a write made at once tells its caller, not the wait";
}

TEST_F(BackgroundWriterOfAFolder, WritesGoOnAfterAFailure) {
    std::filesystem::create_directory(folder);
    writer.enqueue(writing(file, "old"));
    background.runAll();

    // A write that failed reached nothing: the write after it is made, and one still on its way
    // when a write made at once fails is made too, since nothing newer is in the file.
    writer.enqueue(writing(dir / "missing" / "state.json", "lost"));
    writer.enqueue(writing(file, "queued"));
    EXPECT_THROW(writer.writeNow(writing(dir / "missing" / "state.json", "at once")), FileError);
    background.runAll();
    EXPECT_EQ(readFile(file), "queued");
    EXPECT_FALSE(writer.wait());

    writer.writeNow(writing(file, "now"));
    EXPECT_EQ(readFile(file), "now");
}

TEST(BackgroundWriter, WithoutAQueueEveryWriteIsMadeAtOnceAsABackgroundJob) {
    test::TempDir dir;
    auto file = dir / "state.json";
    BackgroundWriter writer(nullptr);
    std::vector<bool> inJob;
    Endings endings;
    writer.enqueue(
        [&] {
            inJob.push_back(inBackgroundJob());
            writeFileAtomically(file, "made", 0600);
        },
        endings.record());
    writer.alongside([&] { inJob.push_back(inBackgroundJob()); });
    EXPECT_EQ(inJob, (std::vector<bool>{true, true}));
    EXPECT_EQ(endings.seen, std::vector<std::string>{""});
    EXPECT_EQ(readFile(file), "made");
    EXPECT_TRUE(writer.idle());
    EXPECT_FALSE(writer.behind());
    EXPECT_FALSE(writer.wait());
}

}  // namespace
}  // namespace mirl
