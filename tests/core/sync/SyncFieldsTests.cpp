/*
 * Checks which parts of profiles, preferences and open tabs are turned into sync fields, and how
 * arriving fields are applied to local data. On the way out, private profiles, local addresses and
 * settings outside the synced set are left behind. On the way in, values are bounded, removals
 * restore defaults, and malformed or inconsistent fields throw. The asFields, valued and removed
 * helpers build the stamped fields that the apply functions take, and the apply functions return a
 * new value instead of changing the one passed in.
 */
#include <gtest/gtest.h>

#include "SyncTestRecords.h"
#include "core/base/Json.h"
#include "core/sync/SyncFields.h"

namespace mirl {
namespace {

using namespace synctest;

// Wraps outgoing values in stamps, so that the output of profileSyncFields can be fed straight
// back into applyProfileSyncFields as if another computer had sent it.
std::map<std::string, SyncField> asFields(const SyncFieldValues& values, std::uint64_t counter = 1) {
    std::map<std::string, SyncField> out;
    for (const auto& [name, value] : values) out[name] = SyncField{value, {counter, "A"}};
    return out;
}

// The argument has to be complete JSON, so a string needs its quotes: valued("\"x\"") holds the
// text x, while valued("{") is deliberately broken.
SyncField valued(std::string json) { return SyncField{Bytes{std::move(json)}, {9, "B"}}; }
// A field without a value stands for a setting taken away elsewhere, which differs from a field
// that is absent from the map.
SyncField removed() { return SyncField{std::nullopt, {9, "B"}}; }

TEST(SyncableAddress, LetsOnlyPublicWebAddressesLeave) {
    struct Case {
        std::optional<std::string> text;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"https://example.com/a?b#c", "https://example.com/a?b#c"},
        {"HTTPS://example.com/", "HTTPS://example.com/"},
        {"http://example.com", "http://example.com"},
        {"ftp://example.com/", std::nullopt},
        {"https://user@example.com/", std::nullopt},
        {"https://user:pw@example.com/", std::nullopt},
        {"https://192.168.1.4/", std::nullopt},
        {"https://printer.local/", std::nullopt},
        {"http://localhost:8080/", std::nullopt},
        {"file:///etc/passwd", std::nullopt},
        {"mirl://settings", std::nullopt},
        {"not an address", std::nullopt},
        {"https://example.com/" + std::string(16384 - 20, 'a'),
         "https://example.com/" + std::string(16384 - 20, 'a')},
        {"https://example.com/" + std::string(16384 - 19, 'a'), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    // The message is cut to 40 characters because two of the cases are over 16,000 long.
    for (const auto& c : cases)
        EXPECT_EQ(syncableAddress(c.text), c.expected) << c.text.value_or("none").substr(0, 40);
}

TEST(SyncablePin, TakesTheHomeAddressCutsTitlesAndDropsIconsThatNameAPlace) {
    // The tab is currently at /now but its home is /home, and the home is what must be sent:
    // browsing inside a pin should not change it for other computers.
    auto pinned = webTab(1, "https://example.com/now", true);
    pinned.pinnedAddress = "https://example.com/home";
    pinned.title = std::string(600, 't');
    // The slash makes this icon name look like a path, so it is dropped, while the plain
    // 64-character name below is kept.
    pinned.customIcon = "a/b";
    pinned.pinnedIcon = std::string(64, 'i');
    auto out = syncablePin(pinned);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->address, "https://example.com/home");
    EXPECT_EQ(out->pinnedAddress, "https://example.com/home");
    EXPECT_EQ(out->title.size(), 512u);
    EXPECT_FALSE(out->customIcon);
    EXPECT_EQ(out->pinnedIcon, std::string(64, 'i'));

    // A tab made without the pinned flag, as in a group, also sends its home as the address, but
    // the separate pinnedAddress is left out.
    auto member = webTab(2, "https://example.com/now");
    member.pinnedAddress = "https://example.com/home";
    auto memberOut = syncablePin(member);
    ASSERT_TRUE(memberOut);
    EXPECT_EQ(memberOut->address, "https://example.com/home");
    EXPECT_FALSE(memberOut->pinnedAddress);

    auto builtIn = webTab(3, "https://example.com/");
    // A built-in page is refused even though the tab still carries a public address.
    builtIn.page = BrowserPage::history;
    EXPECT_FALSE(syncablePin(builtIn));
    EXPECT_FALSE(syncablePin(webTab(4, "http://10.0.0.2/")));
}

TEST(ProfileSyncFields, CatalogueOfARegularProfile) {
    auto p = profile(1);
    // The second pin has a .local address, so it must be missing both as a pin field and from
    // pinOrder; an order that named it would point other computers at a pin they don't get.
    p.pinShortcuts =
        std::vector<SavedTab>{webTab(10, "https://a.example/", true), webTab(11, "http://nas.local/", true)};
    auto fields = profileSyncFields(p);
    std::vector<std::string> names;
    for (const auto& [name, value] : fields) names.push_back(name);
    // The list is complete, so a new synced key has to be added here. Optional members this
    // profile leaves unset, such as customIconPNG and windowTransparency, have no entry.
    const std::vector<std::string> expected = {"appearance.background",
                                               "appearance.hiddenWidgets",
                                               "appearance.pinStyle",
                                               "appearance.tintStrength",
                                               "appearance.widgetPositions",
                                               "appearance.widgetSizes",
                                               "appearance.widgets",
                                               "blockerEnabled",
                                               "emoji",
                                               "groupOrder",
                                               "name",
                                               "pin.00000000-0000-0000-0000-000000000010",
                                               "pinOrder",
                                               "tint"};
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fields["name"].value, "\"work\"");
    EXPECT_EQ(fields["tint"].value, "3");
    EXPECT_EQ(fields["pinOrder"].value, "[\"00000000-0000-0000-0000-000000000010\"]");
    EXPECT_EQ(fields["groupOrder"].value, "[]");
    // Keys sorted inside values, so equal content is equal bytes.
    auto pin = fields["pin.00000000-0000-0000-0000-000000000010"].value;
    // address, id and title must appear in alphabetical order. Without a fixed order, the same pin
    // could yield different bytes and look like a change.
    EXPECT_LT(pin.find("\"address\""), pin.find("\"id\""));
    EXPECT_LT(pin.find("\"id\""), pin.find("\"title\""));
}

// The expected values come from the JSON of the whole record, so the fields can't drift away from
// the profile's own encoding.
TEST(ProfileSyncFields, AreTheSyncedMembersOfTheWholeRecordAndIgnoreTheRest) {
    // What the whole record's JSON holds under each synced key, whatever else the profile keeps.
    auto fromWholeRecord = [](const Profile& p) {
        auto object = parseJson(encodeDocument(p));
        std::map<std::string, std::string> out;
        for (const char* key : {"name", "emoji", "customIconPNG", "tint", "blockerEnabled", "blocksCookies"})
            if (const auto* value = object.find(key)) out[key] = sortedJsonText(*value);
        return out;
    };
    auto plain = profile(1);
    // The curly apostrophe and the inner quotes make the name need both UTF-8 and JSON escaping.
    auto withIcon = profile(2, "Ada’s \"work\"");
    // The length of 7 is given because the bytes end in a NUL, at which a plain C string would
    // stop after 6.
    withIcon.customIconPNG = Bytes{std::string("\x89PNG\r\n\0", 7)};
    withIcon.blocksCookies = false;
    withIcon.blockerEnabled = false;
    // Together the three profiles cover blocksCookies unset, false and true. An explicit false is
    // a field of its own, while unset gives none.
    auto refusing = profile(3);
    refusing.blocksCookies = true;
    // A tint outside the range goes out just as the whole record writes it; arriving tints are
    // brought into range by applyProfileSyncFields.
    refusing.tint = -2;
    for (const auto& p : {plain, withIcon, refusing}) {
        auto fields = profileSyncFields(p);
        auto expected = fromWholeRecord(p);
        for (const auto& [key, value] : expected) EXPECT_EQ(fields[key].value, value) << p.name << " " << key;
        for (const char* key : {"customIconPNG", "blocksCookies"})
            EXPECT_EQ(fields.contains(key), expected.contains(key)) << p.name << " " << key;
        // History, bookmarks and the rest of the profile change no field.
        auto busier = p;
        busier.history = VisitHistory({Visit{Uuid::make(), "a page", "https://a.example/"}});
        busier.favorites.push_back(*makeFavorite("a bookmark", "https://b.example/"));
        busier.allowedSites.push_back("c.example");
        // If browsing data altered a field, each page visit would count as a change to sync.
        EXPECT_EQ(profileSyncFields(busier), fields) << p.name;
    }
}

TEST(ProfileSyncFields, PrivateProfilesAndLocalBackgroundsStayHere) {
    auto p = profile(1);
    p.privateMode = true;
    EXPECT_TRUE(profileSyncFields(p).empty());
    // Both backgrounds refer to a picture on this computer, which another one could not open.
    for (const char* background : {"image:photo.png", "/home/me/a.png"}) {
        auto q = profile(2);
        q.personalization->background = background;
        EXPECT_FALSE(profileSyncFields(q).contains("appearance.background")) << background;
    }
    auto bare = profile(3);
    // Without personalization there are no appearance fields, rather than fields filled with
    // defaults.
    bare.personalization.reset();
    for (const auto& [name, value] : profileSyncFields(bare))
        EXPECT_FALSE(name.starts_with("appearance.")) << name;
}

// A private address removes just that member; the group itself is still sent.
TEST(ProfileSyncFields, GroupsKeepOnlySyncableMembers) {
    auto p = profile(1);
    TabGroup group;
    group.id = id(20);
    group.savedTabs =
        std::vector<SavedTab>{webTab(21, "https://a.example/"), webTab(22, "http://192.168.0.1/")};
    p.pinnedGroups = std::vector<TabGroup>{group};
    auto fields = profileSyncFields(p);
    auto value = fields.at("group.00000000-0000-0000-0000-000000000020").value;
    // Members are looked for by the last 12 digits of their ids, since id(21) ends in
    // 000000000021.
    EXPECT_NE(value.find("000000000021"), std::string::npos);
    EXPECT_EQ(value.find("000000000022"), std::string::npos);
}

// Values that are too large are cut or brought into range, not refused: the name goes from 200 to
// 128 characters, the emoji from 6 to 4 and the tint from 40 to 15. An icon can't be shortened
// usefully, so one that is too large is left out.
TEST(ApplyProfileSyncFields, RoundTripsAndBoundsWhatArrives) {
    auto source = profile(1);
    source.name = std::string(200, 'n');
    source.tint = 40;
    auto fields = asFields(profileSyncFields(source));
    fields["emoji"] = valued("\"abcdef\"");
    // Four base64 characters carry three bytes: 133336 / 4 * 3 = 100002. The later case has one
    // group of four fewer and is accepted, so the limit lies between the two.
    fields["customIconPNG"] = valued("\"" + std::string(133336, 'A') + "\"");  // 100,002 bytes
    auto target = profile(1);
    auto out = applyProfileSyncFields(fields, target);
    EXPECT_EQ(out.name, std::string(128, 'n'));
    EXPECT_EQ(out.emoji, "abcd");
    EXPECT_EQ(out.tint, 15);
    EXPECT_FALSE(out.customIconPNG);

    fields["tint"] = valued("-3");
    fields["customIconPNG"] = valued("\"" + std::string(133332, 'A') + "\"");  // 99,999 bytes
    out = applyProfileSyncFields(fields, target);
    EXPECT_EQ(out.tint, 0);
    EXPECT_TRUE(out.customIconPNG);
}

TEST(ApplyProfileSyncFields, RemovedAppearanceKeysReturnToTheDefault) {
    auto target = profile(1);
    target.personalization->tintStrength = 0.12;
    target.personalization->pinStyle = "list";
    target.personalization->windowTransparency = 0.4;
    std::map<std::string, SyncField> fields = {{"appearance.tintStrength", removed()},
                                               {"appearance.pinStyle", removed()},
                                               {"appearance.windowTransparency", removed()},
                                               {"appearance.background", valued("\"image:x.png\"")},
                                               {"appearance.notes", valued("\"secret\"")}};
    target.personalization->background = "profile";
    target.personalization->notes = "mine";
    auto out = applyProfileSyncFields(fields, target);
    EXPECT_DOUBLE_EQ(out.personalization->tintStrength, 0.06);
    EXPECT_EQ(out.personalization->pinStyle, "tiles");
    EXPECT_FALSE(out.personalization->windowTransparency);
    // A background that names a local image is ignored on arrival as well, and the current one
    // stays instead of falling back to a default.
    EXPECT_EQ(out.personalization->background, "profile");
    // notes is not a synced key, so a field that claims to set it has no effect.
    EXPECT_EQ(out.personalization->notes, "mine");
}

// The result is b, a, c, local. The order field lists b, a, b, and the repeated b counts once; c
// has a field but no place in the order, so it follows the listed ones. The router.local pin can't
// be synced and is kept at the end, while the gone.example pin could have been sent but has no
// field, so it disappears.
TEST(ApplyProfileSyncFields, PinsFollowTheOrderAndLocalOnlyPinsStayLast) {
    auto target = profile(1);
    auto local = webTab(5, "http://router.local/", true);
    target.pinShortcuts = std::vector<SavedTab>{local, webTab(6, "https://gone.example/", true)};
    auto a = webTab(30, "https://a.example/", true), b = webTab(31, "https://b.example/", true),
         c = webTab(32, "https://c.example/", true);
    // Gives the pin the same sorted form that outgoing pins have.
    auto pinField = [](const SavedTab& tab) {
        return valued(sortedJsonText(parseJson(encodeDocument(tab))));
    };
    std::map<std::string, SyncField> fields = {
        {"pin." + a.id.toString(), pinField(a)},
        {"pin." + b.id.toString(), pinField(b)},
        {"pin." + c.id.toString(), pinField(c)},
        {"pinOrder",
         valued("[\"" + b.id.toString() + "\",\"" + a.id.toString() + "\",\"" + b.id.toString() + "\"]")},
    };
    auto out = applyProfileSyncFields(fields, target);
    ASSERT_TRUE(out.pinShortcuts);
    std::vector<Uuid> order;
    for (const auto& tab : *out.pinShortcuts) order.push_back(tab.id);
    EXPECT_EQ(order, (std::vector<Uuid>{b.id, a.id, c.id, local.id}));
}

// The id in the key and the id inside the value must agree; otherwise one pin could be stored
// under the name of another. These inputs are well-formed JSON, so the error is ICloudSyncFailure
// and not JsonError.
TEST(ApplyProfileSyncFields, AFieldUnderAnotherIdIsInvalidData) {
    auto tab = webTab(30, "https://a.example/", true);
    std::map<std::string, SyncField> pin = {{"pin." + id(31).toString(), valued(encodeDocument(tab))}};
    EXPECT_THROW(applyProfileSyncFields(pin, profile(1)), ICloudSyncFailure);

    TabGroup group;
    group.id = id(40);
    std::vector<SavedTab> members;
    // All 2,001 ids differ, so the number of members is the one reason for the refusal.
    for (int i = 0; i < 2001; ++i) members.push_back(webTab(1000 + i, "https://a.example/"));
    group.savedTabs = members;
    std::map<std::string, SyncField> big = {{"group." + group.id.toString(), valued(encodeDocument(group))}};
    EXPECT_THROW(applyProfileSyncFields(big, profile(1)), ICloudSyncFailure);
    // Cutting the list to two members rules out the size as the cause, leaving the repeated id.
    members.resize(2);
    members[1].id = members[0].id;
    group.savedTabs = members;
    std::map<std::string, SyncField> twice = {
        {"group." + group.id.toString(), valued(encodeDocument(group))}};
    EXPECT_THROW(applyProfileSyncFields(twice, profile(1)), ICloudSyncFailure);
}

// A profile can't be without a name, so a removal here throws, unlike the appearance keys, which
// have a default to return to. The other two cases are text that doesn't parse and valid JSON of
// the wrong type, an object where pinOrder needs a list.
TEST(ApplyProfileSyncFields, RemovingARequiredKeyOrSendingBadJsonLeavesTheProfile) {
    EXPECT_THROW(applyProfileSyncFields({{"name", removed()}}, profile(1)), JsonError);
    EXPECT_THROW(applyProfileSyncFields({{"tint", valued("{")}}, profile(1)), JsonError);
    EXPECT_THROW(applyProfileSyncFields({{"pinOrder", valued("{}")}}, profile(1)), JsonError);
}

// The group fields that arrive are the full list of groups, so having none means that all were
// removed. The member ends up as an empty list, not as unset.
TEST(ApplyProfileSyncFields, ADocumentWithoutGroupsLeavesNoPinnedGroups) {
    auto target = profile(1);
    TabGroup group;
    target.pinnedGroups = std::vector<TabGroup>{group};
    auto out = applyProfileSyncFields({{"name", valued("\"x\"")}}, target);
    ASSERT_TRUE(out.pinnedGroups);
    EXPECT_TRUE(out.pinnedGroups->empty());
}

TEST(PreferenceSyncFields, OnlyTheSyncedSettingsTravel) {
    BrowserPreferences preferences;
    preferences.weatherCity = "Oslo";
    preferences.customNewTabURL = "https://start.example/";
    auto fields = preferenceSyncFields(preferences);
    EXPECT_FALSE(fields.contains("weatherCity"));
    EXPECT_FALSE(fields.contains("syncSideChats"));
    // Slashes are escaped as \/ in the stored JSON. The text is compared exactly, so a change in
    // escaping would show up here.
    EXPECT_EQ(fields.at("customNewTabURL").value, "\"https:\\/\\/start.example\\/\"");
    EXPECT_EQ(fields.at("sidebarWidth").value, "220");
    // Each value has to parse as a JSON document of its own, because fields are stamped and merged
    // one by one.
    for (const auto& [name, value] : fields) EXPECT_NO_THROW(parseJson(value.value)) << name;
}

// The width is held between 192 and 360, so 100 becomes 192, 500 becomes 360 and 250 stays. An
// address that would not be allowed to leave is not accepted on arrival either and leaves the
// setting unset, whereas an empty text is kept as a value. Search templates may use %s or {query},
// and both must get through the address check unchanged.
TEST(ApplyPreferenceSyncFields, BoundsAndClearsWhatArrives) {
    struct Case {
        const char* key;
        const char* json;
        std::function<void(const BrowserPreferences&)> check;
    };
    const Case cases[] = {
        {"sidebarWidth", "100", [](const BrowserPreferences& p) { EXPECT_EQ(p.sidebarWidth, 192); }},
        {"sidebarWidth", "500", [](const BrowserPreferences& p) { EXPECT_EQ(p.sidebarWidth, 360); }},
        {"sidebarWidth", "250", [](const BrowserPreferences& p) { EXPECT_EQ(p.sidebarWidth, 250); }},
        {"customNewTabURL", "\"http://192.168.1.1/\"",
         [](const BrowserPreferences& p) { EXPECT_FALSE(p.customNewTabURL); }},
        {"customNewTabURL", "\"https://me@start.example/\"",
         [](const BrowserPreferences& p) { EXPECT_FALSE(p.customNewTabURL); }},
        {"customNewTabURL", "\"\"", [](const BrowserPreferences& p) { EXPECT_EQ(p.customNewTabURL, ""); }},
        {"customNewTabURL", "\"HTTPS://start.example\"",
         [](const BrowserPreferences& p) { EXPECT_EQ(p.customNewTabURL, "HTTPS://start.example"); }},
        {"customSearchTemplate", "\"https://find.example/?q=%s\"",
         [](const BrowserPreferences& p) {
             EXPECT_EQ(p.customSearchTemplate, "https://find.example/?q=%s");
         }},
        {"customSearchTemplate", "\"https://find.example/?q={query}\"",
         [](const BrowserPreferences& p) {
             EXPECT_EQ(p.customSearchTemplate, "https://find.example/?q={query}");
         }},
        {"customSearchTemplate", "\"http://nas.local/?q=%s\"",
         [](const BrowserPreferences& p) { EXPECT_FALSE(p.customSearchTemplate); }},
        {"weatherCity", "\"Paris\"", [](const BrowserPreferences& p) { EXPECT_EQ(p.weatherCity, "Oslo"); }},
    };
    // weatherCity is given a value so that the last case can show that an arriving "Paris" is
    // ignored.
    BrowserPreferences current;
    current.weatherCity = "Oslo";
    for (const auto& c : cases) {
        // The checks run inside lambdas, so without this trace a failure would not say which key
        // and JSON it came from.
        SCOPED_TRACE(std::string(c.key) + " " + c.json);
        c.check(applyPreferenceSyncFields({{c.key, valued(c.json)}}, current));
    }
}

// The width of 300 returns to 220, the same default that the outgoing test sees, and an optional
// address returns to unset.
TEST(ApplyPreferenceSyncFields, ARemovalReturnsTheSettingToItsDefault) {
    BrowserPreferences current;
    current.sidebarWidth = 300;
    current.customNewTabURL = "https://start.example/";
    auto out =
        applyPreferenceSyncFields({{"sidebarWidth", removed()}, {"customNewTabURL", removed()}}, current);
    EXPECT_EQ(out.sidebarWidth, 220);
    EXPECT_FALSE(out.customNewTabURL);
}

// The input order 4, 2, 3, 1 has no influence. Only 3 is listed, so it comes first and 1, 2, 4
// follow by id; without an order field all four are sorted by id, which gives each computer the
// same sequence.
TEST(SyncOrdered, ListedFirstThenTheRestByIdText) {
    std::vector<Profile> profiles = {profile(4), profile(2), profile(3), profile(1)};
    auto ids = [](const std::vector<Profile>& list) {
        std::vector<Uuid> out;
        for (const auto& p : list) out.push_back(p.id);
        return out;
    };
    std::map<std::string, SyncField> fields = {{"profileOrder", valued("[\"" + id(3).toString() + "\"]")}};
    EXPECT_EQ(ids(syncOrdered(profiles, "profileOrder", fields)),
              (std::vector<Uuid>{id(3), id(1), id(2), id(4)}));
    EXPECT_EQ(ids(syncOrdered(profiles, "profileOrder", {})),
              (std::vector<Uuid>{id(1), id(2), id(3), id(4)}));
}

BrowserSnapshot snapshotWith(std::vector<Profile> profiles, std::vector<SavedWindow> windows) {
    BrowserSnapshot snapshot;
    snapshot.profiles = std::move(profiles);
    snapshot.windows = std::move(windows);
    return snapshot;
}

TEST(MakeSyncedMac, ListsEachPublicWebTabOnceInWorkspaceOrder) {
    auto secret = profile(9);
    secret.privateMode = true;
    SavedWindow first, second;
    first.workspaces[id(2)].tabs = {webTab(100, "https://b.example/"), webTab(101, "http://10.1.1.1/")};
    first.workspaces[id(1)].tabs = {webTab(102, "https://a.example/")};
    first.workspaces[id(9)].tabs = {webTab(103, "https://secret.example/")};
    auto builtIn = webTab(104, "https://x.example/");
    builtIn.page = BrowserPage::settings;
    auto longTitle = webTab(105, "https://long.example/");
    longTitle.title = std::string(600, 'x');
    second.workspaces[id(1)].tabs = {webTab(100, "https://b.example/"), builtIn, longTitle};
    auto mac = makeSyncedMac(snapshotWith({profile(1), profile(2), secret}, {first, second}), "DEV",
                             std::string(200, 'm'), Date{7});
    std::vector<Uuid> tabs;
    for (const auto& tab : mac.tabs) tabs.push_back(tab.id);
    EXPECT_EQ(tabs, (std::vector<Uuid>{id(102), id(100), id(105)}));
    // Tab 100 is open under both profiles, and the first place it is found decides its profile.
    EXPECT_EQ(mac.tabs[1].profileID, id(2));
    EXPECT_EQ(mac.tabs[2].title.size(), 512u);
    EXPECT_EQ(mac.name.size(), 128u);
    // A snapshot without windows still gives a valid record, just one with no tabs.
    EXPECT_TRUE(makeSyncedMac(snapshotWith({profile(1)}, {}), "DEV", "m", Date{}).tabs.empty());
}

}  // namespace
}  // namespace mirl
