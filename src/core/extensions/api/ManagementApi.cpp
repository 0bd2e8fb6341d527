/*
 * Lets an extension look up the extensions of its profile, turn others on or off, and remove them
 * or itself. The get calls answer at once from the profile's records, while the changing calls
 * work through the functions in ManagedExtensions, after a question to the user where one is
 * needed. The answer to a question can come after the call has returned, so its callback holds
 * copies of what it needs. One description, built by managementInfo, serves both the get answers
 * and the events that tellManagementChange sends. Without the "management" permission an extension
 * can still see and uninstall itself.
 */
#include "core/extensions/api/ManagementApi.h"

#include <algorithm>

#include "core/base/Text.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/PackageRewriting.h"
#include "core/model/Profile.h"

namespace mirl {

namespace {

// The id an extension's pages know it by: the host of their addresses.
std::string managedID(const InstalledExtension& record) {
    // Lowercased because ids from calls are lowercased too before they are compared: "ABC" in a
    // call finds "abc".
    return asciiLowercased(ExtensionManager::extensionKey(record));
}

JsonValue manifestIn(const std::filesystem::path& folder) {
    try {
        return readExtensionManifest(folder, preferredExtensionLocales()).localizedManifest;
    } catch (const std::exception&) {
        // A folder that went or can't be read: the record alone describes it.
        return JsonValue::object();
    }
}

std::string notFound(const std::string& id) { return "Failed to find extension with id " + id + "."; }

// Leaves permission() as the base class has it, since getSelf, get on the caller's own id and
// uninstallSelf work without "management". Calls that do depend on the permission test for it
// themselves.
class ManagementApi final : public ExtensionApiNamespace {
public:
    ManagementApi(ExtensionProfileAccess profile, ManagedExtensions extensions)
        : profile_(std::move(profile)), extensions_(std::move(extensions)) {}

    std::string_view name() const override { return "management"; }

    void perform(const ExtensionApiRequest& request, ExtensionApiReply reply) override {
        const std::string& api = request.call.api;
        const InstalledExtension self = current(request.record);
        // Widens what getAll and get may show beyond the caller; setEnabled and uninstall make
        // their own check.
        const bool manages = holdsApiPermission(self, "management");
        if (api == "management.getSelf") return reply(ExtensionApiAnswer::resolve(info(self)));
        if (api == "management.getAll") {
            auto all = JsonValue::array();
            bool listed = false;
            // Without the permission an extension sees itself alone.
            for (const auto& record : records())
                if (manages || record.id == self.id) {
                    all.push_back(info(record));
                    listed = listed || record.id == self.id;
                }
            // A caller still being installed isn't among the records, so it is added last. With
            // two stored extensions it gets three entries if it has the permission, and one if it
            // hasn't.
            if (!listed) all.push_back(info(self));
            return reply(ExtensionApiAnswer::resolve(std::move(all)));
        }
        if (api == "management.get") {
            // The argument has to be a string by now; its type isn't tested here.
            const std::string& id = request.call.args[0].asString();
            // The caller's own id is answered from self, as find would miss a caller that hasn't
            // joined the profile.
            auto found = asciiLowercased(id) == managedID(self) ? self : find(id);
            // An unknown id and one the caller may not see get the same text, so the answer
            // doesn't tell whether that extension is installed.
            if (!found || (!manages && found->id != self.id)) return reply(ExtensionApiAnswer::reject(notFound(id)));
            return reply(ExtensionApiAnswer::resolve(info(*found)));
        }
        if (api == "management.setEnabled") return setEnabled(request, std::move(reply));
        // The options are the first argument here; for uninstall the id comes first and the
        // options second.
        if (api == "management.uninstallSelf") return uninstallSelf(request, request.call.args[0], std::move(reply));
        if (api == "management.uninstall") return uninstall(request, std::move(reply));
        reply(ExtensionApiAnswer::reject(unsupportedCall(api)));
    }

private:
    // Returns a copy, so callers can keep what they find when the profile changes. A profile
    // that's gone gives an empty list.
    std::vector<InstalledExtension> records() const {
        const Profile* stored = profile_.read();
        return stored ? stored->extensions : std::vector<InstalledExtension>{};
    }
    // The caller as the profile keeps it now; while it is being installed, before it joins the
    // profile, the record it was loaded with, which runs.
    InstalledExtension current(const InstalledExtension& caller) const {
        // Matches the record's own id, while find matches the id that pages use.
        for (const auto& record : records())
            if (record.id == caller.id) return record;
        InstalledExtension running = caller;
        // Makes info report it as enabled, with no disabledReason.
        running.enabled = true;
        return running;
    }
    std::optional<InstalledExtension> find(const std::string& id) const {
        for (const auto& record : records())
            if (managedID(record) == asciiLowercased(id)) return record;
        return std::nullopt;
    }
    JsonValue info(const InstalledExtension& record) const {
        // Without a folder function the path is empty, and managementInfo then describes the
        // extension from its record alone.
        return managementInfo(record, extensions_.folder ? extensions_.folder(record.id) : std::filesystem::path());
    }

    // Turns another extension on or off. Refusals that need no user come first, then the question,
    // and the change itself waits for a yes.
    void setEnabled(const ExtensionApiRequest& request, ExtensionApiReply reply) {
        const std::string& api = request.call.api;
        const std::string& id = request.call.args[0].asString();
        const JsonValue& enabled = request.call.args[1];
        if (!holdsApiPermission(request.record, "management"))
            return reply(ExtensionApiAnswer::reject("The extension has no “management” permission."));
        if (!enabled.isBool()) return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
        auto target = find(id);
        if (!target) return reply(ExtensionApiAnswer::reject(notFound(id)));
        if (target->id == request.record.id)
            return reply(ExtensionApiAnswer::reject("An extension cannot turn itself on or off."));
        // Another extension changes only when the user acts now and agrees.
        if (!request.source.userGesture)
            return reply(ExtensionApiAnswer::reject(api + " can only be called in response to a user action."));
        const bool on = enabled.asBool();
        // Already as wanted, so the user isn't asked. This stands after the gesture check: even a
        // call that changes nothing needs a user action.
        if (target->enabled == on) return reply(ExtensionApiAnswer::resolve(JsonValue()));
        InstallConfirmation question{
            std::string(on ? "turn on " : "turn off ") + target->name + "?",
            request.record.name + (on ? " asks to turn this extension on." : " asks to turn this extension off."),
            {on ? "turn on" : "turn off", "cancel"}};
        // False when there is no confirm function or it couldn't ask. The callback copies the
        // functions, the record and the reply, so it depends on neither this object nor the
        // request when the answer comes. The reply is copied, not moved, because it is still
        // needed below.
        auto asked = extensions_.confirm &&
                     extensions_.confirm(question, [extensions = extensions_, record = *target, on,
                                                    reply](bool accepted) {
                         if (!accepted)
                             return reply(ExtensionApiAnswer::reject("The user did not allow the change."));
                         if (!extensions.setEnabled) return reply(ExtensionApiAnswer::resolve(JsonValue()));
                         // The promise settles when setEnabled calls back, not when the change is
                         // requested.
                         extensions.setEnabled(record, on,
                                               [reply] { reply(ExtensionApiAnswer::resolve(JsonValue())); });
                     });
        // Relies on confirm never running the callback once it has returned false, or the reply
        // would be given twice.
        if (!asked) reply(ExtensionApiAnswer::reject("No browser window is available to ask the user."));
    }

    // Removes another extension, always after the user's yes; the caller's own id removes the
    // caller as uninstallSelf does.
    void uninstall(const ExtensionApiRequest& request, ExtensionApiReply reply) {
        const std::string& api = request.call.api;
        const std::string& id = request.call.args[0].asString();
        const JsonValue& options = request.call.args[1];
        if (!holdsApiPermission(request.record, "management"))
            return reply(ExtensionApiAnswer::reject("The extension has no “management” permission."));
        // Checked for its type only: the question is asked even with showConfirmDialog false,
        // because the target is another extension.
        const JsonValue* confirmation = options.isObject() ? options.find("showConfirmDialog") : nullptr;
        // Null counts as left out, both for the options and for the member; showConfirmDialog
        // "yes" is refused.
        if ((!options.isNull() && !options.isObject()) ||
            (confirmation && !confirmation->isBool() && !confirmation->isNull()))
            return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
        // Goes before find and the gesture check, as uninstallSelf needs neither. A caller that
        // isn't in the profile yet is therefore handled too.
        if (asciiLowercased(id) == managedID(request.record)) return uninstallSelf(request, options, std::move(reply));
        auto target = find(id);
        if (!target) return reply(ExtensionApiAnswer::reject(notFound(id)));
        if (!request.source.userGesture)
            return reply(ExtensionApiAnswer::reject(api + " can only be called in response to a user action."));
        const Profile* stored = profile_.read();
        InstallConfirmation question{
            "remove " + target->name + "?",
            request.record.name + " asks to remove this extension and its saved data from " +
                (stored ? stored->name : std::string("this profile")) + ".",
            {"remove extension", "cancel"},
            true};
        auto asked = extensions_.confirm &&
                     extensions_.confirm(question, [extensions = extensions_, record = *target, reply](bool accepted) {
                         if (!accepted) return reply(ExtensionApiAnswer::reject("The user cancelled the removal."));
                         // The caller stays, so its answer can follow the removal; uninstallSelf
                         // has to answer first.
                         if (extensions.remove) extensions.remove(record);
                         reply(ExtensionApiAnswer::resolve(JsonValue()));
                     });
        if (!asked) reply(ExtensionApiAnswer::reject("No browser window is available to ask the user."));
    }

    // Removes the caller, with no need of a permission or a user gesture. The user is asked only
    // if the extension wants that.
    void uninstallSelf(const ExtensionApiRequest& request, const JsonValue& options, ExtensionApiReply reply) {
        const std::string& api = request.call.api;
        if (!options.isNull() && !options.isObject())
            return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
        const JsonValue* confirmation = options.find("showConfirmDialog");
        const JsonValue* message = options.find("dialogMessage");
        if ((confirmation && !confirmation->isBool() && !confirmation->isNull()) ||
            (message && !message->isString() && !message->isNull()))
            return reply(ExtensionApiAnswer::reject("Wrong arguments for " + api + "."));
        InstalledExtension record = request.record;
        // Shared by the direct path and the one after a yes. It owns copies, since the second may
        // run when the request is gone.
        auto remove = [extensions = extensions_, record, reply] {
            // The promise settles before the extension's pages go with it.
            reply(ExtensionApiAnswer::resolve(JsonValue()));
            if (extensions.remove) extensions.remove(record);
        };
        // Only showConfirmDialog true leads to a question; missing, null or false removes at once,
        // and dialogMessage then goes unused.
        if (!confirmation || !confirmation->isBool() || !confirmation->asBool()) return remove();
        const Profile* stored = profile_.read();
        std::string detail = "This removes the extension and its saved data from " +
                             (stored ? stored->name : std::string("this profile")) + ".";
        // The extension's own words follow the fixed text and can't replace it: "Bye" appears
        // after a blank line.
        if (message && message->isString() && !message->asString().empty()) detail += "\n\n" + message->asString();
        InstallConfirmation question{"remove " + record.name + "?", detail, {"remove extension", "cancel"}, true};
        auto asked = extensions_.confirm && extensions_.confirm(question, [remove, reply](bool accepted) {
                         if (!accepted)
                             return reply(ExtensionApiAnswer::reject("The user cancelled the removal."));
                         remove();
                     });
        // With nobody to ask, the extension stays installed.
        if (!asked) reply(ExtensionApiAnswer::reject("No browser window is available to ask the user."));
    }

    ExtensionProfileAccess profile_;
    // Its functions may be unset, so each is tested before it is called.
    ManagedExtensions extensions_;
};

}  // namespace

std::unique_ptr<ExtensionApiNamespace> makeManagementApi(ExtensionProfileAccess profile,
                                                         ManagedExtensions extensions) {
    return std::make_unique<ManagementApi>(std::move(profile), std::move(extensions));
}

// Describes an extension from its record, filled out by the manifest in its folder. An empty path
// or an unreadable folder still gives a full answer, with the manifest's texts empty and no icons.
JsonValue managementInfo(const InstalledExtension& record, const std::filesystem::path& folder) {
    const JsonValue manifest = folder.empty() ? JsonValue::object() : manifestIn(folder);
    const std::string id = managedID(record);
    const std::string base = "webkit-extension://" + id + "/";
    // A member that isn't found reads as empty, so the code below treats missing and empty alike.
    auto text = [&](const char* key) {
        const std::string* value = stringMember(manifest, key);
        return value ? *value : std::string();
    };
    std::string name = record.name.empty() ? text("name") : record.name;
    std::string shortName = text("short_name");
    std::string version = text("version");
    // The manifest comes first here, the reverse of the name: manifest "2.0" with record "1.9"
    // gives "2.0". The record's version is used only when the manifest gives none.
    if (version.empty()) version = record.version.value_or("");
    // The optionsUrl starts empty and is filled in below if there is a page. The short name falls
    // back to the full name.
    auto info = JsonValue::object({
        {"id", id},
        {"name", name},
        {"shortName", shortName.empty() ? name : shortName},
        {"description", text("description")},
        {"version", version},
        {"mayDisable", true},
        {"enabled", record.enabled},
        {"isApp", false},
        {"type", record.isTheme.value_or(false) ? "theme" : "extension"},
        {"offlineEnabled", false},
        {"optionsUrl", ""},
        // A store's or a package's extension came whole; a folder's is loaded as it is.
        {"installType", record.storeID ? "normal" : "development"},
    });
    // The versionName, disabledReason, homepageUrl and icons members are left out when there is
    // nothing to tell, whereas description and optionsUrl stay as empty strings.
    if (auto versionName = text("version_name"); !versionName.empty()) info["versionName"] = versionName;
    if (!record.enabled) info["disabledReason"] = "unknown";
    if (auto homepage = text("homepage_url"); !homepage.empty()) info["homepageUrl"] = homepage;
    // The page in options_ui wins over options_page: with "new.html" and "old.html" the first is
    // taken.
    std::optional<std::string> options;
    if (const auto* ui = manifest.find("options_ui"); ui && ui->isObject())
        if (const std::string* page = stringMember(*ui, "page")) options = *page;
    if (!options)
        if (const std::string* page = stringMember(manifest, "options_page")) options = *page;
    if (options)
        if (auto safe = safeRelativePath(*options)) info["optionsUrl"] = base + *safe;
    // Permissions and hosts come from the record, not the manifest, so they show what the profile
    // keeps for this extension.
    auto permissions = JsonValue::array();
    for (const auto& permission : record.permissions) permissions.push_back(permission);
    auto hosts = JsonValue::array();
    for (const auto& host : record.hosts) hosts.push_back(host);
    info["permissions"] = std::move(permissions);
    info["hostPermissions"] = std::move(hosts);
    if (const auto* icons = manifest.find("icons"); icons && icons->isObject()) {
        // The size stands first in each pair so that sorting goes by size, then by address.
        std::vector<std::pair<std::int64_t, std::string>> sized;
        for (const auto& [size, path] : icons->asObject()) {
            std::int64_t pixels = 0;
            try {
                // Manifest sizes are text keys. Leading digits are enough, so "48px" reads as 48,
                // while "large" or a number too big for the type throws.
                pixels = std::stoll(size);
            } catch (const std::exception&) {
                // One unreadable size drops that icon and keeps the others.
                continue;
            }
            auto safe = path.isString() ? safeRelativePath(path.asString()) : std::nullopt;
            // Sizes such as "0" and "-16" parse but are dropped here, as are icons without a
            // usable path.
            if (pixels > 0 && safe) sized.emplace_back(pixels, base + *safe);
        }
        // Orders by number, not text: 16, 48, 128, where text order would put "128" first.
        std::sort(sized.begin(), sized.end());
        if (!sized.empty()) {
            auto list = JsonValue::array();
            for (const auto& [pixels, url] : sized)
                list.push_back(JsonValue::object({{"size", pixels}, {"url", url}}));
            info["icons"] = std::move(list);
        }
    }
    return info;
}

// Announces a change to the extensions that hold "management", except the one it concerns. The
// argument is built once and the callback refers to it, so events must call back before it
// returns.
void tellManagementChange(const ExtensionApiEvents& events, ExtensionChange change,
                          const InstalledExtension& record, const std::filesystem::path& folder) {
    // Indexed by the value of ExtensionChange, so the names must stay in the order of its values,
    // and a new value needs its name at the same position.
    static const char* const names[] = {"management.onInstalled", "management.onUninstalled",
                                        "management.onEnabled", "management.onDisabled"};
    // A removal is told by id alone, so the folder isn't read and may already be gone.
    const JsonValue argument = change == ExtensionChange::uninstalled ? JsonValue(managedID(record))
                                                                      : managementInfo(record, folder);
    events(names[static_cast<int>(change)], [&](const InstalledExtension& hearer) -> std::optional<JsonValue> {
        if (hearer.id == record.id || !holdsApiPermission(hearer, "management")) return std::nullopt;
        // The event's argument list, with a single entry.
        return JsonValue::array({argument});
    });
}

}  // namespace mirl
