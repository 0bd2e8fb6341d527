#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/passwords/ConcealedCopy.h"
#include "core/passwords/PasswordManager.h"
#include "support/FakePasswordSaving.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryLoginKeyring.h"
#include "support/PasswordFakes.h"
#include "support/TempDir.h"

namespace mirl {
namespace manager_tests {

using namespace std::chrono_literals;
using Outcome = OwnerAuthentication::Outcome;

const Uuid profile = Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF").value();
const Uuid otherProfile = Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964F0").value();

using FakeClipboard = test::RecordingPasswordClipboard;

PasswordOffer login(std::string origin, std::string username, std::string password = "pw", std::string title = "",
                    const Uuid& profileID = profile) {
    return test::passwordOffer(profileID, std::move(origin), std::move(username), std::move(password),
                               std::move(title));
}

class PasswordManagerTest : public ::testing::Test, protected test::ManualQueuesPasswordVault<> {
protected:
    test::HeldOwnerCheck owner;
    FakeClipboard clipboard;
    ConcealedCopy copies{clipboard, mainQueue};
    bool active = true;
    std::unique_ptr<PasswordManager> manager = make(profile, false);

    std::unique_ptr<PasswordManager> make(const Uuid& id, bool privateMode) {
        return std::make_unique<PasswordManager>(
            PasswordManager::Services{vault, owner, mainQueue, background, &copies, [this] { return active; }}, id,
            privateMode);
    }
    void store(const PasswordOffer& offer) {
        PasswordVault::write(keyring, offer, false);
    }
    // Unlocks with an approved check.
    void unlock() {
        manager->unlock();
        owner.answer(Outcome::success);
        settle();
        ASSERT_TRUE(manager->unlocked.get());
    }
    std::vector<std::string> accounts(const std::vector<PasswordEntry>& list) {
        std::vector<std::string> out;
        for (const auto& entry : list) out.push_back(entry.account);
        return out;
    }
    PasswordEntry entry(const std::string& account) {
        for (const auto& e : manager->entries.get())
            if (e.account == account) return e;
        ADD_FAILURE() << "no entry " << account;
        return {};
    }
};

TEST_F(PasswordManagerTest, APrivateProfileStaysLockedAndEmpty) {
    store(login("https://example.com", "alice"));
    manager = make(profile, true);
    std::optional<bool> result;
    manager->unlock([&](bool unlocked) { result = unlocked; });
    EXPECT_EQ(result, false);
    EXPECT_TRUE(owner.reasons.empty());
    manager->edit(std::nullopt);
    manager->reviewCSV("/nonexistent.csv");
    settle();
    EXPECT_FALSE(manager->draft.get());
    EXPECT_FALSE(manager->busy.get());
    EXPECT_TRUE(manager->entries->empty());
}

TEST_F(PasswordManagerTest, UnlockingAsksOnceAndAnswersByTheOwnersCheck) {
    store(login("https://example.com", "alice"));
    const struct {
        Outcome outcome;
        bool unlocked;
        std::optional<std::string> error;
    } cases[] = {
        {Outcome::success, true, std::nullopt},
        {Outcome::cancelled, false, std::nullopt},
        {Outcome::failed, false, "couldn’t unlock passwords. try again."},
    };
    for (const auto& c : cases) {
        manager = make(profile, false);
        owner.reasons.clear();
        std::vector<bool> results;
        manager->unlock([&](bool unlocked) { results.push_back(unlocked); });
        EXPECT_TRUE(manager->authenticating.get());
        // A second request while the first waits starts no second check.
        manager->unlock([&](bool unlocked) { results.push_back(unlocked); });
        EXPECT_EQ(owner.reasons, std::vector<std::string>{"unlock your mirl passwords"});
        EXPECT_EQ(owner.purposes.back(), OwnerAuthentication::Purpose::unlockPasswords);
        owner.answer(c.outcome);
        settle();
        EXPECT_EQ(results, (std::vector<bool>{false, c.unlocked}));
        EXPECT_EQ(manager->unlocked.get(), c.unlocked);
        EXPECT_FALSE(manager->authenticating.get());
        EXPECT_EQ(manager->error.get(), c.error);
        EXPECT_EQ(manager->entries->size(), c.unlocked ? 1u : 0u);
    }
    // Unlocked, a request answers at once.
    std::optional<bool> again;
    owner.reasons.clear();
    manager = make(profile, false);
    unlock();
    manager->unlock([&](bool unlocked) { again = unlocked; });
    EXPECT_EQ(again, true);
    EXPECT_EQ(owner.reasons.size(), 1u);
}

TEST_F(PasswordManagerTest, AnApprovedUnlockWaitsForAMirlWindowToBeActiveAgain) {
    // The desktop gave the focus to another program when the owner's dialog closed; the user
    // comes back after a while, or not within the minute.
    struct Case {
        std::chrono::milliseconds back;
        bool unlocked;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {20ms, true, std::nullopt},
        {980ms, true, std::nullopt},
        {1020ms, true, std::nullopt},
        {40s, true, std::nullopt},
        {60s, true, std::nullopt},
        {60020ms, false,
         "your password was accepted while mirl wasn’t in front. unlock again to see your passwords."},
    };
    store(login("https://example.com", "alice"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.back.count());
        manager = make(profile, false);
        active = false;
        std::optional<bool> result;
        manager->unlock([&](bool unlocked) { result = unlocked; });
        owner.answer(Outcome::success);
        mainQueue.runUntilIdle();
        mainQueue.advance(c.back - 20ms);
        // Nothing shows while another program is in front.
        EXPECT_FALSE(manager->unlocked.get());
        EXPECT_TRUE(manager->entries->empty());
        active = true;
        mainQueue.advance(20ms);
        settle();
        EXPECT_EQ(result, c.unlocked);
        EXPECT_EQ(manager->unlocked.get(), c.unlocked);
        EXPECT_FALSE(manager->authenticating.get());
        EXPECT_EQ(manager->error.get(), c.error);
        EXPECT_EQ(manager->entries->empty(), !c.unlocked);
    }
}

TEST_F(PasswordManagerTest, LockingWhileAnApprovedUnlockWaitsForTheWindowUnlocksNothing) {
    active = false;
    std::optional<bool> result;
    manager->unlock([&](bool unlocked) { result = unlocked; });
    owner.answer(Outcome::success);
    mainQueue.advance(5s);
    EXPECT_TRUE(manager->authenticating.get());
    // The screens slept meanwhile.
    manager->lock();
    active = true;
    mainQueue.advance(1s);
    settle();
    EXPECT_EQ(result, false);
    EXPECT_FALSE(manager->unlocked.get());
    EXPECT_FALSE(manager->error.get());
}

TEST_F(PasswordManagerTest, LockingDuringTheCheckCallsItOffAndALateApprovalUnlocksNothing) {
    manager->unlock();
    auto context = owner.context;
    manager->lock();
    EXPECT_FALSE(context->isValid());
    owner.answer(Outcome::success);
    settle();
    EXPECT_FALSE(manager->unlocked.get());
    EXPECT_FALSE(manager->authenticating.get());
    EXPECT_FALSE(manager->error.get());
}

TEST_F(PasswordManagerTest, TheSessionEndsFiveMinutesAfterTheUnlock) {
    store(login("https://example.com", "alice"));
    unlock();
    mainQueue.advance(299s);
    EXPECT_TRUE(manager->unlocked.get());
    mainQueue.advance(1s);
    EXPECT_FALSE(manager->unlocked.get());
    EXPECT_TRUE(manager->entries->empty());
    EXPECT_FALSE(manager->selectedID.get());
}

TEST_F(PasswordManagerTest, LosingFocusDuringTheCheckOnlyRemovesTheCopiedPassword) {
    store(login("https://example.com", "alice", "secret"));
    unlock();
    manager->copyPassword(entry("https://example.com\nalice"));
    settle();
    ASSERT_EQ(clipboard.text, "secret");
    manager->lock();
    EXPECT_FALSE(clipboard.text);

    clipboard.writeConcealed("copied earlier");
    copies.copy("copied earlier", 30s);
    manager->unlock();
    manager->lockUnlessAuthenticating();
    EXPECT_TRUE(manager->authenticating.get());
    EXPECT_FALSE(clipboard.text);
    owner.answer(Outcome::success);
    settle();
    EXPECT_TRUE(manager->unlocked.get());
    manager->lockUnlessAuthenticating();
    EXPECT_FALSE(manager->unlocked.get());
}

TEST_F(PasswordManagerTest, ACopiedPasswordLeavesTheClipboardAfter30SecondsUnlessSomeoneCopiedSince) {
    store(login("https://example.com", "alice", "first"));
    store(login("https://example.com", "bob", "second"));
    unlock();
    auto alice = entry("https://example.com\nalice");
    manager->selectedID = alice.account;
    manager->copyPassword(alice);
    settle();
    EXPECT_EQ(clipboard.text, "first");
    EXPECT_EQ(manager->status.get(), "password copied · clipboard clears in 30 seconds");
    mainQueue.advance(29s);
    EXPECT_EQ(clipboard.text, "first");
    mainQueue.advance(1s);
    EXPECT_FALSE(clipboard.text);

    manager->copyPassword(alice);
    settle();
    clipboard.copyElsewhere("someone else’s");
    mainQueue.advance(30s);
    EXPECT_EQ(clipboard.text, "someone else’s");

    // Only the selected entry is copied.
    manager->copyPassword(entry("https://example.com\nbob"));
    settle();
    EXPECT_EQ(clipboard.text, "someone else’s");
}

TEST_F(PasswordManagerTest, ARevealedPasswordHidesAgainAfter30SecondsOrOnASecondToggle) {
    store(login("https://example.com", "alice", "first"));
    store(login("https://example.com", "bob", "second"));
    unlock();
    auto alice = entry("https://example.com\nalice"), bob = entry("https://example.com\nbob");
    manager->selectedID = alice.account;
    manager->toggleReveal(bob);
    settle();
    EXPECT_FALSE(manager->revealed.get());
    manager->toggleReveal(alice);
    settle();
    EXPECT_EQ(manager->revealed.get(), "first");
    manager->toggleReveal(alice);
    EXPECT_FALSE(manager->revealed.get());
    manager->toggleReveal(alice);
    settle();
    mainQueue.advance(29s);
    EXPECT_EQ(manager->revealed.get(), "first");
    mainQueue.advance(1s);
    EXPECT_FALSE(manager->revealed.get());
}

TEST_F(PasswordManagerTest, DraftsAreValidOnlyWithAnHttpsWebsiteAndStorableValues) {
    auto draft = [](std::string website, std::string username = "alice", std::string password = "pw",
                    std::string notes = "") {
        PasswordDraft d;
        d.website = std::move(website);
        d.username = std::move(username);
        d.password = std::move(password);
        d.notes = std::move(notes);
        return d;
    };
    const struct {
        PasswordDraft draft;
        bool valid;
    } cases[] = {
        {draft("HTTPS://Example.COM:443/login"), true},
        {draft("https://example.com:8443"), true},
        {draft("http://example.com"), false},
        {draft("https://user:pw@example.com"), false},
        {draft("https://example.com."), false},
        {draft("https://exa mple.com"), false},
        {draft("https://example.com:0"), false},
        {draft("https://"), false},
        {draft("https://example.com", std::string(256, 'u')), true},
        {draft("https://example.com", std::string(257, 'u')), false},
        {draft("https://example.com", "a\tb"), false},
        {draft("https://example.com", "alice", std::string(4096, 'p')), true},
        {draft("https://example.com", "alice", std::string(4097, 'p')), false},
        {draft("https://example.com", "alice", ""), false},
        {draft("https://example.com", "alice", std::string("a\0b", 3)), false},
        {draft("https://example.com", "alice", "pw", std::string(16384, 'n')), true},
        {draft("https://example.com", "alice", "pw", std::string(16385, 'n')), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.draft.isValid(), c.valid) << c.draft.website << " " << c.draft.username.size();
}

TEST_F(PasswordManagerTest, SavingADraftStoresItUnderTheNormalisedOriginAndSelectsIt) {
    unlock();
    manager->edit(std::nullopt);
    ASSERT_TRUE(manager->draft.get());
    EXPECT_EQ(manager->draft.get()->website, "https://");
    PasswordDraft typed = *manager->draft.get();
    typed.website = "HTTPS://Example.COM:443/login";
    typed.username = "alice";
    typed.password = "pw";
    typed.title = "Mail";
    manager->draft = typed;
    manager->save();
    settle();
    EXPECT_FALSE(manager->draft.get());
    EXPECT_EQ(manager->status.get(), "password saved");
    EXPECT_EQ(manager->selectedID.get(), "https://example.com\nalice");
    EXPECT_EQ(accounts(manager->entries.get()), std::vector<std::string>{"https://example.com\nalice"});

    // The same account again, as a new login: refused, and the draft stays open.
    typed.id = Uuid::make();
    typed.password = "other";
    manager->draft = typed;
    manager->save();
    settle();
    EXPECT_EQ(manager->error.get(), "this account already exists. edit the saved login instead.");
    EXPECT_TRUE(manager->draft.get());

    // Editing the saved one replaces it.
    manager->edit(entry("https://example.com\nalice"));
    settle();
    ASSERT_TRUE(manager->draft.get());
    EXPECT_EQ(manager->draft.get()->password, "pw");
    EXPECT_FALSE(manager->error.get());
    auto edited = *manager->draft.get();
    edited.password = "changed";
    manager->draft = edited;
    manager->save();
    settle();
    EXPECT_EQ(PasswordVault::readSecret(keyring, profile, "https://example.com", "alice").password, "changed");

    keyring.failingWrites = true;
    manager->edit(entry("https://example.com\nalice"));
    settle();
    manager->save();
    settle();
    EXPECT_EQ(manager->error.get(), "couldn’t save this password.");
    EXPECT_TRUE(manager->draft.get());
}

TEST_F(PasswordManagerTest, DeletingRemovesOnlyAListedEntry) {
    store(login("https://example.com", "alice"));
    store(login("https://example.com", "bob"));
    unlock();
    manager->remove({"https://example.com\nnobody", "https://example.com", "nobody", ""});
    settle();
    EXPECT_FALSE(manager->status.get());
    manager->remove(entry("https://example.com\nalice"));
    settle();
    EXPECT_EQ(manager->status.get(), "password deleted");
    EXPECT_EQ(accounts(manager->entries.get()), std::vector<std::string>{"https://example.com\nbob"});
    EXPECT_EQ(manager->selectedID.get(), "https://example.com\nbob");

    keyring.failing = true;
    manager->remove(entry("https://example.com\nbob"));
    settle();
    EXPECT_EQ(manager->error.get(), "couldn’t delete this password.");
}

TEST_F(PasswordManagerTest, ChangesOfTheVaultReloadOnlyThisProfilesUnlockedList) {
    unlock();
    vault.save(login("https://example.com", "other", "pw", "", otherProfile), false,
               [](std::optional<PasswordVaultError>) {});
    settle();
    EXPECT_TRUE(manager->entries->empty());
    vault.save(login("https://example.com", "alice"), false, [](std::optional<PasswordVaultError>) {});
    settle();
    EXPECT_EQ(manager->entries->size(), 1u);
    manager->busy = true;
    vault.save(login("https://example.com", "bob"), false, [](std::optional<PasswordVaultError>) {});
    settle();
    EXPECT_EQ(manager->entries->size(), 1u);
}

TEST_F(PasswordManagerTest, TheListIsOrderedByDisplayNameThenUsername) {
    store(login("https://zeta.example", "b", "pw", "alpha"));
    store(login("https://beta.example", "x"));
    store(login("https://gamma.example", "lower", "pw", "Same"));
    store(login("https://gamma.example", "Upper", "pw", "same"));
    store(login("https://delta.example", "d", "pw", "Charlie"));
    unlock();
    EXPECT_EQ(accounts(manager->entries.get()),
              (std::vector<std::string>{"https://zeta.example\nb", "https://beta.example\nx",
                                        "https://delta.example\nd", "https://gamma.example\nUpper",
                                        "https://gamma.example\nlower"}));
    EXPECT_EQ(manager->selectedID.get(), "https://zeta.example\nb");
}

TEST_F(PasswordManagerTest, SearchMatchesTheJoinedTextIgnoringCaseAndAccents) {
    store(login("https://mail.example.com", "alice", "pw", "Café Mail"));
    store(login("https://shop.example", "bob"));
    unlock();
    const struct {
        const char* search;
        std::vector<std::string> accounts;
    } cases[] = {
        {"", {"https://mail.example.com\nalice", "https://shop.example\nbob"}},
        {"  \n ", {"https://mail.example.com\nalice", "https://shop.example\nbob"}},
        {"CAFE", {"https://mail.example.com\nalice"}},
        {"example.com ali", {"https://mail.example.com\nalice"}},
        {" shop ", {"https://shop.example\nbob"}},
        {"nothing", {}},
    };
    for (const auto& c : cases) {
        manager->search = c.search;
        EXPECT_EQ(accounts(manager->visibleEntries()), c.accounts) << c.search;
    }
}

TEST_F(PasswordManagerTest, AReloadKeepsTheSelectionWhileItsLoginExists) {
    store(login("https://a.example", "alice", "first"));
    store(login("https://b.example", "bob"));
    unlock();
    manager->selectedID = std::string("https://b.example\nbob");
    manager->toggleReveal(entry("https://b.example\nbob"));
    settle();
    ASSERT_TRUE(manager->revealed.get());
    manager->reload();
    settle();
    EXPECT_EQ(manager->selectedID.get(), "https://b.example\nbob");
    PasswordVault::deleteAll(keyring, profile);
    store(login("https://a.example", "alice"));
    manager->reload();
    settle();
    EXPECT_EQ(manager->selectedID.get(), "https://a.example\nalice");
    EXPECT_FALSE(manager->revealed.get());

    keyring.failing = true;
    manager->reload();
    settle();
    EXPECT_EQ(manager->error.get(), "couldn’t read saved accounts from the login keyring.");
    EXPECT_TRUE(manager->entries->empty());
    EXPECT_FALSE(manager->selectedID.get());
}

TEST_F(PasswordManagerTest, ConfiguringAnotherProfileLocksAndTheSameOneKeepsEverything) {
    unlock();
    manager->search = "x";
    manager->configure(profile, false);
    EXPECT_TRUE(manager->unlocked.get());
    EXPECT_EQ(manager->search.get(), "x");
    manager->configure(otherProfile, false);
    EXPECT_FALSE(manager->unlocked.get());
    EXPECT_EQ(manager->search.get(), "");
    EXPECT_EQ(manager->profileID(), otherProfile);
}

class PasswordImportFlowTest : public PasswordManagerTest {
protected:
    test::TempDir dir;
    std::filesystem::path write(const std::string& text, const std::string& name = "export.csv") {
        auto path = dir / name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string fiveAccounts() {
        std::string text = "url,username,password\n";
        for (int i = 0; i < 5; ++i) text += "https://site" + std::to_string(i) + ".example,user,pw" + std::to_string(i) + "\n";
        return text;
    }
};

TEST_F(PasswordImportFlowTest, AReviewedExportImportsSkippingOrReplacingSavedAccounts) {
    for (bool replacing : {false, true}) {
        PasswordVault::deleteAll(keyring, profile);
        store(login("https://site1.example", "user", "old"));
        store(login("https://site3.example", "user", "old"));
        manager = make(profile, false);
        unlock();
        manager->reviewCSV(write(fiveAccounts()));
        EXPECT_TRUE(manager->busy.get());
        settle();
        EXPECT_FALSE(manager->busy.get());
        ASSERT_TRUE(manager->review.get());
        EXPECT_EQ(manager->existingImportCount(), 2);
        manager->importReview(replacing);
        EXPECT_FALSE(manager->review.get());
        EXPECT_TRUE(manager->busy.get());
        settle();
        EXPECT_FALSE(manager->busy.get());
        EXPECT_EQ(manager->status.get(), replacing ? "5 imported · 0 already saved" : "3 imported · 2 already saved");
        EXPECT_FALSE(manager->error.get());
        EXPECT_EQ(manager->entries->size(), 5u);
        EXPECT_EQ(PasswordVault::readSecret(keyring, profile, "https://site1.example", "user").password,
                  replacing ? "pw1" : "old");
    }
}

TEST_F(PasswordImportFlowTest, AChosenFileIsReviewedOnlyWhileTheSameUnlockLasts) {
    std::function<void(const std::filesystem::path&)> pending;
    int asked = 0;
    auto services = PasswordManager::Services{vault, owner, mainQueue, background, &copies, [this] { return active; }};
    services.chooseCSVFile = [&](std::function<void(const std::filesystem::path&)> chosen) {
        ++asked;
        pending = std::move(chosen);
    };
    manager = std::make_unique<PasswordManager>(std::move(services), profile, false);
    // Locked: nothing is asked.
    manager->chooseCSV();
    EXPECT_EQ(asked, 0);
    unlock();
    manager->chooseCSV();
    ASSERT_EQ(asked, 1);
    pending(write(fiveAccounts()));
    settle();
    ASSERT_TRUE(manager->review.get());
    EXPECT_EQ(manager->review.get()->entries.size(), 5u);

    // A choice that comes back after a lock reviews nothing, also once unlocked again.
    manager->review = std::nullopt;
    manager->chooseCSV();
    ASSERT_EQ(asked, 2);
    manager->lock();
    unlock();
    pending(write(fiveAccounts()));
    settle();
    EXPECT_FALSE(manager->review.get());
    EXPECT_FALSE(manager->busy.get());
}

TEST_F(PasswordManagerTest, SelectingALoginHidesAShownPasswordAndItsTimer) {
    store(login("https://example.com", "alice", "first"));
    unlock();
    auto alice = entry("https://example.com\nalice");
    manager->select(alice);
    EXPECT_EQ(manager->selectedID.get(), alice.account);
    manager->toggleReveal(alice);
    settle();
    ASSERT_EQ(manager->revealed.get(), "first");
    manager->select(alice);
    EXPECT_FALSE(manager->revealed.get());
    EXPECT_EQ(mainQueue.pendingCount(), 1u) << "only the session's end waits";
}

TEST_F(PasswordImportFlowTest, FailedWritesAreCountedAndTheWalkGoesOn) {
    unlock();
    manager->reviewCSV(write(fiveAccounts()));
    settle();
    keyring.failingWrites = true;
    manager->importReview(false);
    settle();
    EXPECT_EQ(manager->status.get(), "0 imported · 0 already saved · 5 couldn’t be saved");
    EXPECT_EQ(manager->error.get(),
              "some accounts couldn’t be saved. you can retry the import; existing accounts are skipped by default.");
    EXPECT_FALSE(manager->busy.get());
}

TEST_F(PasswordImportFlowTest, AFileThatCantBeReviewedSaysWhyAndEndsTheReview) {
    unlock();
    const struct {
        std::optional<std::string> contents;
        const char* error;
    } cases[] = {
        {"name,note\n", "The CSV needs URL, Username and Password columns."},
        {"url,username,password\n\"a\"b,c,d\n", "The CSV has an incomplete or incorrectly quoted row. Nothing was imported."},
        {std::nullopt, "couldn’t open this CSV. nothing was imported."},
    };
    for (const auto& c : cases) {
        auto path = c.contents ? write(*c.contents) : dir / "missing.csv";
        manager->reviewCSV(path);
        settle();
        EXPECT_EQ(manager->error.get(), c.error);
        EXPECT_FALSE(manager->review.get());
        EXPECT_FALSE(manager->busy.get());
    }
}

TEST_F(PasswordImportFlowTest, LockingDuringAReadOrAnImportPublishesNothing) {
    unlock();
    manager->reviewCSV(write(fiveAccounts()));
    manager->lock();
    EXPECT_FALSE(manager->busy.get());
    settle();
    EXPECT_FALSE(manager->review.get());
    EXPECT_FALSE(manager->error.get());

    unlock();
    manager->reviewCSV(write(fiveAccounts()));
    settle();
    manager->importReview(false);
    // The first login is written, then the walk gives way: a lock there stops it.
    background.runAll();
    mainQueue.runUntilIdle();
    background.runAll();
    manager->lock();
    settle();
    EXPECT_FALSE(manager->busy.get());
    EXPECT_FALSE(manager->status.get());
    EXPECT_LT(keyring.stored.size(), 5u);
    EXPECT_GE(keyring.stored.size(), 1u);
}

TEST_F(PasswordImportFlowTest, NoReviewOrImportStartsWhileOneRuns) {
    unlock();
    manager->reviewCSV(write(fiveAccounts()));
    manager->reviewCSV(write("garbage", "other.csv"));
    settle();
    ASSERT_TRUE(manager->review.get());
    EXPECT_EQ(manager->review.get()->entries.size(), 5u);
}

}  // namespace manager_tests
}  // namespace mirl
