/*
 * Follows sync state through its whole path: local state is staged into a journal, journals of two
 * devices are merged, and the merged documents are applied back to local state. Staging compares a
 * snapshot with what the journal already holds, stamps the fields that differ with a rising
 * counter and puts the names of changed documents in dirty. Most staging tests therefore start
 * from a journal that has staged the same snapshot once and had dirty cleared. After applying, the
 * baselines must be rebuilt, or received values would look like local edits.
 */
#include <gtest/gtest.h>

#include "SyncTestRecords.h"
#include "core/base/Json.h"
#include "core/sync/SyncStaging.h"

namespace mirl {
namespace {

// A fixed time, so that ages and day limits in the tests are exact offsets from it.
const Date stagingNow{800000000.0};

using namespace synctest;

// Puts all tabs into one window, in the workspace of the first profile. The list of profiles must
// not be empty, because front() is called on it. The id is read from the snapshot since the
// parameter has been moved from by then.
BrowserSnapshot snapshotOf(std::vector<Profile> profiles, std::vector<SavedTab> tabs = {}) {
    BrowserSnapshot snapshot;
    snapshot.profiles = std::move(profiles);
    SavedWindow window;
    window.workspaces[snapshot.profiles.front().id].tabs = std::move(tabs);
    snapshot.windows = std::vector<SavedWindow>{window};
    return snapshot;
}

// There is no source of chats unless a test sets chatPayloads itself.
SyncStagingContext context(Date at = stagingNow) { return SyncStagingContext{"dark", "desk", at, nullptr}; }

// Gives the state after a first complete send: documents, baselines and counter stay, and dirty is
// emptied. Whatever a later staging adds to dirty is then due to that staging.
ICloudSyncJournal stagedJournal(const BrowserSnapshot& snapshot) {
    ICloudSyncJournal journal;
    journal.deviceID = "AAAA";
    stageLocalChanges(journal, snapshot, context());
    journal.dirty.clear();
    return journal;
}

std::string profileName(int n) { return "profile." + id(n).toString(); }

TEST(SyncStaging, ARenameStampsOnlyTheNameWithTheNextCounter) {
    auto snapshot = snapshotOf({profile(1)});
    auto journal = stagedJournal(snapshot);
    // This must be a copy, because the next staging changes the journal's document in place.
    const auto before = journal.documents.at(profileName(1));
    const auto counter = journal.counter;

    snapshot.profiles[0].name = "home";
    stageLocalChanges(journal, snapshot, context());
    const auto& after = journal.documents.at(profileName(1));
    EXPECT_EQ(journal.counter, counter + 1);
    EXPECT_EQ(journal.dirty, (std::set<std::string>{profileName(1)}));
    // Stamps belong to fields, not documents. Restamping an untouched field would let its old
    // value win over a newer edit made on another device.
    for (const auto& [name, field] : after.fields) {
        if (name == "name")
            EXPECT_EQ(field.stamp, (SyncStamp{counter + 1, "AAAA"}));
        else
            EXPECT_EQ(field, before.fields.at(name)) << name;
    }
}

TEST(SyncStaging, NamedChangesStageOnlyTheDocumentsTheyName) {
    // Both profiles, the settings and the open tabs all differ from the journal; each case tells
    // staging about some of it, and only that is staged.
    const auto mac = std::string("mac.AAAA");
    struct Case {
        const char* what;
        LocalChanges changes;
        std::set<std::string> dirty;
    };
    // The allProfiles flag brings the preferences along, while naming a single profile does not.
    // The empty case shows that differences nobody named stay unstaged.
    const Case cases[] = {
        {"one profile", {.profiles = {id(1)}}, {profileName(1)}},
        {"the other profile", {.profiles = {id(2)}}, {profileName(2)}},
        {"the settings", {.preferences = true}, {"preferences"}},
        {"the open tabs", {.openTabs = true}, {mac}},
        {"nothing", {}, {}},
        {"the chats (none here)", {.chats = true}, {}},
        {"every profile", {.allProfiles = true}, {profileName(1), profileName(2), "preferences"}},
        {"no store", LocalChanges::everything(), {profileName(1), profileName(2), "preferences", mac}},
    };
    for (const auto& c : cases) {
        // Built anew for each case, so no case sees what an earlier one staged.
        auto snapshot = snapshotOf({profile(1), profile(2, "home")}, {webTab(50, "https://a.example/")});
        auto journal = stagedJournal(snapshot);
        const auto counter = journal.counter;
        snapshot.profiles[0].name = "renamed one";
        snapshot.profiles[1].name = "renamed two";
        // An unset value counts as false and becomes true, so the setting differs whatever the
        // default is.
        snapshot.preferences.haptics = !snapshot.preferences.haptics.value_or(false);
        snapshot.windows->front().workspaces[id(1)].tabs.push_back(webTab(51, "https://b.example/"));
        stageLocalChanges(journal, snapshot, context(), c.changes);
        EXPECT_EQ(journal.dirty, c.dirty) << c.what;
        // Exactly one field differs in each staged document, so the counter rises by the number of
        // documents: by 1 for a single profile, by 4 when everything is staged.
        EXPECT_EQ(journal.counter, counter + c.dirty.size()) << c.what;
    }
}

// The set of profiles is compared even when the changes name nothing. The preferences document is
// staged too, because it holds the profile order.
TEST(SyncStaging, ProfilesAddedOrRemovedAreStagedWhateverTheChangesName) {
    auto snapshot = snapshotOf({profile(1), profile(2, "home")});
    auto journal = stagedJournal(snapshot);
    auto grown = snapshot;
    grown.profiles.push_back(profile(3, "new"));
    stageLocalChanges(journal, grown, context(), LocalChanges{});
    EXPECT_EQ(journal.dirty, (std::set<std::string>{profileName(3), "preferences"}));
    // Cleared so that the next check sees the removal alone and not the profile added before.
    journal.dirty.clear();
    grown.profiles.erase(grown.profiles.begin());
    stageLocalChanges(journal, grown, context(), LocalChanges{});
    EXPECT_EQ(journal.dirty, (std::set<std::string>{profileName(1), "preferences"}));
    EXPECT_TRUE(journal.documents.at(profileName(1)).deleted);
}

TEST(SyncStaging, AChangeRevertedBeforeTheSaveStampsNothing) {
    auto snapshot = snapshotOf({profile(1)}, {webTab(50, "https://a.example/")});
    auto journal = stagedJournal(snapshot);
    const auto counter = journal.counter;
    // The same snapshot a minute later equals the baseline, so the passing of time alone uses up
    // no counter value.
    stageLocalChanges(journal, snapshot, context(stagingNow.addingSeconds(60)));
    EXPECT_EQ(journal.counter, counter);
    EXPECT_TRUE(journal.dirty.empty());
}

TEST(SyncStaging, AnUnsetPreferenceIsAStampedRemoval) {
    auto snapshot = snapshotOf({profile(1)});
    snapshot.preferences.customNewTabURL = "https://start.example/";
    auto journal = stagedJournal(snapshot);
    snapshot.preferences.customNewTabURL.reset();
    stageLocalChanges(journal, snapshot, context());
    const auto& field = journal.documents.at("preferences").fields.at("customNewTabURL");
    // The field stays in the document without a value. Its fresh stamp lets the removal win over
    // an older value elsewhere, which a missing field could not do.
    EXPECT_FALSE(field.value);
    EXPECT_EQ(field.stamp.counter, journal.counter);
    EXPECT_TRUE(journal.dirty.contains("preferences"));
}

TEST(SyncStaging, TheCounterStopsTwoBelowTheLargest) {
    auto snapshot = snapshotOf({profile(1)});
    auto journal = stagedJournal(snapshot);
    journal.counter = 18446744073709551612ULL;  // 2^64 - 4
    snapshot.profiles[0].name = "one";
    stageLocalChanges(journal, snapshot, context());
    // This is 2^64 - 3, two below the largest 64-bit value 2^64 - 1, and the last value that
    // staging hands out.
    EXPECT_EQ(journal.counter, 18446744073709551613ULL);
    snapshot.profiles[0].name = "two";
    try {
        stageLocalChanges(journal, snapshot, context());
        FAIL() << "staged past the limit";
    } catch (const ICloudSyncFailure& failure) {
        EXPECT_EQ(failure.kind(), ICloudSyncFailure::Kind::invalidData);
    }
    // The refused staging leaves the counter where it was.
    EXPECT_EQ(journal.counter, 18446744073709551613ULL);
}

TEST(SyncStaging, ADeletedProfileBecomesATombstoneWithItsChatsAndIsNotSentAgain) {
    auto snapshot = snapshotOf({profile(1), profile(2)});
    auto journal = stagedJournal(snapshot);
    // The chat belongs to profile 2 through the id in its document name; that is how the deletion
    // reaches it.
    auto chat = "chat." + id(2).toString() + "." + id(77).toString();
    journal.documents[chat].fields["conversation"] = SyncField{Bytes{"x"}, {1, "B"}};

    snapshot.profiles.pop_back();
    stageLocalChanges(journal, snapshot, context());
    // Comparing with a bare tombstone also proves that no old field content is left behind in the
    // document.
    EXPECT_EQ(journal.documents.at(profileName(2)), SyncDocument::tombstone());
    EXPECT_EQ(journal.documents.at(chat), SyncDocument::tombstone());
    EXPECT_FALSE(journal.baseline.contains(profileName(2)));
    EXPECT_TRUE(journal.dirty.contains(profileName(2)));
    EXPECT_TRUE(journal.dirty.contains(chat));

    // Profile 2 is still absent from the snapshot, yet its tombstone already stands, so there is
    // nothing new to send.
    journal.dirty.clear();
    stageLocalChanges(journal, snapshot, context());
    EXPECT_TRUE(journal.dirty.empty());
}

TEST(SyncStaging, ATombstonedProfileIsNotRevivedByLocalState) {
    auto snapshot = snapshotOf({profile(1), profile(2)});
    auto journal = stagedJournal(snapshot);
    // Stands for a deletion that arrived from another device while this one still has the profile.
    // The deletion wins over the later rename, and the document isn't sent again.
    journal.documents[profileName(2)] = SyncDocument::tombstone();
    snapshot.profiles[1].name = "renamed";
    stageLocalChanges(journal, snapshot, context());
    EXPECT_EQ(journal.documents.at(profileName(2)), SyncDocument::tombstone());
    EXPECT_FALSE(journal.dirty.contains(profileName(2)));
}

TEST(SyncStaging, ChatsFollowTheArchiveOnlyWhileTheyAreSynced) {
    auto snapshot = snapshotOf({profile(1)});
    std::map<std::string, Bytes> payloads = {{id(80).toString(), Bytes{"sealed"}}};
    auto ctx = context();
    // Captures the map by reference, so later changes to payloads show up in the next staging.
    ctx.chatPayloads = [&](const Uuid&) { return payloads; };
    ICloudSyncJournal journal;
    stageLocalChanges(journal, snapshot, ctx);
    auto chat = "chat." + id(1).toString() + "." + id(80).toString();
    // The payload was on offer, but syncSideChats isn't set yet.
    EXPECT_FALSE(journal.documents.contains(chat));

    snapshot.preferences.syncSideChats = true;
    stageLocalChanges(journal, snapshot, ctx);
    EXPECT_EQ(journal.documents.at(chat).fields.at("conversation").value, Bytes{"sealed"});

    // An archive that can't tell yet (still opening, or unreadable) removes nothing.
    ctx.chatPayloads = [](const Uuid&) { return std::optional<std::map<std::string, Bytes>>(); };
    // An empty optional means that the chats are unknown, while an empty map means that there are
    // none. Mixing them up would remove every synced chat while the archive is still opening.
    stageLocalChanges(journal, snapshot, ctx);
    EXPECT_EQ(journal.documents.at(chat).fields.at("conversation").value, Bytes{"sealed"});

    ctx.chatPayloads = [&](const Uuid&) { return payloads; };
    payloads.clear();
    stageLocalChanges(journal, snapshot, ctx);
    const auto& document = journal.documents.at(chat);
    // A chat missing from the archive loses its value but its document is no tombstone, unlike the
    // chats of a deleted profile.
    EXPECT_FALSE(document.deleted);
    EXPECT_FALSE(document.fields.at("conversation").value);
}

TEST(SyncStaging, TheSnapshotMovesOnlyWhenTabsChangeOrADayPassed) {
    auto snapshot = snapshotOf({profile(1)}, {webTab(50, "https://a.example/")});
    auto journal = stagedJournal(snapshot);
    auto mac = "mac.AAAA";
    auto stamp = journal.documents.at(mac).fields.at("snapshot").stamp;

    // Another window order or an hour later: nothing to send.
    stageLocalChanges(journal, snapshot, context(stagingNow.addingSeconds(3600)));
    EXPECT_EQ(journal.documents.at(mac).fields.at("snapshot").stamp, stamp);

    // Exactly 86400 seconds count as a day, so the snapshot is sent again with a new time although
    // no tab changed.
    stageLocalChanges(journal, snapshot, context(stagingNow.addingSeconds(86400)));
    auto refreshed = journal.documents.at(mac).fields.at("snapshot");
    EXPECT_GT(refreshed.stamp, stamp);
    EXPECT_EQ(decodeDocument<SyncedMac>(refreshed.value->value).updatedAt, stagingNow.addingSeconds(86400));

    snapshot.windows->front().workspaces.begin()->second.tabs.push_back(webTab(51, "https://b.example/"));
    // Just 100 seconds after the refresh, so the new tab and not the age makes the snapshot move.
    stageLocalChanges(journal, snapshot, context(stagingNow.addingSeconds(86500)));
    EXPECT_EQ(
        decodeDocument<SyncedMac>(journal.documents.at(mac).fields.at("snapshot").value->value).tabs.size(),
        2u);
}

TEST(SyncStaging, TwoThousandTabsAreAcceptedAndOneMoreIsTooLarge) {
    std::vector<SavedTab> tabs;
    // Ids run from 1000 to 2999, so the extra tab 9999 below is a distinct one.
    for (int i = 0; i < 2000; ++i) tabs.push_back(webTab(1000 + i, "https://a.example/" + std::to_string(i)));
    auto snapshot = snapshotOf({profile(1)}, tabs);
    ICloudSyncJournal journal;
    EXPECT_NO_THROW(stageLocalChanges(journal, snapshot, context()));
    snapshot.windows->front().workspaces.begin()->second.tabs.push_back(webTab(9999, "https://b.example/"));
    EXPECT_THROW(stageLocalChanges(journal, snapshot, context()), ICloudSyncFailure);
}

TEST(SyncStaging, ThePreferencesDocumentCarriesOrderAndAppearance) {
    auto secret = profile(3);
    secret.privateMode = true;
    // The private profile stands between the other two to show that it is skipped without
    // disturbing their order, and it gets no document of its own.
    auto journal = stagedJournal(snapshotOf({profile(2), secret, profile(1)}));
    const auto& fields = journal.documents.at("preferences").fields;
    EXPECT_EQ(fields.at("profileOrder").value->value,
              "[\"" + id(2).toString() + "\",\"" + id(1).toString() + "\"]");
    EXPECT_EQ(fields.at("appearanceMode").value->value, "\"dark\"");
    EXPECT_FALSE(journal.documents.contains(profileName(3)));
}

TEST(MergeRemote, RaisesTheCounterAndMarksDirtyOnlyWhenThisSideIsNewer) {
    ICloudSyncJournal journal;
    journal.documents["preferences"].fields["haptics"] = SyncField{Bytes{"true"}, {10, "A"}};
    SyncDocument older;
    older.fields["haptics"] = SyncField{Bytes{"false"}, {4, "B"}};
    // The local stamp 10 beats the remote 4, so the local value stays and the document turns
    // dirty, because the other side still lacks the newer value.
    journal.mergeRemote("preferences", older);
    EXPECT_EQ(journal.documents["preferences"].fields["haptics"].value, Bytes{"true"});
    EXPECT_TRUE(journal.dirty.contains("preferences"));

    journal.dirty.clear();
    SyncDocument newer;
    newer.fields["haptics"] = SyncField{Bytes{"false"}, {40, "B"}};
    journal.mergeRemote("preferences", newer);
    // Raised from the remote stamp 40, so that the next local edit is stamped 41 and counts as
    // newer than what was just received.
    EXPECT_EQ(journal.counter, 40u);
    EXPECT_TRUE(journal.dirty.empty());

    SyncDocument bad;
    bad.version = 2;
    const auto before = journal;
    EXPECT_THROW(journal.mergeRemote("preferences", bad), ICloudSyncFailure);
    // A refused document must leave the whole journal untouched, so the check has to come before
    // any merging.
    EXPECT_EQ(journal, before);
}

// Two journals with different device ids, so equal counters on both sides still give different
// stamps. The snapshot is the state of computer A; a test keeps the state of B itself.
struct TwoComputers {
    BrowserSnapshot snapshot = snapshotOf({profile(1)});
    ICloudSyncJournal a = [] {
        ICloudSyncJournal j;
        j.deviceID = "AAAA";
        return j;
    }();
    ICloudSyncJournal b = [] {
        ICloudSyncJournal j;
        j.deviceID = "BBBB";
        return j;
    }();
    // What one side sends arrives at the other and is applied there.
    void send(ICloudSyncJournal& from, ICloudSyncJournal& to, BrowserSnapshot& toState) {
        for (const auto& name : from.dirty) to.mergeRemote(name, from.documents.at(name));
        from.dirty.clear();
        auto applied = applyJournalDocuments(to, toState.profiles, toState.preferences, false, stagingNow);
        toState.profiles = applied.profiles;
        toState.preferences = applied.preferences;
        // Must follow the applying, since it records the applied values as already known. Without
        // it the next staging would stamp them as edits of this side.
        rebuildBaselines(to, applied.profiles, applied.preferences, applied.appearance,
                         applied.deletedProfiles);
    }
};

TEST(SyncApply, EditsOfDifferentFieldsOnTwoComputersBothSurvive) {
    TwoComputers t;
    auto bState = t.snapshot;
    stageLocalChanges(t.a, t.snapshot, context());
    t.send(t.a, t.b, bState);
    t.b.dirty.clear();

    t.snapshot.profiles[0].name = "renamed on A";
    bState.profiles[0].tint = 9;
    stageLocalChanges(t.a, t.snapshot, context());
    // Both sides stage before either one receives, so the new tint has its own stamp when the
    // document from A arrives.
    stageLocalChanges(t.b, bState, context());
    t.send(t.a, t.b, bState);
    // By now B has merged the new name, so its document brings both edits back to A.
    t.send(t.b, t.a, t.snapshot);
    EXPECT_EQ(t.snapshot.profiles[0].name, "renamed on A");
    EXPECT_EQ(t.snapshot.profiles[0].tint, 9);
    EXPECT_EQ(bState.profiles[0].name, "renamed on A");
    EXPECT_EQ(bState.profiles[0].tint, 9);

    // Applied values are the baseline: nothing is staged back.
    auto counter = t.b.counter;
    stageLocalChanges(t.b, bState, context());
    EXPECT_EQ(t.b.counter, counter);
}

TEST(SyncApply, ProfilesFromElsewhereAreCreatedAndDeletedOnesLeaveAFallback) {
    ICloudSyncJournal journal;
    // Only the emoji is known for this profile, so its name falls back to "profile".
    journal.documents[profileName(5)].fields["emoji"] = SyncField{Bytes{"\"🌊\""}, {1, "B"}};
    journal.documents[profileName(1)] = SyncDocument::tombstone();
    auto applied = applyJournalDocuments(journal, {profile(1)}, {}, false, stagingNow);
    ASSERT_EQ(applied.profiles.size(), 2u);
    EXPECT_EQ(applied.profiles[1].id, id(5));
    EXPECT_EQ(applied.profiles[1].name, "profile");
    EXPECT_EQ(applied.profiles[1].emoji, "🌊");
    EXPECT_EQ(applied.deletedProfiles, (std::set<Uuid>{id(1)}));

    // With profile 5 gone and profile 1 deleted, no usable profile remains, so one named
    // "personal" is added.
    journal.documents.erase(profileName(5));
    applied = applyJournalDocuments(journal, {profile(1)}, {}, false, stagingNow);
    ASSERT_EQ(applied.profiles.size(), 2u);
    EXPECT_EQ(applied.profiles[1].name, "personal");
}

TEST(SyncApply, RefusesWhatCannotBeApplied) {
    struct Case {
        const char* what;
        std::function<void(ICloudSyncJournal&)> prepare;
    };
    const Case cases[] = {
        {"a profile name that is no id", [](ICloudSyncJournal& j) { j.documents["profile.x"] = {}; }},
        {"a private profile",
         [](ICloudSyncJournal& j) {
             // Profile 9 is private on this computer, and a journal document must not touch it.
             j.documents[profileName(9)].fields["name"] = {Bytes{"\"x\""}, {1, "B"}};
         }},
        {"a 65th profile",
         [](ICloudSyncJournal& j) {
             // Ids 100 to 163 make 64 profiles, and the local profile 1 makes 65, even before the
             // private one is counted.
             for (int i = 100; i < 164; ++i) j.documents[profileName(i)] = {};
         }},
        {"an appearance that is no JSON",
         [](ICloudSyncJournal& j) {
             // The bytes lack the quotes that would make them JSON. A valid JSON value that is no
             // known mode is ignored instead of refused.
             j.documents["preferences"].fields["appearanceMode"] = {Bytes{"dar"}, {1, "B"}};
         }},
        {"a snapshot under another computer's name",
         [](ICloudSyncJournal& j) {
             // The id inside the snapshot is CCCC while the document name says DDDD.
             SyncedMac mac{"CCCC", "c", stagingNow, {}};
             j.documents["mac.DDDD"].fields["snapshot"] = {Bytes{encodeDocument(mac)}, {1, "B"}};
         }},
    };
    auto secret = profile(9);
    secret.privateMode = true;
    for (const auto& c : cases) {
        ICloudSyncJournal journal;
        c.prepare(journal);
        EXPECT_ANY_THROW(applyJournalDocuments(journal, {profile(1), secret}, {}, false, stagingNow))
            << c.what;
    }
}

TEST(SyncApply, AppearanceTakesOnlyTheKnownModes) {
    // Both "blue" and 3 are valid JSON, so they give no appearance rather than an exception.
    for (auto [json, expected] : std::vector<std::pair<std::string, std::optional<std::string>>>{
             {"\"dark\"", "dark"}, {"\"light\"", "light"}, {"\"blue\"", std::nullopt}, {"3", std::nullopt}}) {
        ICloudSyncJournal journal;
        journal.documents["preferences"].fields["appearanceMode"] = {Bytes{json}, {1, "B"}};
        EXPECT_EQ(applyJournalDocuments(journal, {profile(1)}, {}, false, stagingNow).appearance, expected)
            << json;
    }
}

TEST(SyncApply, ChatsAreImportedOnlyWhileTheySyncHere) {
    ICloudSyncJournal journal;
    auto chat = "chat." + id(1).toString() + "." + id(80).toString();
    journal.documents[chat].fields["conversation"] = {Bytes{"sealed"}, {1, "B"}};
    // Of the three chats, this one belongs to a profile that doesn't exist here and the next has a
    // malformed name. Both are passed over without an exception, unlike a malformed profile name.
    journal.documents["chat." + id(7).toString() + "." + id(81).toString()].fields["conversation"] = {
        Bytes{"s"}, {1, "B"}};
    journal.documents["chat.x.y"].fields["conversation"] = {Bytes{"s"}, {1, "B"}};
    EXPECT_TRUE(applyJournalDocuments(journal, {profile(1)}, {}, false, stagingNow).chats.empty());
    auto applied = applyJournalDocuments(journal, {profile(1)}, {}, true, stagingNow);
    ASSERT_EQ(applied.chats.size(), 1u);
    EXPECT_EQ(applied.chats[0].chat, id(80).toString());
}

TEST(OtherSyncedMacs, ListsOtherRecentComputersWithTheirPublicTabsNewestFirst) {
    ICloudSyncJournal journal;
    journal.deviceID = "SELF";
    journal.documents[profileName(3)] = SyncDocument::tombstone();
    // Stores a snapshot that is age seconds old under the name of its device. A deleted document
    // loses its fields, as a tombstone has none.
    auto put = [&](const std::string& device, double age, std::vector<SyncedTab> tabs, bool deleted = false) {
        SyncedMac mac{device, std::string(200, 'n'), stagingNow.addingSeconds(-age), std::move(tabs)};
        auto& document = journal.documents["mac." + device];
        document.fields["snapshot"] = {Bytes{encodeDocument(mac)}, {1, device}};
        document.deleted = deleted;
        if (deleted) document.fields.clear();
    };
    put("SELF", 0, {});
    // At 31 days this computer is left out and at 29 days the next one is listed, so the limit
    // lies between them.
    put("OLD", 31 * 86400.0, {});
    put("RECENT", 29 * 86400.0, {});
    put("GONE", 0, {}, true);
    // Of these four tabs the first alone is listed, its upper-case scheme included. The others
    // have a local network address, a user name and password in the URL, and a profile whose
    // document is a tombstone.
    put("NEW", 60,
        {{id(1), id(2), "ok", "HTTPS://a.example/"},
         {id(2), id(2), "lan", "http://10.0.0.1/"},
         {id(3), id(2), "user", "https://u:p@a.example/"},
         {id(4), id(3), "deleted profile", "https://a.example/"}});
    auto macs = otherSyncedMacs(journal, stagingNow);
    ASSERT_EQ(macs.size(), 2u);
    EXPECT_EQ(macs[0].id, "NEW");
    EXPECT_EQ(macs[1].id, "RECENT");
    ASSERT_EQ(macs[0].tabs.size(), 1u);
    EXPECT_EQ(macs[0].tabs[0].title, "ok");
    // The stored name has 200 characters and is cut to 128.
    EXPECT_EQ(macs[0].name.size(), 128u);
}

}  // namespace
}  // namespace mirl
