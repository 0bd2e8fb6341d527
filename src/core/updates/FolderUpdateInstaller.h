#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "core/updates/SoftwareUpdater.h"
#include "core/updates/UpdateInstallFolder.h"

namespace mirl {

// Installs into the folder the decision names, or hands the package to the desktop.
// Self-install unpacks beside the folder, checks the copy, and exchanges the two folders in one
// step, so a failure at any point leaves the installed copy as it was.
class FolderUpdateInstaller final : public UpdateInstaller {
public:
    FolderUpdateInstaller(InstallFolderDecision decision,
                          std::function<void(const std::filesystem::path& package)> openPackage);

    UpdateInstallMode mode() const override { return decision_.mode; }
    void install(const std::filesystem::path& archive, const UpdateItem& item) override;
    void relaunchAfterExit() override;

    // The program to start once the main loop has ended; none until an install asked for it.
    const std::optional<std::filesystem::path>& relaunchProgram() const { return relaunch_; }

private:
    InstallFolderDecision decision_;
    std::function<void(const std::filesystem::path&)> openPackage_;
    std::optional<std::filesystem::path> relaunch_;
};

// Replaces the running program with `program`, keeping its arguments; returns only when that fails.
void relaunchInto(const std::filesystem::path& program, char** argv);

}  // namespace mirl
