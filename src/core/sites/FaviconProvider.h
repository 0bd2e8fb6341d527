#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "core/base/Date.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/sites/IconImage.h"

namespace mirl {

// A caller's wait for an icon. cancel() ends the wait: its callback never runs. Dropping the
// handle does not cancel.
class IconRequest {
public:
    IconRequest() = default;
    explicit IconRequest(std::function<void()> cancel) : cancel_(std::move(cancel)) {}
    void cancel() {
        if (auto cancel = std::exchange(cancel_, nullptr)) cancel();
    }

private:
    std::function<void()> cancel_;
};

// How a full lookup may find an icon.
struct IconLookup {
    // The icon links the page declares, in its order.
    std::vector<Url> declared;
    // Look past memory and disk, and past the wait after a failure.
    bool refresh = false;
    // As refresh, and never share a running request: a running one is replaced.
    bool force = false;
    // Try the site's "/favicon.ico" first when nothing is declared.
    bool preferRoot = false;
    // When nothing is declared, read the site's home page for icon links.
    bool discoverPage = false;
    // For one row of a list that may name thousands of sites (the library pages): memory, the
    // stored file at any age, then only the site's "/favicon.ico". A site whose request of this
    // kind ended without an icon is not asked again for an hour, so opening such a page again
    // and again asks the network nothing. The other options are not used with it.
    bool listRow = false;
};

using IconCallback = std::function<void(IconImageRef)>;

// Site icons as views and models ask for them, by the page's address and, for a private
// profile only, the profile's id (regular profiles share their icons; a private profile's stay
// apart and never reach the disk). Nothing blocks: answers come on the main queue, none when
// there is no icon. Main thread only.
class FaviconProvider {
public:
    virtual ~FaviconProvider() = default;

    // From memory, at once.
    virtual IconImageRef cachedIcon(const Url& page, const std::optional<Uuid>& profileID) const = 0;
    // From memory or, for a regular profile, the disk; never from the network.
    virtual IconRequest storedIcon(const Url& page, const std::optional<Uuid>& profileID,
                                   IconCallback done) = 0;
    // From every source, one request per site shared by all who ask.
    virtual IconRequest icon(const Url& page, const std::optional<Uuid>& profileID, const IconLookup& lookup,
                             IconCallback done) = 0;
    // Forgets the icons of a private profile (`profileID`), or for regular profiles (none) the
    // icons in memory and the files written at or after `since`; `done` runs when that is over.
    virtual void clearIcons(const std::optional<Uuid>& profileID, Date since, std::function<void()> done) {
        (void)profileID;
        (void)since;
        if (done) done();
    }
};

}  // namespace mirl
