/*
 * Drives LegalAcceptance from first question to stored receipt, with fakes for the texts, the
 * window and the end of the program. A Gate holds the texts, a temporary folder and a log; its
 * make() builds a fresh object over them, so calling it again on one Gate plays the next launch
 * with the same receipt. The fake window and the terminate callback write to that shared log.
 * Between launches the tests change the texts or the receipt, then look at isAccepted, error and
 * the files on disk.
 */
#include <gtest/gtest.h>

#include <map>

#include "core/base/AtomicFile.h"
#include "core/onboarding/LegalAcceptance.h"
#include "support/TempDir.h"

using namespace mirl;

namespace {

// Notes each call in a log that it only borrows, so the log must outlive the window, which
// LegalAcceptance holds through a unique_ptr.
class FakeTermsWindow final : public LegalAcceptance::Window {
public:
    explicit FakeTermsWindow(std::vector<std::string>& log) : log_(log) {}
    void present() override { log_.push_back("present"); }
    void close() override { log_.push_back("close"); }

private:
    std::vector<std::string>& log_;
};

// A gate over texts held in a table, with a receipt in a temporary folder.
struct Gate {
    test::TempDir home;
    std::map<std::string, std::string> files{{"Legal/EULA.txt", "terms version 1"},
                                             {"Legal/LICENSE.txt", "license version 1"},
                                             {"Legal/PRIVACY.txt", "privacy version 1"}};
    std::vector<std::string> log;
    // Counts across launches: if the number stays the same after a second make(), the later launch
    // opened no window.
    int windowsMade = 0;
    int terminations = 0;

    // Uses the default identifier even when make() is given another, so the path a test looks at
    // is the one the options carry.
    std::filesystem::path receipt() const { return legalReceiptPath(home / "data", "app.quorvel.mirl"); }

    // The callbacks keep a pointer to this Gate, so it must stay in place and outlive the returned
    // object. The tests ensure this by declaring the gate first, which destroys it last.
    std::unique_ptr<LegalAcceptance> make(const std::string& identifier = "app.quorvel.mirl") {
        LegalAcceptance::Options options;
        options.bundleIdentifier = identifier;
        options.receipt = receipt();
        options.appVersion = "0.1.0";
        options.appBuild = "1";
        // Reads the table at each call, so a change to files between two make() calls acts like
        // new texts in the program. A missing entry gives nullopt, which is not the same as an
        // empty text.
        options.lookup = [this](std::string_view path) -> std::optional<std::string> {
            auto found = files.find(std::string(path));
            if (found == files.end()) return std::nullopt;
            return found->second;
        };
        options.makeWindow = [this](LegalAcceptance&) -> std::unique_ptr<LegalAcceptance::Window> {
            ++windowsMade;
            return std::make_unique<FakeTermsWindow>(log);
        };
        options.terminate = [this] {
            log.push_back("terminate");
            ++terminations;
        };
        return std::make_unique<LegalAcceptance>(std::move(options));
    }
};

}  // namespace

TEST(LegalAcceptance, AnUnofficialProgramRunsWithoutTheGate) {
    Gate gate;
    // With no texts at all, a program that has the gate would report a load failure; this one must
    // count as accepted regardless.
    gate.files.clear();
    auto terms = gate.make("org.example.other");
    EXPECT_TRUE(terms->isAccepted.get());
    EXPECT_TRUE(terms->documents->empty());
    int completions = 0;
    // Both callbacks must run before their calls return, since the checks follow at once and no
    // event loop runs here.
    terms->showWindow([&] { ++completions; });
    bool resumed = false;
    terms->waitUntilAccepted([&](bool accepted) { resumed = accepted; });
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(resumed);
    EXPECT_EQ(gate.windowsMade, 0);
    EXPECT_FALSE(std::filesystem::exists(gate.receipt()));
}

TEST(LegalAcceptance, AgreeingStoresTheRecordClosesTheWindowAndContinuesOnce) {
    Gate gate;
    auto terms = gate.make();
    EXPECT_FALSE(terms->isAccepted.get());
    EXPECT_TRUE(terms->canAccept());

    // One list takes the waiters and the completion, so the check after accept() covers their
    // order among each other.
    std::vector<std::string> order;
    terms->waitUntilAccepted([&](bool ok) { order.push_back(ok ? "first waiter" : "first declined"); });
    terms->showWindow([&] { order.push_back("completion"); });
    // Asking again only brings the window forward; the first completion stays.
    terms->showWindow([&] { order.push_back("second completion"); });
    terms->waitUntilAccepted([&](bool ok) { order.push_back(ok ? "second waiter" : "second declined"); });
    EXPECT_EQ(gate.windowsMade, 1);
    EXPECT_EQ(gate.log, (std::vector<std::string>{"present", "present"}));
    EXPECT_TRUE(order.empty());

    terms->accept();
    EXPECT_TRUE(terms->isAccepted.get());
    EXPECT_FALSE(terms->window());
    EXPECT_EQ(gate.log.back(), "close");
    // Waiters go first, in the order they registered, whether that was before or after the window
    // was shown; then comes the completion of the first showWindow() call.
    EXPECT_EQ(order, (std::vector<std::string>{"first waiter", "second waiter", "completion"}));
    auto record = LegalAgreementRecord::read(gate.receipt());
    ASSERT_TRUE(record);
    // Three texts load but two are recorded, the terms and the licence. That is why a new privacy
    // policy leaves the receipt valid further down.
    EXPECT_EQ(record->documents.size(), 2u);
    EXPECT_EQ(record->appVersion, "0.1.0");

    // The next launch finds the acceptance and shows nothing.
    auto next = gate.make();
    EXPECT_TRUE(next->isAccepted.get());
    int completions = 0;
    next->showWindow([&] { ++completions; });
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(gate.windowsMade, 1);
    // A changed privacy policy does not ask again; a changed licence does.
    gate.files["Legal/PRIVACY.txt"] = "privacy version 2";
    EXPECT_TRUE(gate.make()->isAccepted.get());
    gate.files["Legal/LICENSE.txt"] = "license version 2";
    EXPECT_FALSE(gate.make()->isAccepted.get());
}

// A receipt nested beyond the depth limit is a damaged one: the terms are asked again, and
// agreeing replaces it with a record the next launch reads.
TEST(LegalAcceptance, AReceiptNestedTooDeeplyAsksAgain) {
    Gate gate;
    gate.make()->accept();
    auto text = readFile(gate.receipt());
    // Placed right after the opening brace and followed by a comma, the extra member keeps the
    // JSON well formed, so its depth is the sole reason to refuse the receipt.
    text.insert(text.find('{') + 1, "\"extra\":" + std::string(50'000, '[') + std::string(50'000, ']') + ",");
    writeFileAtomically(gate.receipt(), text, 0600);

    auto terms = gate.make();
    EXPECT_FALSE(terms->isAccepted.get());
    // An empty completion is allowed, and the accept() below must get through with nothing to
    // call.
    terms->showWindow(nullptr);
    EXPECT_EQ(gate.windowsMade, 1);
    terms->accept();
    EXPECT_TRUE(terms->isAccepted.get());
    EXPECT_EQ(readFile(gate.receipt()).find("extra"), std::string::npos);
    EXPECT_TRUE(gate.make()->isAccepted.get());
}

// A damaged record asks again with a word in the window, naming the copy kept aside; a record for
// other texts is no damage and asks without one, as does a missing record.
TEST(LegalAcceptance, ADamagedRecordIsSetAsideAndTheWindowSaysSo) {
    Gate gate;
    EXPECT_FALSE(gate.make()->error.get());
    gate.make()->accept();
    auto folder = gate.receipt().parent_path();
    // Lists the folder anew at each call. directory_iterator throws if the folder does not exist,
    // so the first use has to come after an accept() that wrote the receipt.
    auto copies = [&] {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.path().filename().string().starts_with("acceptance-unreadable-")) found.push_back(entry.path());
        return found;
    };
    gate.files["Legal/LICENSE.txt"] = "license version 2";
    EXPECT_FALSE(gate.make()->error.get());
    EXPECT_TRUE(copies().empty());

    // The record is longer than 80 bytes, as its digests alone take 128, so the cut leaves JSON
    // without an end. Keeping the text allows a byte for byte comparison with the copy.
    const std::string damaged = readFile(gate.receipt()).substr(0, 80);
    writeFileAtomically(gate.receipt(), damaged, 0600);
    auto terms = gate.make();
    EXPECT_FALSE(terms->isAccepted.get());
    ASSERT_EQ(copies().size(), 1u);
    EXPECT_EQ(readFile(copies()[0]), damaged);
    EXPECT_EQ(terms->error.get(), std::string(LegalAcceptance::damagedRecordMessage) + "“" +
                                      copies()[0].filename().string() + "”.");
    terms->accept();
    EXPECT_TRUE(gate.make()->isAccepted.get());
    // Still one copy: the launch after agreeing reads a good receipt and sets nothing aside.
    EXPECT_EQ(copies().size(), 1u);
}

TEST(LegalAcceptance, QuittingResumesTheWaitersWithFalseAndEndsTheProgram) {
    Gate gate;
    auto terms = gate.make();
    std::vector<bool> answers;
    int completions = 0;
    terms->waitUntilAccepted([&](bool ok) { answers.push_back(ok); });
    terms->waitUntilAccepted([&](bool ok) { answers.push_back(ok); });
    terms->showWindow([&] { ++completions; });
    // The close button before agreeing quits and keeps the window.
    EXPECT_FALSE(terms->windowShouldClose());
    EXPECT_EQ(answers, (std::vector<bool>{false, false}));
    EXPECT_EQ(gate.terminations, 1);
    EXPECT_TRUE(terms->window());
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(std::filesystem::exists(gate.receipt()));
}

TEST(LegalAcceptance, TextsThatDoNotLoadLeaveOnlyQuitting) {
    Gate gate;
    // One missing text fails the whole load, even the privacy policy, which is not among the
    // recorded ones.
    gate.files.erase("Legal/PRIVACY.txt");
    auto terms = gate.make();
    EXPECT_EQ(terms->error.get(), std::string(LegalAcceptance::loadFailureMessage));
    EXPECT_TRUE(terms->documents->empty());
    EXPECT_FALSE(terms->canAccept());
    terms->showWindow([] {});
    // Called although canAccept() is false: accept() must refuse by itself and not rely on a
    // disabled button.
    terms->accept();
    EXPECT_FALSE(terms->isAccepted.get());
    EXPECT_TRUE(terms->window());
    EXPECT_FALSE(std::filesystem::exists(gate.receipt()));
}

TEST(LegalAcceptance, AFailedSaveKeepsTheWindowAndASecondTryContinues) {
    Gate gate;
    auto terms = gate.make();
    int completions = 0;
    bool resumed = false;
    terms->waitUntilAccepted([&](bool ok) { resumed = ok; });
    terms->showWindow([&] { ++completions; });
    // A file where the folder of the receipt belongs.
    makeDirectory(gate.receipt().parent_path().parent_path(), 0700);
    // A plain file under the folder's name makes the save fail whatever the user's rights are,
    // which a failure made through permissions would not do for root.
    writeFileAtomically(gate.receipt().parent_path(), "in the way");
    terms->accept();
    EXPECT_EQ(terms->error.get(), std::string(LegalAcceptance::saveFailureMessage));
    EXPECT_FALSE(terms->isAccepted.get());
    EXPECT_TRUE(terms->window());
    // A failed save must not use up the waiter: it stays registered and gets its true from the
    // second accept().
    EXPECT_FALSE(resumed);

    std::filesystem::remove(gate.receipt().parent_path());
    terms->accept();
    EXPECT_TRUE(terms->isAccepted.get());
    EXPECT_TRUE(resumed);
    EXPECT_EQ(completions, 1);
    EXPECT_TRUE(terms->windowShouldClose());
}
