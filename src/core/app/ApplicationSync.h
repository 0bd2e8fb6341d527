#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "core/base/Lifetime.h"
#include "core/sync/ICloudSync.h"
#include "core/sync/SyncAccount.h"

namespace mirl {

class Desktop;

class BrowserApplication;

// Sync as the running program does it: the engine over the application's profiles,
// preferences and windows, with the server account and keys the user gave in the settings.
class ApplicationSync {
public:
    explicit ApplicationSync(BrowserApplication& application);
    ~ApplicationSync();

    ICloudSync& engine() { return *engine_; }
    SyncAccountStore& account() { return store_; }
    // Keeps the account and turns sync on; without stored keys it opens them with the
    // passphrase first. Every outcome shows in the engine's status.
    void turnOn(const WebDAVAccount& account, const std::string& passphrase,
                std::function<void()> done = nullptr);

private:
    void publish(const SyncApplyResult& applied);
    void untouchedProfiles(std::function<void(std::set<Uuid>)> done);
    SyncStagingContext stagingContext();

    BrowserApplication& application_;
    SyncAccountStore store_;
    SyncKeyOpening opening_;
    std::unique_ptr<ICloudSync> engine_;
    std::vector<sigc::connection> observers_;
    sigc::connection chatPayloadsMade_;
    sigc::connection chatsChanged_;
    Lifetime<ApplicationSync> lifetime_{this};
};

// This computer's name as the other computers list it: its pretty name, else its host name.
std::string syncComputerName(const Desktop& desktop);

}  // namespace mirl
