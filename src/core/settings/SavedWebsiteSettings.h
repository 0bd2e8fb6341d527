#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/base/Uuid.h"
#include "core/model/SiteSettings.h"

namespace mirl {

class WindowContext;

// The edits of one saved website of the window's profile in the settings window. Each write
// reaches the open pages of the site in that profile at once.
class SavedWebsiteSettings {
public:
    SavedWebsiteSettings(WindowContext& window, std::string origin);

    const std::string& origin() const { return origin_; }
    // The site's record in the window's profile, else the defaults.
    SiteSettings siteSettings() const;
    // The host of the site key; none when it has none.
    std::optional<std::string> host() const;
    // Whether the profile blocks content on the site, and whether it blocks at all.
    bool blocksContent() const;
    bool blockerEnabled() const;

    // Changes one field of the site's record; a site without a record (reset meanwhile)
    // changes nothing.
    void write(const std::function<void(SiteSettings&)>& change);
    // Off adds the host to the profile's exceptions, on removes it; pages of the host reload.
    void setBlocksContent(bool on);
    // Removes the record and the host's blocker exception.
    void resetOverrides();
    // Every live page of the site in the profile applies the record again.
    void refreshLiveTabs();
    // Clears the site's cookies and data in `profileID` (the profile the question was asked
    // for); `done` runs when the run ends, also when nothing ran.
    void clearWebsiteData(const Uuid& profileID, std::function<void()> done);

private:
    void reloadHostPages(const std::string& host);

    WindowContext& window_;
    std::string origin_;
};

// The confirmation of "clear website data…" for a saved website.
std::string savedWebsiteClearMessage(const std::string& profileName);

}  // namespace mirl
