#pragma once

#include <functional>
#include <map>
#include <memory>

#include "core/base/Lifetime.h"
#include "core/base/Uuid.h"

namespace mirl {

class MainQueue;
class ProfileRuntime;
struct ExtensionManagerServices;
class WebsiteDataStores;
struct Profile;

// One runtime per profile, made on first use and kept until the profile goes. A new runtime
// loads its profile's extensions right after the caller has it.
class ProfileRuntimes {
public:
    // The stored record of a profile; none for an unknown id.
    using ProfileLookup = std::function<const Profile*(const Uuid&)>;

    ProfileRuntimes(WebsiteDataStores& dataStores, MainQueue& queue, ProfileLookup lookup);
    ~ProfileRuntimes();
    ProfileRuntimes(const ProfileRuntimes&) = delete;
    ProfileRuntimes& operator=(const ProfileRuntimes&) = delete;

    // What each new runtime's extension manager works with, given before its extensions load;
    // without it a manager loads and installs nothing.
    using ExtensionServices = std::function<ExtensionManagerServices(const Uuid& profileID)>;
    void setExtensionServices(ExtensionServices services) { extensionServices_ = std::move(services); }

    // The profile's runtime, made on first use; none for an id that names no profile.
    ProfileRuntime* runtime(const Uuid& profileID);
    // The runtimes made so far; reading never makes one.
    const std::map<Uuid, std::unique_ptr<ProfileRuntime>>& all() const { return runtimes_; }
    // Cancels a pending extension load of the profile and disposes its extensions.
    void stopExtensions(const Uuid& profileID);
    void remove(const Uuid& profileID);

private:
    WebsiteDataStores& dataStores_;
    MainQueue& queue_;
    ProfileLookup lookup_;
    ExtensionServices extensionServices_;
    std::map<Uuid, std::unique_ptr<ProfileRuntime>> runtimes_;
    Lifetime<ProfileRuntimes> lifetime_{this};
};

}  // namespace mirl
