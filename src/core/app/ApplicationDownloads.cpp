/*
 * Answers the download manager from the application's live state: windows and profiles are looked
 * up again by id at each call, so a window closed or a profile deleted in between is noticed.
 * Opening files and copying text go through callbacks that may be unset, in which case the request
 * is dropped.
 */
#include "core/app/ApplicationDownloads.h"

#include "core/app/BrowserApplication.h"
#include "core/base/Desktop.h"
#include "core/downloads/DownloadNames.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowDownloads.h"

namespace mirl {

std::shared_ptr<DownloadWindow> ApplicationDownloads::downloadWindow(const Uuid& windowID) {
    for (const auto& window : application_.windows.get())
        if (auto& context = WindowContext::of(*window); context.id == windowID) return context.downloads;
    // Null tells the caller that no open window has this id.
    return nullptr;
}

bool ApplicationDownloads::hasProfile(const Uuid& profileID) const { return application_.profile(profileID) != nullptr; }

bool ApplicationDownloads::isPrivateProfile(const Uuid& profileID) const {
    const Profile* profile = application_.profile(profileID);
    return profile && profile->privateMode;
}

std::optional<bool> ApplicationDownloads::downloadPermission(const Uuid& profileID, const std::string& site) const {
    const Profile* profile = application_.profile(profileID);
    if (!profile || !profile->siteSettings) return std::nullopt;
    auto found = profile->siteSettings->find(site);
    // The site may have an entry made for its other settings, without a download choice; that
    // gives no value, just like a missing entry.
    return found == profile->siteSettings->end() ? std::nullopt : found->second.downloads;
}

void ApplicationDownloads::setDownloadPermission(bool allowed, const std::string& site, const Uuid& profileID) {
    if (!application_.profile(profileID)) return;
    const UserAgentMode agent = application_.preferences().effectiveUserAgentMode();
    application_.updateProfile(profileID, [&](Profile& profile) {
        if (!profile.siteSettings) profile.siteSettings.emplace();
        auto found = profile.siteSettings->find(site);
        if (found == profile.siteSettings->end()) {
            // A first choice about the site: the new-site defaults with the user-agent preference.
            SiteSettings settings;
            settings.userAgent = agent;
            found = profile.siteSettings->emplace(site, settings).first;
        }
        // An existing entry has only its download choice changed, so the site's other settings
        // survive. For example, allowing and later refusing downloads leaves one entry, with
        // downloads false and the user agent it had before.
        found->second.downloads = allowed;
    });
}

bool ApplicationDownloads::asksBeforeDownloading() const {
    return application_.preferences().effectiveAsksBeforeDownloading();
}

bool ApplicationDownloads::isApplicationActive() const { return application_.environment().desktop.applicationActive; }

DownloadDialogs* ApplicationDownloads::downloadDialogs() { return application_.coordinator ? dialogs : nullptr; }

void ApplicationDownloads::openFile(const std::filesystem::path& file) {
    // What would run a program is shown instead of started.
    if (contentType && opensAsProgram(contentType(file))) {
        // If showWithDesktop is unset, the program is neither shown nor started.
        showInFileManager(file);
        return;
    }
    if (openWithDesktop) openWithDesktop(file);
}

void ApplicationDownloads::showInFileManager(const std::filesystem::path& file) {
    if (showWithDesktop) showWithDesktop(file);
}

void ApplicationDownloads::copyText(const std::string& text) {
    if (application_.copyText) application_.copyText(text);
}

}  // namespace mirl
