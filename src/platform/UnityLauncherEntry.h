#pragma once

#include <gio/gio.h>

#include <string>

#include "core/downloads/LauncherEntry.h"
#include "platform/GLibHandle.h"

namespace mirl {

// The program's launcher entry as docks read it (Dash to Dock, Ubuntu's dock, Plasma, Plank):
// the "Update" signal of com.canonical.Unity.LauncherEntry on the session bus, for the
// desktop file "app.quorvel.mirl.desktop", with the progress bar and the count. GNOME's own
// dash shows none of it.
class UnityLauncherEntry final : public LauncherEntry {
public:
    static constexpr const char* interfaceName = "com.canonical.Unity.LauncherEntry";
    static constexpr const char* objectPath = "/app/quorvel/mirl/LauncherEntry";

    explicit UnityLauncherEntry(std::string applicationURI = "application://app.quorvel.mirl.desktop");
    void update(const LauncherProgress& progress) override;

private:
    std::string applicationURI_;
    GObjectRef<GDBusConnection> bus_;
    bool triedBus_ = false;
};

}  // namespace mirl
