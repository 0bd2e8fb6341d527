/*
 * Runs the "management" calls of extensions against a real ExtensionManager and a fake engine. The
 * fixture installs extensions from temporary folders, sends calls as JSON, and collects the
 * questions put to the user together with the callbacks that answer them. A call that needs a yes
 * stays open until the test runs the matching callback; the manager then changes the profile and
 * reports the change, which reaches the engine as an event. The tests check the reply, the stored
 * record and the events each extension heard. All of them share the fixture's one profile, so the
 * order of installs and calls matters.
 */
#include <gtest/gtest.h>

#include "ExtensionTestFiles.h"
#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/api/ManagementApi.h"
#include "core/model/Profile.h"
#include "support/FakeExtensionRuntime.h"
#include "support/TempDir.h"

namespace mirl {
namespace {

using namespace test;
namespace fs = std::filesystem;

// Stands in for the system's Trash by moving the item into a plain folder under its old name, so a
// test can look for a removed extension by its folder name.
class FolderTrash final : public Trash {
public:
    explicit FolderTrash(fs::path folder) : folder_(std::move(folder)) {}
    void trash(const fs::path& item) override {
        // A rename does not create the target's parent, so the folder is made first; making it
        // again for a later item does nothing.
        fs::create_directories(folder_);
        fs::rename(item, folder_ / item.filename());
    }

private:
    fs::path folder_;
};

// When an extension is installed with this identifier, the API reports it as the extension's id in
// place of the record's own UUID.
const char* const storeID = "abcdefghijklmnopabcdefghijklmnop";

// A profile's real extension manager over the fake engine, with "management" served over it as
// the application serves it; every event the manager tells reaches the engine's listeners.
struct ManagementFixture : ::testing::Test {
    // The manager is attached to its services before the API is built on top of it. The lambdas
    // capture the fixture and look at the profile when they are called, so they see later changes,
    // such as newly installed extensions.
    ManagementFixture() {
        profile.name = "Work";
        // install and call look at their result as soon as the call returns, so the engine has to
        // answer within it.
        runtime.answersAtOnce = true;
        ExtensionManagerServices services;
        services.storage = {data.path()};
        services.runtime = &runtime;
        services.trash = &trash;
        // Hands out a copy. A change made to it would be lost; changes go through updateProfile.
        services.profile = [this]() -> std::optional<Profile> { return profile; };
        services.updateProfile = [this](const std::function<void(Profile&)>& change) { change(profile); };
        // Nothing is decided here: the question and its callback are stored at the same index, so
        // answers[n] settles questions[n]. Until a test runs it, the request stays open.
        services.confirm = [this](const InstallConfirmation& question, std::function<void(bool)> answer) {
            questions.push_back(question);
            answers.push_back(std::move(answer));
            return true;
        };
        // This is the path from a change in the manager to the events that heard reads back.
        services.extensionChanged = [this](ExtensionChange change, const InstalledExtension& record) {
            tellManagementChange(events(), change, record, manager.extensionFolder(record.id));
        };
        manager.attach(std::move(services));
        // The API reaches the manager through these four functions, given by position: folder,
        // enable or disable, remove, ask.
        ManagedExtensions managed{
            [this](const Uuid& id) { return manager.extensionFolder(id); },
            [this](const InstalledExtension& record, bool enabled, std::function<void()> done) {
                manager.setEnabled(record, enabled, std::move(done));
            },
            [this](const InstalledExtension& record) { manager.remove(record); },
            [this](const InstallConfirmation& question, std::function<void(bool)> answer) {
                return manager.confirm(question, std::move(answer));
            }};
        // Unlike the manager's service above, this one gives a pointer to the live profile.
        api = makeManagementApi(
            {[this]() -> const Profile* { return &profile; },
             [this](const std::function<void(Profile&)>& change) { change(profile); }},
            std::move(managed));
    }

    ExtensionApiEvents events() {
        return [this](const std::string& name, const auto& arguments) { runtime.dispatchEvent(name, arguments); };
    }

    // Installs a folder with this manifest (and a store identifier, when given) without a question.
    InstalledExtension install(const std::string& manifest, std::optional<std::string> store = std::nullopt) {
        // The counter gives every install its own folder, so the same manifest can be installed
        // twice, as extension-2 and extension-3 for example.
        auto folder = source / ("extension-" + std::to_string(++folders));
        writeTestFile(folder / "manifest.json", manifest);
        // Two levels tell three outcomes apart: no value means not finished, a null pointer means
        // finished without an error, and anything else is the failure.
        std::optional<std::exception_ptr> done;
        manager.installFolder(folder, std::nullopt, store, false, [&](std::exception_ptr failure) { done = failure; });
        EXPECT_TRUE(done.has_value() && !*done);
        // Relies on the manager adding the new record at the end.
        auto record = profile.extensions.back();
        // The listeners are refreshed after the install has finished, so a new extension is not
        // yet among them while its own arrival is told.
        runtime.listening = profile.extensions;
        return record;
    }

    // Sends one call the way a page's call travels: decoded, then through a table's shared checks,
    // then to the API. JSON of the wrong shape throws from decodeExtensionCall before a table is
    // involved. The reply is written to a local variable, so this suits calls that are answered
    // before it returns; one that waits for the user goes through api->perform with a variable
    // that lives longer.
    ExtensionApiAnswer call(const InstalledExtension& caller, const std::string& json, bool gesture = false) {
        ExtensionCall decoded = decodeExtensionCall(json);
        ExtensionCallSource source;
        source.key = asciiLowercased(ExtensionManager::extensionKey(caller));
        source.userGesture = gesture;
        ExtensionApiTable table;
        std::optional<ExtensionApiAnswer> answer;
        // The table's shared checks, then the handler.
        struct Borrowed final : ExtensionApiNamespace {
            // The table takes ownership of what is added to it, but the fixture's API must outlive
            // the table of a single call. This wrapper is what the table destroys; it forwards
            // everything to the API it refers to.
            explicit Borrowed(ExtensionApiNamespace& api) : api(api) {}
            std::string_view name() const override { return api.name(); }
            std::string_view permission() const override { return api.permission(); }
            void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
                api.perform(request, std::move(reply));
            }
            ExtensionApiNamespace& api;
        };
        table.add(std::make_unique<Borrowed>(*api));
        table.dispatch({caller.id, caller, decoded, source}, [&](ExtensionApiAnswer given) { answer = given; });
        // A missing reply becomes a rejection with its own text, so a test fails with a readable
        // message.
        return answer.value_or(ExtensionApiAnswer::reject("(no answer yet)"));
    }
    // Finds the record as the profile holds it now, or null after a removal. The pointer goes into
    // the profile's vector and is good until that vector changes, so look it up again after each
    // step.
    const InstalledExtension* stored(const Uuid& id) const {
        for (const auto& record : profile.extensions)
            if (record.id == id) return &record;
        return nullptr;
    }
    // Lists the events one extension received, in order, each as the event's name and a short JSON
    // text. If the first argument has a "name", that name is used, as in management.onInstalled
    // "Plain"; otherwise the whole argument is written, which for management.onUninstalled is the
    // quoted id.
    std::vector<std::string> heard(const Uuid& hearer) const {
        std::vector<std::string> names;
        for (const auto& [id, name, arguments] : runtime.events)
            if (id == hearer) names.push_back(name + " " + writeJson(arguments[0]["name"].isString()
                                                                         ? arguments[0]["name"]
                                                                         : arguments[0]));
        return names;
    }

    // The order of these members matters. The trash needs data and the manager needs profile.id,
    // so those come first. Destruction runs backwards, so the API goes before the manager, and the
    // manager before the runtime, trash and profile it was given.
    TempDir data, source;
    Profile profile;
    FakeExtensionRuntime runtime;
    // Lies inside the same temporary folder as the manager's storage, so moving an extension there
    // stays a simple rename.
    FolderTrash trash{data / "Trash"};
    ExtensionManager manager{profile.id, nullptr};
    std::unique_ptr<ExtensionApiNamespace> api;
    std::vector<InstallConfirmation> questions;
    std::vector<std::function<void(bool)>> answers;
    int folders = 0;
};

// Holds the "management" permission and fills the optional fields. The larger icon is listed
// first, while the answer must give the smaller one first.
const char* const keeper = R"({"manifest_version": 3, "name": "Keeper", "short_name": "Kp", "version": "2.1",
    "version_name": "2.1 beta", "description": "Keeps the others", "homepage_url": "https://keeper.example/",
    "permissions": ["management", "storage"], "host_permissions": ["https://*.example.com/*"],
    "options_ui": {"page": "options.html"}, "icons": {"48": "icons/48.png", "16": "icons/16.png"}})";
// Has no permissions and no optional fields, so it serves both as the caller that is refused and
// as the check of what is reported when a field is absent.
const char* const plain = R"({"manifest_version": 3, "name": "Plain", "version": "1"})";

// What an extension learns of itself and of the others: the documented fields, the install kind
// (a folder's is "development", a store's "normal"), and no other extension without the
// permission.
TEST_F(ManagementFixture, DescribesTheExtensionsAsTheCallerMaySeeThem) {
    auto self = install(keeper);
    auto other = install(plain, storeID);
    // The API reports ids in lower case, whereas the record's UUID prints in capitals.
    const std::string selfID = asciiLowercased(self.id.toString());

    auto info = call(self, R"({"api": "management.getSelf", "args": []})");
    ASSERT_TRUE(info.ok) << info.error;
    const std::string base = "webkit-extension://" + selfID + "/";
    EXPECT_EQ(info.value["id"].asString(), selfID);
    EXPECT_EQ(info.value["name"].asString(), "Keeper");
    EXPECT_EQ(info.value["shortName"].asString(), "Kp");
    EXPECT_EQ(info.value["description"].asString(), "Keeps the others");
    EXPECT_EQ(info.value["version"].asString(), "2.1");
    EXPECT_EQ(info.value["versionName"].asString(), "2.1 beta");
    EXPECT_EQ(info.value["homepageUrl"].asString(), "https://keeper.example/");
    EXPECT_EQ(info.value["optionsUrl"].asString(), base + "options.html");
    EXPECT_EQ(info.value["installType"].asString(), "development");
    EXPECT_EQ(info.value["type"].asString(), "extension");
    EXPECT_TRUE(info.value["enabled"].asBool());
    EXPECT_TRUE(info.value["mayDisable"].asBool());
    // The reason is present for a disabled extension and left out for an enabled one.
    EXPECT_FALSE(info.value.contains("disabledReason"));
    // Host patterns are kept out of this list and come back in hostPermissions.
    EXPECT_EQ(writeJson(info.value["permissions"]), R"(["management","storage"])");
    ASSERT_EQ(info.value["hostPermissions"].size(), 1u);
    EXPECT_EQ(info.value["hostPermissions"][0].asString(), "https://*.example.com/*");
    // Smallest first, each at the extension's own address.
    ASSERT_EQ(info.value["icons"].size(), 2u);
    EXPECT_EQ(info.value["icons"][0]["size"].asInteger(), 16);
    EXPECT_EQ(info.value["icons"][0]["url"].asString(), base + "icons/16.png");
    EXPECT_EQ(info.value["icons"][1]["size"].asInteger(), 48);
    EXPECT_EQ(info.value["icons"][1]["url"].asString(), base + "icons/48.png");

    struct Case {
        const char* name;
        bool byKeeper;
        std::string json;
        std::string answer;  // the ids listed or found, or the error
    };
    // Without the permission, getAll lists just the caller, here under its store identifier.
    // Asking for another extension then gives the same text as asking for an unknown id, so the
    // caller cannot learn that it is installed. Ids match regardless of case, and the answer is in
    // lower case.
    const std::vector<Case> cases = {
        {"all, with the permission", true, R"({"api": "management.getAll", "args": []})",
         selfID + " " + storeID},
        {"all, without it", false, R"({"api": "management.getAll", "args": []})", storeID},
        {"another by its id", true, R"({"api": "management.get", "args": [")" + std::string(storeID) + R"("]})",
         storeID},
        {"an id in capitals", true, R"({"api": "management.get", "args": [")" + self.id.toString() + R"("]})",
         selfID},
        {"another without the permission", false, R"({"api": "management.get", "args": [")" + selfID + R"("]})",
         "Failed to find extension with id " + selfID + "."},
        {"an unknown id", true, R"({"api": "management.get", "args": ["nothere"]})",
         "Failed to find extension with id nothere."},
    };
    for (const auto& test : cases) {
        auto answer = call(test.byKeeper ? self : other, test.json);
        std::string got;
        // Brings the three kinds of answer down to one text: the error, the listed ids joined by
        // spaces, or the single id.
        if (!answer.ok) {
            got = answer.error;
        } else if (answer.value.isArray()) {
            for (const auto& entry : answer.value.asArray()) got += (got.empty() ? "" : " ") + entry["id"].asString();
        } else {
            got = answer.value["id"].asString();
        }
        EXPECT_EQ(got, test.answer) << test.name;
    }
    auto store = call(other, R"({"api": "management.getSelf", "args": []})");
    EXPECT_EQ(store.value["installType"].asString(), "normal");
    // With no short_name the full name is given. A missing options page gives an empty text, while
    // missing icons leave the field out.
    EXPECT_EQ(store.value["shortName"].asString(), "Plain");
    EXPECT_EQ(store.value["optionsUrl"].asString(), "");
    EXPECT_FALSE(store.value.contains("icons"));
    // A call of the wrong shape is refused before any namespace sees it.
    EXPECT_EQ(failureText([] { decodeExtensionCall(R"({"api": "management.get", "args": [5]})"); }),
              "Wrong arguments for management.get.");
}

// Turning another extension on or off needs the permission, the user's action and their yes; an
// extension never turns itself. Those with the permission hear what changed, the changed one not.
TEST_F(ManagementFixture, SetEnabledAsksTheUserAndTheHoldersHearTheChange) {
    auto self = install(keeper);
    auto other = install(plain);
    const std::string otherID = asciiLowercased(other.id.toString());
    // The keeper heard the other one arrive.
    EXPECT_EQ(heard(self.id), std::vector<std::string>{"management.onInstalled \"Plain\""});
    EXPECT_TRUE(heard(other.id).empty());
    // Drops the arrival events, so the check at the end sees what setEnabled caused and nothing
    // else.
    runtime.events.clear();

    // The flag is pasted into the JSON as it stands, which lets a case pass a quoted text where
    // true or false belongs.
    auto turnOff = [&](const InstalledExtension& caller, const std::string& id, bool gesture,
                       const char* enabled = "false") {
        return call(caller, R"({"api": "management.setEnabled", "args": [")" + id + "\", " + enabled + "]}",
                    gesture);
    };
    struct Refusal {
        const char* name;
        ExtensionApiAnswer answer;
        std::string error;
    };
    // The calls run while this list is being built, one after another, before the first check.
    // Each case breaks one condition and meets the others: the first has both the permission and
    // the user's action, so what refuses it is that it names itself.
    const std::vector<Refusal> refusals = {
        {"itself", turnOff(self, asciiLowercased(self.id.toString()), true),
         "An extension cannot turn itself on or off."},
        {"without the permission", turnOff(other, asciiLowercased(self.id.toString()), true),
         "The extension has no “management” permission."},
        {"without the user's action", turnOff(self, otherID, false),
         "management.setEnabled can only be called in response to a user action."},
        {"an unknown one", turnOff(self, "nothere", true), "Failed to find extension with id nothere."},
        {"not a flag", turnOff(self, otherID, true, "\"no\""), "Wrong arguments for management.setEnabled."},
    };
    for (const auto& refusal : refusals) {
        EXPECT_FALSE(refusal.answer.ok) << refusal.name;
        EXPECT_EQ(refusal.answer.error, refusal.error) << refusal.name;
    }
    // Every refusal comes before the user is bothered.
    EXPECT_TRUE(questions.empty());
    // Already on: nothing to ask.
    EXPECT_TRUE(turnOff(self, otherID, true, "true").ok);
    EXPECT_TRUE(questions.empty());

    // The user says no, then yes.
    std::optional<ExtensionApiAnswer> answer;
    // Calls the API directly, because the reply comes after this function has returned and is
    // stored in the outer answer. Resetting it first keeps an earlier reply from passing for the
    // new one. The decoded call and its source are gone by the time the user answers.
    auto ask = [&](const char* enabled) {
        answer.reset();
        ExtensionCall decoded =
            decodeExtensionCall(R"({"api": "management.setEnabled", "args": [")" + otherID + "\", " + enabled + "]}");
        ExtensionCallSource source;
        source.userGesture = true;
        api->perform({self.id, self, decoded, source}, [&](ExtensionApiAnswer given) { answer = given; });
    };
    ask("false");
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "turn off Plain?");
    EXPECT_EQ(questions[0].detail, "Keeper asks to turn this extension off.");
    EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"turn off", "cancel"}));
    // The caller hears nothing while the question is open.
    EXPECT_FALSE(answer);
    // Running the callback carries the request through to its reply, so the result can be checked
    // on the next line.
    answers[0](false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, "The user did not allow the change.");
    EXPECT_TRUE(stored(other.id)->enabled);

    ask("false");
    answers[1](true);
    ASSERT_TRUE(answer && answer->ok) << answer->error;
    EXPECT_FALSE(stored(other.id)->enabled);
    EXPECT_EQ(stored(other.id)->status, "installed · disabled");
    // Turning an extension off also drops its context in the manager, not just the flag in the
    // profile; turning it on brings the context back.
    EXPECT_FALSE(manager.contexts->count(other.id));
    auto described = call(self, R"({"api": "management.get", "args": [")" + otherID + R"("]})");
    EXPECT_FALSE(described.value["enabled"].asBool());
    EXPECT_EQ(described.value["disabledReason"].asString(), "unknown");

    ask("true");
    // The lists are not cleared between questions: index 0 was the no, 1 the turning off, and 2 is
    // this one.
    EXPECT_EQ(questions[2].message, "turn on Plain?");
    answers[2](true);
    ASSERT_TRUE(answer && answer->ok) << answer->error;
    EXPECT_TRUE(stored(other.id)->enabled);
    EXPECT_TRUE(manager.contexts->count(other.id));
    // Two events for the two real changes: neither the refused question nor the request to turn on
    // what was already on told anything.
    EXPECT_EQ(heard(self.id),
              (std::vector<std::string>{"management.onDisabled \"Plain\"", "management.onEnabled \"Plain\""}));
    EXPECT_TRUE(heard(other.id).empty());
}

// An extension removes itself as the extensions page removes it: at once, or after the user
// confirms when it asks for that; the others that may manage hear its id.
TEST_F(ManagementFixture, UninstallSelfRemovesTheExtensionAfterTheConfirmationItAskedFor) {
    // This extension lacks the "management" permission and may still remove itself.
    auto self = install(plain);
    auto keeperRecord = install(keeper);
    const std::string selfID = asciiLowercased(self.id.toString());
    runtime.events.clear();

    std::optional<ExtensionApiAnswer> answer;
    ExtensionCall decoded = decodeExtensionCall(R"({"api": "management.uninstallSelf",
        "args": [{"showConfirmDialog": true, "dialogMessage": "Goodbye."}]})");
    ExtensionCallSource source;
    // The reply goes to the outer answer, which is still there when answers[0] runs.
    api->perform({self.id, self, decoded, source}, [&](ExtensionApiAnswer given) { answer = given; });
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "remove Plain?");
    // The profile's name comes from the fixture. The extension's own message follows after a blank
    // line, so it adds to the standard text and does not replace it.
    EXPECT_EQ(questions[0].detail, "This removes the extension and its saved data from Work.\n\nGoodbye.");
    EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"remove extension", "cancel"}));
    EXPECT_TRUE(questions[0].destructive);
    EXPECT_FALSE(answer);
    answers[0](false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, "The user cancelled the removal.");
    // A no leaves the record in place, which lets the same extension try again below.
    EXPECT_TRUE(stored(self.id));

    // The options may be null, as in the next call, but not a text.
    EXPECT_EQ(call(self, R"({"api": "management.uninstallSelf", "args": ["now"]})").error,
              "Wrong arguments for management.uninstallSelf.");
    // Without the question it goes at once, its folder into the Trash.
    auto removed = call(self, R"({"api": "management.uninstallSelf", "args": [null]})");
    EXPECT_TRUE(removed.ok) << removed.error;
    EXPECT_FALSE(stored(self.id));
    // The folder carries the UUID in capitals, unlike the lower-case id in the event.
    EXPECT_TRUE(fs::exists(data / "Trash" / self.id.toString()));
    EXPECT_EQ(heard(keeperRecord.id), std::vector<std::string>{"management.onUninstalled \"" + selfID + "\""});
}

// An extension with "management" removes another one only while the user uses its page and
// only after the user's yes, whatever it asks of the question; its own id removes itself as
// uninstallSelf does.
TEST_F(ManagementFixture, UninstallRemovesAnotherExtensionAfterTheUsersYes) {
    auto self = install(keeper);
    auto other = install(plain);
    // A second extension with the same manifest as the other. It shows that removal goes by id and
    // not by name, and it is the target in the case without the permission.
    auto third = install(plain);
    const std::string otherID = asciiLowercased(other.id.toString());
    runtime.events.clear();
    auto uninstall = [&](const InstalledExtension& caller, const std::string& id, const char* options, bool gesture) {
        return call(caller, R"({"api": "management.uninstall", "args": [")" + id + "\", " + options + "]}", gesture);
    };
    struct Refusal {
        const char* name;
        ExtensionApiAnswer answer;
        std::string error;
    };
    // As above, the calls run while the list is built. The wrong options are sent with the
    // permission, a known id and the user's action, so the options are what gets them refused.
    const std::vector<Refusal> refusals = {
        {"without the permission", uninstall(other, asciiLowercased(third.id.toString()), "null", true),
         "The extension has no “management” permission."},
        {"without the user's action", uninstall(self, otherID, "null", false),
         "management.uninstall can only be called in response to a user action."},
        {"an unknown one", uninstall(self, "nothere", "null", true), "Failed to find extension with id nothere."},
        {"options that are no object", uninstall(self, otherID, "\"now\"", true),
         "Wrong arguments for management.uninstall."},
        {"a question that is no flag", uninstall(self, otherID, R"({"showConfirmDialog": "no"})", true),
         "Wrong arguments for management.uninstall."},
    };
    for (const auto& refusal : refusals) {
        EXPECT_FALSE(refusal.answer.ok) << refusal.name;
        EXPECT_EQ(refusal.answer.error, refusal.error) << refusal.name;
    }
    EXPECT_TRUE(questions.empty());

    std::optional<ExtensionApiAnswer> answer;
    // Each run sends showConfirmDialog as false and clears the last reply, so the first and second
    // attempts are the same request with a different answer from the user.
    auto ask = [&] {
        answer.reset();
        ExtensionCall decoded = decodeExtensionCall(R"({"api": "management.uninstall", "args": [")" + otherID +
                                                    R"(", {"showConfirmDialog": false}]})");
        ExtensionCallSource source;
        source.userGesture = true;
        api->perform({self.id, self, decoded, source}, [&](ExtensionApiAnswer given) { answer = given; });
    };
    // Asked not to ask, it asks all the same.
    ask();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].message, "remove Plain?");
    // Names the extension that asks, since here it is not the one being removed.
    EXPECT_EQ(questions[0].detail, "Keeper asks to remove this extension and its saved data from Work.");
    EXPECT_EQ(questions[0].buttons, (std::vector<std::string>{"remove extension", "cancel"}));
    EXPECT_TRUE(questions[0].destructive);
    EXPECT_FALSE(answer);
    answers[0](false);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->error, "The user cancelled the removal.");
    EXPECT_TRUE(stored(other.id));

    ask();
    ASSERT_EQ(questions.size(), 2u);
    answers[1](true);
    ASSERT_TRUE(answer && answer->ok) << answer->error;
    EXPECT_FALSE(stored(other.id));
    EXPECT_TRUE(fs::exists(data / "Trash" / other.id.toString()));
    // Has the same name and manifest as the removed one, and stays.
    EXPECT_TRUE(stored(third.id));
    // One event from two attempts: the cancelled one told nothing.
    EXPECT_EQ(heard(self.id), std::vector<std::string>{"management.onUninstalled \"" + otherID + "\""});

    // Its own id: gone at once, as uninstallSelf without the question.
    auto gone = uninstall(self, asciiLowercased(self.id.toString()), "null", false);
    // This call carried no user action, which is required for removing others but not for removing
    // oneself.
    EXPECT_TRUE(gone.ok) << gone.error;
    EXPECT_FALSE(stored(self.id));
    // Still the two questions from before, so removing itself asked nothing.
    EXPECT_EQ(questions.size(), 2u);
}

}  // namespace
}  // namespace mirl
