#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mirl {

class UserDefaults;

// The setting that names the extension store's listing pages by their origin, and its default.
inline constexpr const char* webStoreOriginKey = "mirl.extensions.storePageOrigin";
inline constexpr const char* defaultWebStoreOrigin = "https://chromewebstore.google.com";

// The store's origin: the setting when it holds an https origin, else the default.
std::string webStoreOrigin(const UserDefaults* defaults);

// Whether an address lies on the store's site: https, the store's host, and the store's port
// (an origin without one takes none or 443).
bool isWebStorePage(std::string_view address, const std::string& storeOrigin);

// A message of the store page script and where it came from.
struct WebStoreMessage {
    std::string action;
    // The listing the page names; none when the body names none.
    std::optional<std::string> id;
    bool mainFrame = false;
    // The posting frame's origin ("https://host:port").
    std::string frameOrigin;
    // The address the tab's page shows.
    std::string pageAddress;
};

// The listing a message may act on: from the main frame of a store page the tab shows, for the
// listing in the page's address, which a named id must be. None: the message is dropped.
std::optional<std::string> webStoreListing(const WebStoreMessage& message, const std::string& storeOrigin);

// The script that tells the page the listing's state.
std::string webStoreStateScript(const std::string& id, bool installed, bool busy);

// The store page script for the store at `storeOrigin`; none when it is missing from the build.
std::optional<std::string> webStorePageScript(const std::string& storeOrigin);

}  // namespace mirl
