/*
 * Installs, loads, switches on and off, and removes the extensions of one profile. An installation
 * passes through installFolder, installRead and installCopies, which stores the files, and then
 * load; store and CRX installs first unpack the package into a staging folder. load prepares the
 * runtime copy on disk, hands it to the runtime and adds an entry to contexts, which action calls
 * and command keys are read from. Loads finish in callbacks, so loadRevisions, disposed_ and the
 * lifetime handle decide whether a late answer still counts. attach must supply the services
 * before extensions are restored or installed.
 */
#include "core/extensions/ExtensionManager.h"

#include <algorithm>

#include "core/base/AtomicFile.h"
#include "core/base/ExceptionText.h"
#include "core/base/Text.h"
#include "core/base/UserDefaults.h"
#include "core/extensions/ExtensionCalls.h"
#include "core/extensions/ExtensionFolderCheck.h"
#include "core/extensions/ExtensionManifest.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/extensions/ExtensionStatus.h"
#include "core/extensions/ExtensionThemes.h"
#include "core/extensions/InstallConfirmation.h"
#include "core/extensions/PackageError.h"
#include "core/extensions/PackageRewriting.h"
#include "core/model/Profile.h"

namespace mirl {

namespace fs = std::filesystem;

namespace {

// Rethrows the stored exception, since its type can only be examined by catching it. A null
// pointer and any other exception type both give false. Callers use this to end a cancelled
// operation quietly instead of showing an error.
bool isCancellation(const std::exception_ptr& failure) {
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return true;
    } catch (...) {
    }
    return false;
}

// Only an object under "theme" counts, so a manifest with "theme": "dark" is treated as an
// ordinary extension.
std::optional<JsonValue> manifestTheme(const fs::path& folder) {
    try {
        auto manifest = parseJson(readFile(folder / "manifest.json"));
        if (const auto* theme = manifest.find("theme"); theme && theme->isObject()) return *theme;
    } catch (const std::exception&) {
        // No readable manifest: not a theme.
    }
    return std::nullopt;
}

// The manifest the extension runs with; empty when it can't be read.
JsonValue manifestOf(const fs::path& folder) {
    try {
        return parseJson(readFile(folder / "manifest.json"));
    } catch (const std::exception&) {
        return JsonValue::object();
    }
}

}  // namespace

// Ends the lifetime so that callbacks still held elsewhere find no manager through their weak
// handles. Contexts are not unloaded here; dispose does that.
ExtensionManager::~ExtensionManager() { lifetime_.end(); }

// The services are stored before anything is connected, because the connections below test which
// of them are present.
void ExtensionManager::attach(ExtensionManagerServices services) {
    services_ = std::move(services);
    // The contexts go with the manager, and the connection with them.
    contexts.changed().connect([this] {
        if (services_.commandsChanged) services_.commandsChanged();
    });
    if (services_.relayEvent)
        // The controller goes with the manager, and the connection with it.
        controller_.events.connect([this](const WebExtensionController::Event& event) {
            if (!disposed_) services_.relayEvent(event);
        });
    // The runtime keeps this function, so it holds a weak handle instead of this. A call that
    // arrives after the manager is gone gets the same error as a call for an extension that isn't
    // loaded.
    if (services_.runtime)
        services_.runtime->setActionCalls([weak = lifetime_.weak()](const Uuid& recordID,
                                                                    const std::string& api,
                                                                    const JsonValue& details) {
            auto* self = Lifetime<ExtensionManager>::get(weak);
            if (!self) throw ExtensionCallError("The extension is not loaded.");
            return self->answerActionCall(recordID, api, details);
        });
}

// Answers a call an extension makes about its toolbar action or its commands. It throws
// ExtensionCallError when the extension has no entry in contexts, which is also the case while its
// load is still pending.
JsonValue ExtensionManager::answerActionCall(const Uuid& recordID, const std::string& api,
                                             const JsonValue& details) {
    auto found = contexts->find(recordID);
    if (disposed_ || found == contexts->end()) throw ExtensionCallError("The extension is not loaded.");
    if (api == "commands.getAll") return describeExtensionCommands(found->second.commands);
    // The call is applied to a copy, so if applyActionCall throws, the stored action keeps its
    // previous state.
    auto action = found->second.action;
    JsonValue result = applyActionCall(action, api, details, found->second.baseURL);
    // Writes back only when the call changed something. A call that merely reads the action
    // therefore doesn't touch contexts, whose change signal leads to commandsChanged.
    if (action != found->second.action)
        contexts.modify([&](auto& all) { all[recordID].action = std::move(action); });
    return result;
}

// Reads the commands from the localized manifest and then settles their keys. The result depends
// on which extensions are already in contexts: if one loaded earlier holds an accelerator, a later
// one asking for the same accelerator is told it is taken. Load order therefore matters.
std::vector<ExtensionCommand> ExtensionManager::commandsOf(const fs::path& folder) const {
    std::vector<ExtensionCommand> commands;
    try {
        commands =
            extensionCommands(readExtensionManifest(folder, preferredExtensionLocales()).localizedManifest);
    } catch (const std::exception&) {
        // No readable manifest: no commands.
    }
    // A key is free when neither the application nor an extension loaded before holds it.
    assignCommandKeys(commands, [&](const std::string& accelerator) {
        // The application's own keys are asked about first; the loop over other extensions then
        // ignores commands whose shortcut is empty.
        if (services_.keyTaken && services_.keyTaken(accelerator)) return true;
        for (const auto& [id, context] : contexts.get())
            for (const auto& other : context.commands)
                if (!other.shortcut.empty() && other.accelerator == accelerator) return true;
        return false;
    });
    return commands;
}

// Closes the popup only if it belongs to this record, so disabling one extension leaves another's
// popup open.
void ExtensionManager::closePopup(const Uuid& recordID) {
    if (popup.get() && popup.get()->recordID == recordID) popup = std::nullopt;
}

// The store ID when there is one, otherwise the record's own UUID. The same key goes into the
// rewritten URLs, the page configuration, the base URL and the runtime's load, so these have to
// keep using this one method to agree.
std::string ExtensionManager::extensionKey(const InstalledExtension& record) {
    return record.storeID ? *record.storeID : record.id.toString();
}

// Starts the extensions of the profile one after another. done is also called when there is
// nothing to start, so a caller waiting for it isn't left hanging.
void ExtensionManager::restoreExtensions(std::function<void()> done) {
    if (disposed_ || !services_.profile || !services_.runtime) {
        if (done) done();
        return;
    }
    auto profile = services_.profile();
    if (!profile) {
        if (done) done();
        return;
    }
    restoreNext(profile->extensions, 0, std::move(done));
}

// Loads at most one record per call and continues from that load's callback with next + 1, so
// loads never overlap. With A enabled, B disabled and C loadFailedDisabled, A loads first, its
// callback enters with next = 1, B is skipped and C loads, and the call with next = 3 leaves the
// loop and runs done.
void ExtensionManager::restoreNext(std::vector<InstalledExtension> records, std::size_t next,
                                   std::function<void()> done) {
    // A record turned off by a failed load gets another try, while one the user disabled stays
    // off.
    auto isCandidate = [](const InstalledExtension& record) {
        return record.enabled || record.status == ExtensionStatus::loadFailedDisabled;
    };
    for (; next < records.size(); ++next) {
        if (disposed_) break;
        // The profile is read again for each record, because earlier loads take time and the list
        // passed in is a snapshot. A record removed or disabled meanwhile is skipped by the test
        // below.
        auto profile = services_.profile();
        if (!profile) break;
        auto current =
            std::find_if(profile->extensions.begin(), profile->extensions.end(),
                         [&](const InstalledExtension& record) { return record.id == records[next].id; });
        if (!isCandidate(records[next]) || current == profile->extensions.end() || !isCandidate(*current))
            continue;
        // A separate copy is needed because the whole list moves into the callback on the next
        // line, while load still needs this record.
        auto record = records[next];
        load(record, lifetime_.guard([records = std::move(records), next, done = std::move(done), record](
                                         ExtensionManager& self, std::exception_ptr failure) mutable {
            if (!failure) {
                self.services_.updateProfile([&](Profile& profile) {
                    for (auto& stored : profile.extensions) {
                        if (stored.id != record.id) continue;
                        // A record that was loadFailedDisabled comes back on here. The flag is set
                        // before loadedStatus is given the record.
                        stored.enabled = true;
                        stored.status = loadedStatus(stored);
                    }
                });
                if (self.services_.showError)
                    self.services_.showError(std::nullopt, record.name + " could not load: ");
            } else if (!isCancellation(failure)) {
                // The record stays enabled with a retry status, so it passes isCandidate at the
                // next restore. A cancelled load skips this branch and leaves the record as it
                // was.
                std::string text = exceptionText(failure);
                self.services_.updateProfile([&](Profile& profile) {
                    for (auto& stored : profile.extensions) {
                        if (stored.id != record.id) continue;
                        stored.enabled = true;
                        stored.status = ExtensionStatus::loadFailedRetryOnRestart;
                        auto& diagnostics = stored.diagnostics.emplace(
                            stored.diagnostics.value_or(std::vector<std::string>{}));
                        // The same failure may come back at every restart, so its text is added
                        // only if the list doesn't hold it yet.
                        if (std::find(diagnostics.begin(), diagnostics.end(), text) == diagnostics.end())
                            diagnostics.push_back(text);
                    }
                });
                if (self.services_.showError)
                    self.services_.showError(record.name + " could not load: " + text, "");
            }
            self.restoreNext(std::move(records), next + 1, std::move(done));
        }));
        return;
    }
    if (done) done();
}

// Brings the files on disk into the state the runtime loads: it rebuilds a missing runtime copy
// from the original, applies outstanding adapters, refreshes the bridge script and rewrites URLs.
// Exceptions leave through load, which reports them as the load's failure.
void ExtensionManager::prepareRuntimeFolder(const InstalledExtension& record) {
    // On the main thread only at install and at the extension's load, which goes on with the files.
    auto folder = services_.storage.recordFolder(profileID, record.id);
    auto runtime = folder / "runtime";
    auto original = folder / "original";
    std::error_code error;
    // Rebuilds only when the runtime copy has no manifest and the original has one. A record with
    // neither keeps using its own folder as the base.
    if (!fs::exists(runtime / "manifest.json", error) && fs::exists(original / "manifest.json", error)) {
        validateExtensionFolder(original);
        // The copy is made and rewritten under a fresh name and renamed to "runtime" only once
        // complete, so a failure halfway doesn't leave a partial runtime folder that the manifest
        // test above would accept next time.
        auto repair = folder / ("repair-" + Uuid::make().toString());
        try {
            copyExtensionFolder(original, repair);
            auto notes = rewritePackageForWebKit(repair, record.storeID);
            rewriteExtensionURLs(repair, extensionKey(record));
            // The old folder has to go first, because a directory can't be renamed onto one that
            // isn't empty. An error here is not thrown; the rename that follows throws if it can't
            // take the place.
            fs::remove_all(runtime, error);
            fs::rename(repair, runtime);
            services_.updateProfile(
                [&](Profile& profile) { ExtensionRecordEdit::addNewLines(profile, record.id, notes); });
        } catch (...) {
            // Removes the unfinished copy without throwing, so that the original exception is the
            // one passed on.
            fs::remove_all(repair, error);
            throw;
        }
    }
    // An adapter the runtime copy hasn't had yet (its marker missing, as after an update that
    // brought a new one) patches it from the original files; its failure fails the load.
    if (record.storeID && fs::exists(original / "manifest.json", error) &&
        fs::exists(runtime / "manifest.json", error))
        for (const auto& adapter : compatibilityAdapters()) {
            // An adapter belongs to one store ID, and its marker file in the runtime copy shows
            // that it has been applied. Without that test a patch would be applied again at each
            // load.
            if (adapter.storeID != *record.storeID || fs::exists(runtime / adapter.marker, error)) continue;
            std::vector<std::string> note{adapter.apply(runtime, original)};
            services_.updateProfile(
                [&](Profile& profile) { ExtensionRecordEdit::addNewLines(profile, record.id, note); });
        }
    auto base = fs::exists(runtime, error) ? runtime : folder;
    auto bridge = base / bridgeFileName;
    // symlink_status looks at the entry itself and doesn't follow a link. A folder without a
    // bridge file is left without one.
    if (fs::exists(fs::symlink_status(bridge, error))) {
        std::string text;
        if (std::find(record.permissions.begin(), record.permissions.end(), "userScripts") !=
            record.permissions.end()) {
            // The profile tells a restored extension from a new one, because an installation adds
            // its record only after the load. A first installation with the userScripts permission
            // thus writes "globalThis.__mirlExtensionRestored = false;" ahead of the bridge, and a
            // later load writes true.
            auto profile = services_.profile();
            bool restored = profile && std::any_of(profile->extensions.begin(), profile->extensions.end(),
                                                   [&](const InstalledExtension& stored) {
                                                       return stored.id == record.id;
                                                   });
            text =
                std::string("globalThis.__mirlExtensionRestored = ") + (restored ? "true" : "false") + ";\n";
        }
        text += bridgeScript();
        // Compares first, so the file is rewritten only when the script or the restored flag has
        // changed.
        if (readFile(bridge) != text) writeFileAtomically(bridge, text);
    }
    // Runs at each load, on whichever folder was chosen as the base, and not just after a rebuild.
    rewriteExtensionURLs(base, extensionKey(record));
}

// Reports its outcome through done: null for success, CancellationError when the result is no
// longer wanted, or the actual failure. Exceptions thrown before the runtime takes over are also
// turned into a call of done. If the manager is destroyed while the runtime is loading, done isn't
// called.
void ExtensionManager::load(const InstalledExtension& record, std::function<void(std::exception_ptr)> done) {
    try {
        if (disposed_ || !services_.runtime) throw CancellationError();
        if (record.isTheme.value_or(false)) return done(nullptr);
        auto folder = services_.storage.recordFolder(profileID, record.id);
        // The record may not be marked as a theme although its manifest declares one. In that case
        // the record is corrected and the load ends successfully without a context, since themes
        // don't run.
        if (auto theme = manifestTheme(folder / "original")) {
            auto colors = colorThemeFromManifest(*theme);
            services_.updateProfile(
                [&](Profile& profile) { ExtensionRecordEdit::markAsTheme(profile, record.id, colors); });
            return done(nullptr);
        }
        // An extension that is already loaded counts as success, so enabling it twice does no harm
        // to its existing context.
        if (contexts->count(record.id)) return done(nullptr);
        // Remembers the revision in force when the load starts. It stays empty for an extension
        // that setEnabled and remove haven't touched, as is usual when restoring, and empty
        // compared with empty still matches in the callback.
        std::optional<Uuid> revision;
        if (auto found = loadRevisions.find(record.id); found != loadRevisions.end())
            revision = found->second;
        prepareRuntimeFolder(record);
        std::error_code error;
        // Chosen after prepareRuntimeFolder, which may just have created the runtime folder.
        auto base = fs::exists(folder / "runtime", error) ? folder / "runtime" : folder;
        std::string key = extensionKey(record);
        services_.runtime->load(
            record, base, key,
            [weak = lifetime_.weak(), record, revision, key, base, done](std::exception_ptr failure) {
                auto* self = Lifetime<ExtensionManager>::get(weak);
                if (!self) return;
                std::optional<Uuid> now;
                if (auto found = self->loadRevisions.find(record.id); found != self->loadRevisions.end())
                    now = found->second;
                // A different revision means the user has switched or removed the extension since.
                // If enabling stored revision A and disabling replaced it with B before the
                // runtime answered, B differs from A, so the extension that just loaded is
                // unloaded again and the caller gets a cancellation.
                if (self->disposed_ || now != revision) {
                    if (!failure && !self->disposed_) self->services_.runtime->unload(record.id);
                    return done(std::make_exception_ptr(CancellationError()));
                }
                if (failure) return done(failure);
                if (!self->contexts->count(record.id)) {
                    // Works on a copy and sets it once the new entry is complete, so observers of
                    // contexts don't see a half-filled one. commandsOf runs before the entry is
                    // added, which keeps the extension's own commands from counting as taken keys.
                    auto contexts = self->contexts.get();
                    // Its pages in tabs share its background's web process, where they reach it.
                    auto configuration = std::make_shared<WebPageConfiguration>();
                    configuration->extensionKey = key;
                    WebExtensionContext context{"webkit-extension://" + asciiLowercased(key) + "/",
                                                configuration,
                                                base,
                                                extensionActionFromManifest(manifestOf(base), record.name),
                                                self->commandsOf(base)};
                    contexts[record.id] = std::move(context);
                    self->contexts.set(std::move(contexts));
                }
                done(nullptr);
            });
    } catch (...) {
        done(std::current_exception());
    }
}

// Checks the folder and builds the record to be installed. An extension's folder is also read by
// the runtime, whose answer arrives later, while a theme goes straight on. done receives null both
// after an installation and when the user declines.
void ExtensionManager::installFolder(const fs::path& chosen, std::optional<std::string> package,
                                     std::optional<std::string> storeID, bool confirm,
                                     std::function<void(std::exception_ptr)> done) {
    try {
        auto profile =
            disposed_ || !services_.profile || !services_.runtime ? std::nullopt : services_.profile();
        if (!profile || profile->privateMode)
            throw PackageError("Extensions cannot be installed in a private profile.");
        // The folder itself, where the chosen one is a link to it.
        const fs::path folder = validateExtensionFolder(chosen);
        auto manifest = readExtensionManifest(folder, preferredExtensionLocales());
        InstalledExtension record;
        // A theme takes its colors from the manifest and needs no reading by the runtime.
        if (const auto* theme = manifest.manifest.find("theme"); theme && theme->isObject()) {
            auto colors = colorThemeFromManifest(*theme);
            record = newInstalledRecord(manifest, storeID, true);
            record.colorTheme = colors;
            record.isTheme = true;
            return installRead(folder, std::move(package), std::move(storeID), confirm, std::move(record),
                               std::move(done));
        }
        // This method has returned by the time the answer arrives, so the callback holds its own
        // copies of the arguments and the manifest.
        services_.runtime->read(
            folder, lifetime_.guard([folder, package, storeID, confirm, manifest, done](
                                        ExtensionManager& self, std::optional<ExtensionReading> reading,
                                        std::exception_ptr failure) mutable {
                try {
                    if (failure) std::rethrow_exception(failure);
                    if (self.disposed_) throw CancellationError();
                    // Combines both readings: a name from the runtime wins unless it is empty, its
                    // permissions are added to those of the manifest, and its match patterns and
                    // errors replace the manifest's.
                    ExtensionManifest merged = manifest;
                    if (reading->displayName && !reading->displayName->empty())
                        merged.displayName = reading->displayName;
                    for (const auto& permission : reading->requestedPermissions)
                        merged.requestedPermissions.push_back(permission);
                    merged.requestedPermissionMatchPatterns = reading->requestedPermissionMatchPatterns;
                    merged.errors = reading->errors;
                    auto record = newInstalledRecord(merged, storeID, false);
                    self.installRead(folder, std::move(package), std::move(storeID), confirm,
                                     std::move(record), done);
                } catch (...) {
                    done(std::current_exception());
                }
            }));
    } catch (...) {
        done(std::current_exception());
    }
}

// Asks the user if required and then copies the files. The question gets the name, permissions and
// hosts from the finished record, which is why the record has to be complete before this step.
void ExtensionManager::installRead(const fs::path& folder, std::optional<std::string> package,
                                   std::optional<std::string> storeID, bool confirm,
                                   InstalledExtension record, std::function<void(std::exception_ptr)> done) {
    auto afterConfirmation = [folder, package, storeID, record, done](ExtensionManager& self,
                                                                      bool accepted) mutable {
        try {
            // Declining is not a failure: done gets null and no error is shown.
            if (!accepted) return done(nullptr);
            auto profile = self.disposed_ ? std::nullopt : self.services_.profile();
            if (!profile) throw CancellationError();
            // Checked after the answer, because the profile can change while the question is open.
            // An extension without a store ID isn't compared, so the same folder can be installed
            // more than once.
            if (storeID && std::any_of(profile->extensions.begin(), profile->extensions.end(),
                                       [&](const InstalledExtension& installed) {
                                           return installed.storeID == storeID;
                                       }))
                throw PackageError("This extension is already installed in this profile.");
            self.installCopies(folder, std::move(package), std::move(record), done);
        } catch (...) {
            done(std::current_exception());
        }
    };
    if (!confirm) return afterConfirmation(*this, true);
    auto profile = services_.profile();
    auto question = installConfirmation(record.name, profile ? profile->name : "", record.permissions,
                                        record.hosts, record.isTheme.value_or(false));
    // confirm returns whether the question could be put at all. If it returns false, or there is
    // no such service, the installation ends with an error instead of going on without consent.
    bool asked =
        services_.confirm && services_.confirm(question, lifetime_.guard(std::move(afterConfirmation)));
    if (!asked)
        done(std::make_exception_ptr(PackageError("No browser window is available for installation.")));
}

// Stores the files under the new record's ID, rewrites the runtime copy and loads it. The record
// enters the profile only afterwards, with the outcome already in its status.
void ExtensionManager::installCopies(const fs::path& folder, std::optional<std::string> package,
                                     InstalledExtension record,
                                     std::function<void(std::exception_ptr)> done) {
    try {
        auto recordFolder = services_.storage.recordFolder(profileID, record.id);
        storeExtensionCopies(recordFolder, folder, package);
        // The list must already exist in the record, as the optional is dereferenced without a
        // test. The reference writes straight into the record that the callbacks below copy.
        auto& diagnostics = *record.diagnostics;
        if (record.isTheme.value_or(false)) {
            diagnostics = {themeDiagnostic};
        } else {
            // A package the rewriting can't handle is still listed, turned off, with the reason.
            std::optional<std::string> rewriteFailure;
            try {
                auto notes = rewritePackageForWebKit(recordFolder / "runtime", record.storeID);
                diagnostics.insert(diagnostics.end(), notes.begin(), notes.end());
            } catch (const std::exception& error) {
                rewriteFailure = error.what();
            }
            if (rewriteFailure) {
                diagnostics.push_back(*rewriteFailure);
                record.status = ExtensionStatus::incompatibleDisabled;
                if (disposed_) throw CancellationError();
                // The rewriting failed, so load is skipped and the record is added as disabled.
                // done still gets null, because the installation itself is complete and the reason
                // is in the diagnostics.
                services_.updateProfile(
                    [&](Profile& profile) { ExtensionRecordEdit::addInstalledRecord(profile, record); });
                tellChange(ExtensionChange::installed, record.id);
                return done(nullptr);
            }
        }
        if (record.storeID == shazamStoreID) removeHarmlessShazamNotes(diagnostics);
        // The callback takes its copy of the record here, so changes to the diagnostics must come
        // before this line.
        load(record,
             lifetime_.guard([record, done](ExtensionManager& self, std::exception_ptr failure) mutable {
                 self.finishInstallation(std::move(record), failure, done);
             }));
    } catch (...) {
        done(std::current_exception());
    }
}

void ExtensionManager::recordRuntimeReport(const Uuid& recordID, const std::string& kind,
                                           const std::string& text) {
    if (disposed_ || !services_.updateProfile) return;
    services_.updateProfile(
        [&](Profile& profile) { ExtensionRecordEdit::addRuntimeReport(profile, recordID, kind, text); });
}

// Adds the record whether or not the load worked. A failed load gives it the incompatibleDisabled
// status and a diagnostic line, and done still reports success; only a disposed manager ends in a
// cancellation.
void ExtensionManager::finishInstallation(InstalledExtension record, std::exception_ptr loadFailure,
                                          std::function<void(std::exception_ptr)> done) {
    if (!loadFailure) {
        record.enabled = true;
        record.status = loadedStatus(record);
    } else {
        record.diagnostics->push_back(exceptionText(loadFailure));
        record.status = ExtensionStatus::incompatibleDisabled;
    }
    if (disposed_) return done(std::make_exception_ptr(CancellationError()));
    services_.updateProfile(
        [&](Profile& profile) { ExtensionRecordEdit::addInstalledRecord(profile, record); });
    tellChange(ExtensionChange::installed, record.id);
    done(nullptr);
}

// Returns null on success, including when nothing was loaded. If the runtime refuses, the entry
// stays in contexts, so the list goes on matching what the runtime still holds.
std::exception_ptr ExtensionManager::unloadContext(const Uuid& recordID) {
    if (!contexts->count(recordID)) return nullptr;
    if (auto failure = services_.runtime->unload(recordID)) return failure;
    auto remaining = contexts.get();
    remaining.erase(recordID);
    contexts.set(std::move(remaining));
    return nullptr;
}

// Turns the record off, keeps the reason with it and shows it. setEnabled uses this both for a
// load that failed and for an unload that failed.
void ExtensionManager::markLoadFailed(const Uuid& recordID, const std::string& text) {
    services_.updateProfile([&](Profile& profile) {
        ExtensionRecordEdit::setEnabled(profile, recordID, false, ExtensionStatus::loadFailedDisabled);
        ExtensionRecordEdit::addLine(profile, recordID, text);
    });
    if (services_.showError) services_.showError(text, "");
}

bool ExtensionManager::hasOptionsPage(const Uuid& recordID) const {
    return services_.runtime && services_.runtime->hasOptionsPage(recordID);
}

// The runtime returns a text only when it refuses to open the page, and that text is shown to the
// user.
void ExtensionManager::openOptionsPage(const Uuid& recordID) {
    if (!services_.runtime) return;
    auto refusal = services_.runtime->openOptionsPage(recordID);
    if (refusal && services_.showError) services_.showError(*refusal, "");
}

// Switches an extension on or off and stores the result in the profile. Each call makes a new
// revision, which outdates any load still pending for the same record.
void ExtensionManager::setEnabled(const InstalledExtension& record, bool enabled, std::function<void()> done) {
    auto finish = [done] {
        if (done) done();
    };
    if (!enabled) closePopup(record.id);
    if (disposed_ || !services_.profile || !services_.profile()) return finish();
    Uuid revision = Uuid::make();
    loadRevisions[record.id] = revision;
    // Tells whether this call is still the latest for the record. It captures this, so the load
    // callback has to check its weak handle before calling it.
    auto current = [this, id = record.id, revision] {
        auto found = loadRevisions.find(id);
        return found != loadRevisions.end() && found->second == revision;
    };
    if (enabled) {
        load(record, [weak = lifetime_.weak(), record, current, finish](std::exception_ptr failure) {
            auto* self = Lifetime<ExtensionManager>::get(weak);
            if (!self || !current()) return finish();
            if (failure) {
                if (!isCancellation(failure)) self->markLoadFailed(record.id, exceptionText(failure));
                return finish();
            }
            self->services_.updateProfile([&](Profile& profile) {
                for (const auto& stored : profile.extensions) {
                    if (stored.id != record.id) continue;
                    // loadedStatus gets a copy already marked as enabled, because the stored
                    // record is changed only afterwards, by ExtensionRecordEdit.
                    auto edited = stored;
                    edited.enabled = true;
                    ExtensionRecordEdit::setEnabled(profile, record.id, true, loadedStatus(edited));
                    break;
                }
            });
            self->tellChange(ExtensionChange::enabled, record.id);
            finish();
        });
        return;
    }
    // The context is unloaded before the profile is edited, so the record isn't shown as disabled
    // while the extension still runs.
    if (auto failure = unloadContext(record.id)) {
        if (current()) markLoadFailed(record.id, exceptionText(failure));
        return finish();
    }
    services_.updateProfile([&](Profile& profile) {
        ExtensionRecordEdit::setEnabled(profile, record.id, false, ExtensionStatus::disabled);
    });
    tellChange(ExtensionChange::disabled, record.id);
    finish();
}

// Looks the record up in the profile so that listeners get its stored state. It has to follow the
// profile update, and it says nothing if the record isn't there.
void ExtensionManager::tellChange(ExtensionChange change, const Uuid& recordID) {
    if (!services_.extensionChanged || !services_.profile) return;
    auto profile = services_.profile();
    if (!profile) return;
    for (const auto& stored : profile->extensions)
        if (stored.id == recordID) return services_.extensionChanged(change, stored);
}

// Makes the same choice as load, so callers get the folder the extension runs from.
fs::path ExtensionManager::extensionFolder(const Uuid& recordID) const {
    auto folder = services_.storage.recordFolder(profileID, recordID);
    std::error_code error;
    return fs::exists(folder / "runtime", error) ? folder / "runtime" : folder;
}

// Unloads the extension, moves its folder to the trash and only then drops the record. If either
// of the first two steps fails, the error is shown and the record stays in the profile.
void ExtensionManager::remove(const InstalledExtension& record) {
    if (disposed_ || !services_.profile || !services_.profile() || !services_.trash) return;
    closePopup(record.id);
    // A fresh revision cancels a load still under way, which would otherwise add a context for a
    // removed extension.
    loadRevisions[record.id] = Uuid::make();
    std::string failureText;
    if (auto failure = unloadContext(record.id)) {
        failureText = exceptionText(failure);
    } else {
        try {
            services_.trash->trash(services_.storage.recordFolder(profileID, record.id));
        } catch (const std::exception& error) {
            failureText = error.what();
        }
    }
    if (!failureText.empty()) {
        if (services_.showError) services_.showError(failureText, "");
        return;
    }
    services_.updateProfile([&](Profile& profile) { ExtensionRecordEdit::remove(profile, record.id); });
    // Calls the service directly with the record passed in, since tellChange would no longer find
    // it in the profile.
    if (services_.extensionChanged) services_.extensionChanged(ExtensionChange::uninstalled, record);
}

// A private profile isn't ruled out here; the installing methods check for it themselves.
bool ExtensionManager::canInstall() const { return !disposed_ && services_.runtime && services_.profile; }

// Installs a folder or a CRX file the user picked. For a private profile it just calls done,
// without an error.
void ExtensionManager::installChosen(const fs::path& chosen, std::function<void()> done) {
    auto profile = disposed_ || !services_.profile ? std::nullopt : services_.profile();
    if (!profile || profile->privateMode) {
        if (done) done();
        return;
    }
    installing.set(true);
    // Clears the installing flag that installFromStore tests, so each path from here on has to end
    // in this callback.
    auto finish = lifetime_.guard([done](ExtensionManager& self, std::exception_ptr failure) {
        self.installing.set(false);
        if (failure && !isCancellation(failure) && self.services_.showError)
            self.services_.showError("extension installation failed: " + exceptionText(failure), "");
        if (done) done();
    });
    // The extension is compared in lower case, so "Theme.CRX" is read as a package too. Any other
    // path is treated as a folder.
    if (asciiLowercased(chosen.extension().string()) != ".crx")
        return installFolder(chosen, std::nullopt, std::nullopt, true, finish);
    try {
        auto package = CRXVerifier::readPackage(chosen);
        auto verified = CRXVerifier::verify(package, std::nullopt, false);
        installPackage(std::move(package), std::move(verified), true, finish);
    } catch (...) {
        finish(std::current_exception());
    }
}

// Unpacks a verified package into a staging folder of its own and installs from there. The package
// bytes travel along so that installCopies can store them.
void ExtensionManager::installPackage(std::string package, CRXVerifier::Verified verified, bool confirm,
                                      std::function<void(std::exception_ptr)> done) {
    fs::path staging;
    try {
        auto storage = services_.storage.profileFolder(profileID);
        fs::create_directories(storage);
        staging = storage / ("staging-" + Uuid::make().toString());
        CRXVerifier::extract(verified.zip, staging);
        // Releases the archive as soon as it is unpacked, because the installation may wait a long
        // time for the user's answer.
        verified.zip = {};
    } catch (...) {
        return done(std::current_exception());
    }
    auto id = verified.id;
    // The staging folder is removed only when the installation reports its end, since the files
    // are copied from it after the confirmation.
    installFolder(staging, std::move(package), id, confirm, [staging, done](std::exception_ptr failure) {
        std::error_code error;
        fs::remove_all(staging, error);
        done(failure);
    });
}

// Fetches the current browser version first, because the download URL is built with it, then
// downloads, verifies and installs the package. A call made while another installation runs ends
// at once.
void ExtensionManager::installFromStore(const std::string& text, std::function<void()> done) {
    auto finish = [done] {
        if (done) done();
    };
    if (installing.get() || disposed_ || !services_.fetch || !services_.profile) return finish();
    auto profile = services_.profile();
    std::vector<std::string> pageHosts{"chromewebstore.google.com", "chrome.google.com"};
    if (services_.defaults)
        pageHosts = services_.defaults->stringArray("mirl.extensions.storePageHosts").value_or(pageHosts);
    // Accepts text that yields a store ID, with the page hosts taken from the user defaults if
    // they are set there.
    auto id = CRXVerifier::storeID(text, pageHosts);
    if (!profile || profile->privateMode || !id) {
        if (services_.showError)
            services_.showError("enter a Chrome Web Store URL or a 32-character extension ID", "");
        return finish();
    }
    // An empty setting counts as unset and gives the fallback. The lambda captures this but is
    // called only before this method returns.
    auto host = [this](const char* key, const char* fallback) {
        auto value = services_.defaults ? services_.defaults->string(key) : std::nullopt;
        return value && !value->empty() ? *value : std::string(fallback);
    };
    installing.set(true);
    // Ends the operation in either case: after a successful installation it runs with a null
    // failure, which only clears the flag and calls done.
    auto fail = [finish](ExtensionManager& self, std::exception_ptr failure) {
        self.installing.set(false);
        if (failure && !isCancellation(failure) && self.services_.showError)
            self.services_.showError(exceptionText(failure), "");
        finish();
    };
    std::string versions = "https://" +
                           host("mirl.extensions.versionHistoryHost", "versionhistory.googleapis.com") +
                           "/v1/chrome/platforms/linux/channels/stable/versions?pageSize=1";
    std::string updateHost = host("mirl.extensions.updateServiceHost", "clients2.google.com");
    services_.fetch(
        versions, 1'000'000, 8, AssetPurpose::asset,
        lifetime_.guard([id = *id, updateHost, fail](ExtensionManager& self, AssetResult answer) {
            try {
                JsonValue document;
                try {
                    document = parseJson(answer.value());
                } catch (const JsonError&) {
                    throw std::runtime_error(
                        "The data couldn’t be read because it isn’t in the correct format.");
                }
                const auto& list = document["versions"];
                // The request asks for a single entry, so the first one is used. An empty list or
                // a missing version ends the installation, as no download URL can be built.
                const auto* version =
                    list.isArray() && list.size() > 0 ? stringMember(list[0], "version") : nullptr;
                if (!version) throw PackageError("Couldn't determine the current extension package version.");
                self.services_.fetch(
                    CRXVerifier::storeDownloadURL(id, *version, updateHost), CRXVerifier::maximumPackageSize,
                    90, AssetPurpose::package,
                    self.lifetime_.guard([id, fail](ExtensionManager& self, AssetResult download) {
                        try {
                            if (auto failure = download.error()) {
                                // Only the size error gets a clearer text here; other failures
                                // pass through to the outer catch with their own message.
                                try {
                                    std::rethrow_exception(failure);
                                } catch (const FileReadTooLargeError&) {
                                    throw PackageError("This extension package exceeds mirl's 256 MB limit.");
                                }
                            }
                            std::string package = download.value();
                            // Verification must come before the next call, which moves the package
                            // away. The requested ID is passed in, so the package is checked
                            // against what the user asked for.
                            auto verified = CRXVerifier::verify(
                                package, id, true, CRXVerifier::publisherKeyHash(self.services_.defaults));
                            self.installPackage(std::move(package), std::move(verified), true,
                                                self.lifetime_.guard([fail](ExtensionManager& self,
                                                                            std::exception_ptr failure) {
                                                    fail(self, failure);
                                                }));
                        } catch (...) {
                            fail(self, std::current_exception());
                        }
                    }));
            } catch (...) {
                fail(self, std::current_exception());
            }
        }));
}

// Shuts down once; further calls return at once. The flag is set first, so events raised during
// unloading are no longer relayed and pending loads end as cancelled.
void ExtensionManager::dispose() {
    if (disposed_) return;
    disposed_ = true;
    popup = std::nullopt;
    // Action calls are disconnected before the contexts are unloaded, so the runtime can't ask
    // about an extension that is going away.
    if (services_.runtime) services_.runtime->setActionCalls({});
    if (services_.runtime)
        for (const auto& [id, context] : contexts.get()) services_.runtime->unload(id);
    // Emptied after the loop, which reads the IDs to unload from it.
    contexts.set({});
}

}  // namespace mirl
