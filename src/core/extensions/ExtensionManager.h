#pragma once

#include <functional>
#include <memory>

#include "core/model/Uuid.h"

namespace mirl {

class BrowserApplication;
class WebsiteDataStore;

// A profile's browser extensions. Deliberately minimal until the extension task lands: it
// knows its profile and store and can be disposed; it has no extensions to load yet.
class ExtensionManager {
public:
    ExtensionManager(const Uuid& profileID, std::shared_ptr<WebsiteDataStore> dataStore,
                     std::weak_ptr<BrowserApplication*> application)
        : profileID(profileID), dataStore_(std::move(dataStore)), application_(std::move(application)) {}

    const Uuid profileID;

    // Loads the profile's installed extensions; `done` runs when they are loaded. Does
    // nothing once disposed.
    void restoreExtensions(std::function<void()> done);
    // Closes everything the manager opened; later calls do nothing.
    void dispose();
    bool isDisposed() const { return disposed_; }

private:
    std::shared_ptr<WebsiteDataStore> dataStore_;
    std::weak_ptr<BrowserApplication*> application_;
    bool disposed_ = false;
};

}  // namespace mirl
