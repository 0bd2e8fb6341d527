/*
 * Exercises PasswordVault against a keyring held in memory, covering the form of stored items,
 * refusals, listing, failures and the change signal. Vault calls answer through callbacks that
 * arrive by way of a background queue and a main queue, both run by hand, so a test asks, calls
 * settle() and only then looks at the answer. The fixture's helpers wrap those steps, and putItem
 * goes round the vault to plant items it would not write itself. The fixture also records each
 * profile the vault announces as changed.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "core/passwords/PasswordVault.h"
#include "support/ManualBackgroundQueue.h"
#include "support/ManualClock.h"
#include "support/ManualMainQueue.h"
#include "support/MemoryLoginKeyring.h"
#include "support/PasswordFakes.h"

namespace mirl {
namespace vault_tests {

using Kind = PasswordVaultError::Kind;

const Uuid profile = Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964FF").value();
const Uuid otherProfile = Uuid::fromString("6F9619FF-8B86-D011-B42D-00C04FC964F0").value();

// Builds an offer for the main profile; a test that needs another profile overwrites profileID
// afterwards.
PasswordOffer login(std::string origin, std::string username, std::string password = "pw", std::string title = "",
                    std::string notes = "") {
    return test::passwordOffer(profile, std::move(origin), std::move(username), std::move(password),
                               std::move(title), std::move(notes));
}

class PasswordVaultTest : public ::testing::Test, protected test::ManualQueuesPasswordVault<> {
protected:
    std::vector<Uuid> changes;
    // The vault comes from the base class, so it is already built when this initializer connects
    // to it, and changes, declared above, is ready to receive ids.
    sigc::connection watching = vault.changed.connect([this](const Uuid& id) { changes.push_back(id); });

    // Returns the error, or nothing on success, which is why the tests read
    // EXPECT_FALSE(save(...)) as "it was saved".
    std::optional<PasswordVaultError> save(const PasswordOffer& offer, bool replacing) {
        std::optional<PasswordVaultError> result;
        bool answered = false;
        vault.save(offer, replacing, [&](std::optional<PasswordVaultError> error) {
            answered = true;
            result = std::move(error);
        });
        settle();
        // An empty result would look the same whether the save succeeded or its callback never
        // ran; this check tells the two apart.
        EXPECT_TRUE(answered);
        return result;
    }
    // An answer carries either a value or an error. The callback writes to a local by reference,
    // so settle() has to run before this function returns.
    VaultAnswer<std::vector<PasswordEntry>> entries(const Uuid& id = profile) {
        VaultAnswer<std::vector<PasswordEntry>> result;
        vault.entries(id, [&](VaultAnswer<std::vector<PasswordEntry>> answer) { result = std::move(answer); });
        settle();
        return result;
    }
    VaultAnswer<PasswordSecret> secret(const std::string& origin, const std::string& username) {
        VaultAnswer<PasswordSecret> result;
        vault.secret(profile, origin, username, [&](VaultAnswer<PasswordSecret> answer) { result = std::move(answer); });
        settle();
        return result;
    }
    // Pushes straight into the stored items, so no rule is checked, no change is announced and a
    // second item of the same account is possible.
    void putItem(const std::string& account, std::optional<std::string> marker, std::string data,
                 std::string label = "") {
        keyring.stored.push_back({PasswordVault::service(profile), account, std::move(marker), std::move(label),
                                  std::move(data)});
    }
};

TEST_F(PasswordVaultTest, ALoginRoundTripsAndItsItemIsWrittenInTheCurrentForm) {
    EXPECT_FALSE(save(login("https://example.com", "alice", "p\"w", "Mail", "a note"), false));
    ASSERT_EQ(keyring.stored.size(), 1u);
    // A reference into the vector of stored items: it holds only while nothing is added or
    // removed, and the calls below it only read.
    const auto& item = keyring.stored[0];
    EXPECT_EQ(item.service, "app.quorvel.mirl.passwords.6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(item.account, "https://example.com\nalice");
    EXPECT_EQ(item.marker, "MIRL-PASSWORD-V1\n");
    EXPECT_EQ(item.label, "mirl · Mail");
    EXPECT_EQ(item.data, R"({"password":"p\"w","notes":"a note"})");
    // One save announces its profile exactly once.
    EXPECT_EQ(changes, std::vector<Uuid>{profile});

    auto read = secret("https://example.com", "alice");
    ASSERT_TRUE(read.value);
    EXPECT_EQ(*read.value, (PasswordSecret{"p\"w", "a note"}));
    // The listed title is the label with its "mirl · " prefix taken off.
    EXPECT_EQ(entries().value, (std::vector<PasswordEntry>{{"https://example.com\nalice", "https://example.com", "alice", "Mail"}}));
}

TEST_F(PasswordVaultTest, ANewLoginOverASavedOneIsRefusedAndReplacingRewritesTheOneItem) {
    ASSERT_FALSE(save(login("https://example.com", "alice", "one"), false));
    changes.clear();
    auto refused = save(login("https://example.com", "alice", "two"), false);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->kind(), Kind::duplicateItem);
    EXPECT_TRUE(changes.empty());
    EXPECT_EQ(secret("https://example.com", "alice").value->password, "one");

    EXPECT_FALSE(save(login("https://example.com", "alice", "three", "New"), true));
    EXPECT_EQ(keyring.stored.size(), 1u);
    EXPECT_EQ(keyring.stored[0].label, "mirl · New");
    EXPECT_EQ(secret("https://example.com", "alice").value->password, "three");
    // Replacing with nothing saved adds the login.
    EXPECT_FALSE(save(login("https://example.com", "bob", "four"), true));
    EXPECT_EQ(keyring.stored.size(), 2u);
    // Three saves were tried since the list was cleared; the refused one announced nothing, which
    // leaves two.
    EXPECT_EQ(changes.size(), 2u);
}

TEST_F(PasswordVaultTest, AnItemOfTheOlderFormIsReadAsItsBarePasswordAndReplacedInPlace) {
    putItem("https://example.com\nalice", std::nullopt, "legacy secret");
    putItem("https://example.com\nbob", std::nullopt, "bad \xFF bytes");
    putItem("https://example.com\ncarol", "MIRL-PASSWORD-V1\n", R"({"password":"x"})");
    putItem("https://example.com\ndave", "MIRL-PASSWORD-V1\n", "not json");
    putItem("https://example.com\nerin", "other marker", "{\"password\":\"x\",\"notes\":\"\"}");
    // The marker decides how data is read. With the current marker it must be JSON with both
    // password and notes, so carol, who lacks notes, and dave are corrupt. With no marker or an
    // unknown one the whole text is the password, so erin's JSON comes back literally. Bob's byte
    // FF can't occur in UTF-8, so his item is corrupt even in the older form.
    const struct {
        const char* username;
        std::optional<PasswordSecret> secret;
        std::optional<Kind> failure;
    } cases[] = {
        {"alice", PasswordSecret{"legacy secret", ""}, std::nullopt},
        {"bob", std::nullopt, Kind::corruptItem},
        {"carol", std::nullopt, Kind::corruptItem},
        {"dave", std::nullopt, Kind::corruptItem},
        {"erin", PasswordSecret{"{\"password\":\"x\",\"notes\":\"\"}", ""}, std::nullopt},
        {"nobody", std::nullopt, Kind::notFound},
    };
    for (const auto& c : cases) {
        auto read = secret("https://example.com", c.username);
        EXPECT_EQ(read.value, c.secret) << c.username;
        EXPECT_EQ(read.error ? std::optional(read.error->kind()) : std::nullopt, c.failure) << c.username;
        // The error text never quotes the item's data.
        if (read.error) {
            // Carol's data contains x" and she is among the failing cases, so an error that
            // repeated her item would be caught here.
            EXPECT_EQ(std::string(read.error->what()).find("x\""), std::string::npos);
        }
    }
    // Unreadable items are still listed, and a replacing save rewrites them.
    EXPECT_EQ(entries().value->size(), 5u);
    EXPECT_FALSE(save(login("https://example.com", "bob", "fresh"), true));
    // Still five: bob's unreadable item gave way to the new one instead of staying beside it.
    EXPECT_EQ(keyring.stored.size(), 5u);
    EXPECT_EQ(*secret("https://example.com", "bob").value, (PasswordSecret{"fresh", ""}));
}

// A save that replaces an item of the older form adds the new item before the older goes: a kill
// between the two leaves both, and the login reads as the new one, listed once.
TEST_F(PasswordVaultTest, AnOlderItemBesideItsReplacementReadsAsTheReplacement) {
    // Both orders are tried because a lookup that took the first item of the account would pass in
    // one order and fail in the other.
    for (bool olderFirst : {true, false}) {
        keyring.stored.clear();
        // The label lacks the vault's prefix, so listing this item would give an empty title; the
        // "Mail" expected below shows that the current item was the one listed.
        auto older = [&] { putItem("https://example.com\nalice", std::nullopt, "legacy secret", "someone else"); };
        if (olderFirst) older();
        putItem("https://example.com\nalice", "MIRL-PASSWORD-V1\n", R"({"password":"fresh","notes":"n"})",
                "mirl · Mail");
        if (!olderFirst) older();
        EXPECT_EQ(*secret("https://example.com", "alice").value, (PasswordSecret{"fresh", "n"})) << olderFirst;
        EXPECT_EQ(entries().value, (std::vector<PasswordEntry>{
                                       {"https://example.com\nalice", "https://example.com", "alice", "Mail"}}))
            << olderFirst;
        // The next save ends what the killed one began.
        EXPECT_FALSE(save(login("https://example.com", "alice", "later", "Post"), true));
        ASSERT_EQ(keyring.stored.size(), 1u) << olderFirst;
        EXPECT_EQ(keyring.stored[0].marker, "MIRL-PASSWORD-V1\n");
        EXPECT_EQ(keyring.stored[0].label, "mirl · Post");
        // The notes "n" are gone: a replacing save writes the whole secret anew and merges nothing
        // from the item it replaces.
        EXPECT_EQ(*secret("https://example.com", "alice").value, (PasswordSecret{"later", ""}));
    }
}

TEST_F(PasswordVaultTest, LoginsBreakingTheRulesAreRefusedBeforeTheKeyringIsAsked) {
    // The lengths are one past the limits: 256 for the user name, 4096 for the password and 16384
    // for the notes. The password with a NUL needs its length of 3 spelled out, or the string
    // would end at "a". Origins must already be in their plain form, so http, an upper-case host,
    // the default port 443 and a trailing slash are each refused, not corrected.
    const PasswordOffer cases[] = {
        login("https://example.com", std::string(257, 'u')),
        login("https://example.com", ""),
        login("https://example.com", "a\tb"),
        login("https://example.com", "a\nb"),
        login("https://example.com", "alice", std::string("a\0b", 3)),
        login("https://example.com", "alice", ""),
        login("https://example.com", "alice", std::string(4097, 'p')),
        login("https://example.com", "alice", "pw", "", std::string(16385, 'n')),
        login("http://example.com", "alice"),
        login("https://Example.com", "alice"),
        login("https://example.com:443", "alice"),
        login("https://example.com/", "alice"),
    };
    for (const auto& offer : cases) {
        auto refused = save(offer, false);
        ASSERT_TRUE(refused) << offer.origin << " " << offer.username;
        EXPECT_EQ(refused->kind(), Kind::invalidValue);
        // Nothing the user typed reaches the message.
        if (!offer.password.empty()) {
            // An empty password is left out of this check because find("") matches at position 0
            // in any text, which would fail the test for no reason.
            EXPECT_EQ(std::string(refused->what()).find(offer.password), std::string::npos);
        }
    }
    // Refused offers must not get as far as writing, and nothing may be announced for them. The
    // save after this uses values exactly at the limits, so together the two sides fix where each
    // limit lies.
    EXPECT_EQ(keyring.writes, 0);
    EXPECT_TRUE(changes.empty());
    // The largest values are stored.
    EXPECT_FALSE(save(login("https://example.com", std::string(256, 'u'), std::string(4096, 'p'), "",
                            std::string(16384, 'n')),
                      false));
}

TEST_F(PasswordVaultTest, LabelsCarryTheTitleCutTo200CharactersOrTheOrigin) {
    std::string title;
    // "é" takes two bytes in UTF-8, so 300 of them make 600 bytes and a cut to 200 characters
    // keeps 400. Cutting at 200 bytes would keep only 100 characters, which the comparison with
    // substr(0, 400) would show.
    for (int i = 0; i < 300; ++i) title += "é";
    ASSERT_FALSE(save(login("https://a.example", "long", "pw", title), false));
    ASSERT_FALSE(save(login("https://b.example", "empty", "pw", ""), false));
    ASSERT_FALSE(save(login("https://c.example", "same", "pw", "https://c.example"), false));
    EXPECT_EQ(keyring.stored[0].label, "mirl · " + title.substr(0, 400));
    EXPECT_EQ(keyring.stored[1].label, "mirl · https://b.example");
    auto listed = entries().value.value();
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[0].title, title.substr(0, 400));
    EXPECT_EQ(listed[1].title, "");
    // A title equal to the origin gives the same label as no title at all, so it can't be told
    // apart when read back and is listed as empty.
    EXPECT_EQ(listed[2].title, "");
}

TEST_F(PasswordVaultTest, OnlyItemsThatAreLoginsAreListedOrOffered) {
    // Data of "{}" is no readable secret, yet these items are expected in the list: listing goes
    // by account and label, not by data.
    putItem("https://b.example\nzed", "MIRL-PASSWORD-V1\n", "{}", "mirl · B");
    putItem("https://a.example\nsecond", "MIRL-PASSWORD-V1\n", "{}", "someone else’s label");
    putItem("https://a.example\nfirst", "MIRL-PASSWORD-V1\n", "{}");
    putItem("https://a.example.org\nlonger", "MIRL-PASSWORD-V1\n", "{}");
    // Written by another program of the session.
    putItem("no line feed", std::nullopt, "x");
    // Each account from here on breaks one rule: an upper-case host, an explicit default port,
    // http, a tab, an empty name, a name of 257 characters and an invisible character that
    // reverses text direction.
    putItem("https://A.example\nupper", std::nullopt, "x");
    putItem("https://a.example:443\nport", std::nullopt, "x");
    putItem("http://a.example\nplain", std::nullopt, "x");
    putItem("https://a.example\nta\tb", std::nullopt, "x");
    putItem("https://a.example\n", std::nullopt, "x");
    putItem("https://a.example\n" + std::string(257, 'u'), std::nullopt, "x");
    putItem("https://a.example\nhidden\u202E", std::nullopt, "x");
    // A second item of a listed account.
    putItem("https://a.example\nfirst", std::nullopt, "x");

    auto listed = entries().value.value();
    std::vector<std::string> accounts;
    for (const auto& entry : listed) accounts.push_back(entry.account);
    EXPECT_EQ(accounts, (std::vector<std::string>{"https://a.example\nsecond", "https://a.example\nfirst",
                                                  "https://a.example.org\nlonger", "https://b.example\nzed"}));
    // A label without the vault's prefix was written by someone else, so it isn't shown as a
    // title.
    EXPECT_EQ(listed.at(0).title, "");

    std::vector<std::string> names;
    vault.usernames("https://a.example", profile, [&](std::vector<std::string> found) { names = std::move(found); });
    settle();
    EXPECT_EQ(names, (std::vector<std::string>{"first", "second"}));
}

TEST_F(PasswordVaultTest, FailuresOfTheKeyringAreAnsweredNotThrown) {
    ASSERT_FALSE(save(login("https://example.com", "alice"), false));
    // Set only after alice is saved, so the failures below come from the keyring and not from a
    // missing login.
    keyring.failing = true;
    changes.clear();
    EXPECT_EQ(entries().error->kind(), Kind::keyring);
    EXPECT_EQ(secret("https://example.com", "alice").error->kind(), Kind::keyring);
    EXPECT_EQ(save(login("https://example.com", "bob"), false)->kind(), Kind::keyring);
    // Starts with an entry so that an empty list at the end proves the callback ran. usernames and
    // contains have no way to report an error: a failing keyring reads as no names and as false.
    std::vector<std::string> names = {"stale"};
    vault.usernames("https://example.com", profile, [&](std::vector<std::string> found) { names = std::move(found); });
    std::optional<bool> found;
    vault.contains(profile, "https://example.com", "alice", [&](bool answer) { found = answer; });
    std::optional<PasswordVaultError> removed;
    vault.remove({"https://example.com\nalice", "https://example.com", "alice", ""}, profile,
                 [&](std::optional<PasswordVaultError> error) { removed = std::move(error); });
    settle();
    EXPECT_TRUE(names.empty());
    EXPECT_EQ(found, false);
    ASSERT_TRUE(removed);
    // Neither the failed save nor the failed removal changed anything, so neither may be
    // announced.
    EXPECT_TRUE(changes.empty());
}

TEST_F(PasswordVaultTest, DeletingAnnouncesTheChangeAlsoWhenTheLoginWasGone) {
    ASSERT_FALSE(save(login("https://example.com", "alice"), false));
    ASSERT_FALSE(save(login("https://example.com", "bob"), false));
    PasswordOffer other = login("https://example.com", "alice");
    // Same origin and user name under another profile: neither the removal nor deleteAll below may
    // touch it.
    other.profileID = otherProfile;
    ASSERT_FALSE(save(other, false));
    changes.clear();
    PasswordEntry alice{"https://example.com\nalice", "https://example.com", "alice", ""};
    for (int round = 0; round < 2; ++round) {
        // The outer optional says whether the callback ran, the inner one whether it brought an
        // error. A plain optional would mix up "no answer" with "no error".
        std::optional<std::optional<PasswordVaultError>> answer;
        vault.remove(alice, profile, [&](std::optional<PasswordVaultError> error) { answer = std::move(error); });
        settle();
        ASSERT_TRUE(answer);
        EXPECT_FALSE(*answer);
    }
    // Two announcements for two removals, though the second found nothing to remove. That second
    // call also answers without an error, so removing a login twice is harmless to a caller.
    EXPECT_EQ(changes, (std::vector<Uuid>{profile, profile}));
    EXPECT_EQ(entries().value->size(), 1u);

    std::optional<std::optional<PasswordVaultError>> cleared;
    vault.deleteAll(profile, [&](std::optional<PasswordVaultError> error) { cleared = std::move(error); });
    settle();
    EXPECT_TRUE(entries().value->empty());
    EXPECT_EQ(entries(otherProfile).value->size(), 1u);
}

TEST_F(PasswordVaultTest, AnswersComeOnTheMainQueueOnlyWhileTheVaultExists) {
    auto gone = std::make_unique<PasswordVault>(keyring, background, mainQueue);
    bool answered = false;
    gone->entries(profile, [&](VaultAnswer<std::vector<PasswordEntry>>) { answered = true; });
    // Runs only the background half. The answer now waits on the main queue and must not have been
    // delivered from here.
    background.runAll();
    EXPECT_FALSE(answered);
    // The vault goes while its answer is still queued. Running the main queue afterwards must drop
    // that answer, or a callback could reach into an owner that went away together with the vault.
    gone.reset();
    mainQueue.runUntilIdle();
    EXPECT_FALSE(answered);
}

TEST_F(PasswordVaultTest, TheSavePromptsInterfaceReadsNotesAndTitles) {
    ASSERT_FALSE(save(login("https://example.com", "alice", "pw", "Mail", "kept"), false));
    // Calls go through the base interface, whose answers are shaped differently: save reports a
    // string, where text means failure. Its duplicate refusal is therefore checked as a non-empty
    // message instead of by kind.
    PasswordSaving& saving = vault;
    std::optional<std::string> notes;
    std::vector<PasswordSaving::Entry> listed;
    std::optional<bool> contained;
    std::string duplicate;
    saving.notes(profile, "https://example.com", "alice", [&](PasswordSaving::Answer<std::string> a) { notes = a.value; });
    saving.entries(profile, [&](PasswordSaving::Answer<std::vector<PasswordSaving::Entry>> a) { listed = *a.value; });
    saving.contains(profile, "https://example.com", "alice", [&](bool found) { contained = found; });
    saving.save(login("https://example.com", "alice"), false, [&](std::string error) { duplicate = error; });
    // One settle serves all four requests queued above.
    settle();
    EXPECT_EQ(notes, "kept");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].title, "Mail");
    EXPECT_EQ(contained, true);
    EXPECT_FALSE(duplicate.empty());
}

TEST(PasswordEntry, TheDisplayNameIsTheTitleElseTheHostElseTheOrigin) {
    EXPECT_EQ((PasswordEntry{"", "https://example.com:8443", "a", "Mail"}.displayName()), "Mail");
    // Without a title the host stands in, with the port 8443 dropped. An origin that can't be
    // parsed is shown as it is, so the name isn't blank.
    EXPECT_EQ((PasswordEntry{"", "https://example.com:8443", "a", ""}.displayName()), "example.com");
    EXPECT_EQ((PasswordEntry{"", "not a url", "a", ""}.displayName()), "not a url");
}

}  // namespace vault_tests
}  // namespace mirl
