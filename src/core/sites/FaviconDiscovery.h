#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/MainQueue.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/network/AssetTransfer.h"
#include "core/sites/FaviconAssets.h"
#include "core/sites/IconImage.h"

namespace mirl {

// Downloads a URL; `done` runs on the main queue with the bytes or the error. The returned
// function cancels the download (it may be empty).
using IconFetch = std::function<std::function<void()>(const Url& url, AssetTransfer::Completion done)>;

// Whether a declared icon link may be fetched for a page: https with a host; a data: link of at
// most 128,000 bytes; plain http only from an http page on a local-network host to the same
// scheme, host and port. Never with a user or password. Pure.
bool isAllowedIconURL(const Url& candidate, const Url& page);

// The bytes of an image data: URL of at most 128,000 bytes ("data:image/...," then Base64 when a
// ";base64" parameter says so, else percent-encoded text); none otherwise.
std::optional<std::string> iconData(const Url& dataURL);

// The addresses tried after the declared links for sites whose pages give no usable icon, by the
// registrable domain of the page's host.
std::vector<Url> fixedIconURLs(std::string_view registrableDomain);

// One search for a site's icon, run on the main thread. In order: the stored icon unless
// `bypass` (regular profiles only, at most seven days old); the site's "/favicon.ico" first
// when `preferRoot` and nothing is declared; the declared links (or, when none are declared and
// `discoverPage`, the links of the site's home page); the fixed addresses; the well-known paths
// "/favicon.ico", "/apple-touch-icon.png", "/favicon.png", "/favicon.svg". Each address is tried
// once, one at a time; the first that decodes wins and, for a regular profile, is written to
// the site's file. With `rootOnly` the stored file (at any age with `storedAtAnyAge`) and the
// site's "/favicon.ico" are all that is tried. `done` runs once, on the main queue and never inside a call to
// this object, with the image or none, also after cancel().
class FaviconDiscovery : public std::enable_shared_from_this<FaviconDiscovery> {
public:
    struct Inputs {
        bool bypass = false;
        std::optional<Uuid> profileID;
        std::filesystem::path iconFile;
        std::string siteKey;
        Url page;
        bool preferRoot = false;
        std::vector<Url> declared;
        bool discoverPage = false;
        // The stored file is taken however old it is.
        bool storedAtAnyAge = false;
        // After the stored file, only the site's "/favicon.ico" is tried.
        bool rootOnly = false;
    };

    static constexpr std::size_t largestHomePageBytes = 512'000;
    static constexpr std::size_t largestDataURLBytes = 128'000;

    FaviconDiscovery(Inputs inputs, FaviconAssets& assets, IconFetch fetch, MainQueue& mainQueue,
                     std::function<void(IconImageRef)> done);
    FaviconDiscovery(const FaviconDiscovery&) = delete;
    FaviconDiscovery& operator=(const FaviconDiscovery&) = delete;

    void start();
    // Ends the run soon with none; a download under way is cancelled.
    void cancel();
    bool isCancelled() const { return cancelled_; }

private:
    using Next = std::function<void()>;

    void afterStoredIcon();
    void afterRootFirst();
    void addCandidates();
    void tryCandidate(std::size_t index);
    void decodeCandidate(std::size_t index, std::string bytes);
    void fetch(const Url& url, std::function<void(AssetResult)> then);
    void finish(IconImageRef image, std::string bytes, bool testAfterWrite);
    void complete(IconImageRef image);
    std::optional<Url> rootURL(std::string_view path) const;
    // Runs `step` on this run if it still exists.
    template <class F>
    auto guarded(F step);

    Inputs inputs_;
    FaviconAssets& assets_;
    IconFetch fetch_;
    MainQueue& mainQueue_;
    std::function<void(IconImageRef)> done_;
    bool cancelled_ = false;
    bool completed_ = false;
    std::function<void()> cancelFetch_;
    bool localHTTP_ = false;
    std::set<std::string> seen_;
    std::vector<Url> fixed_;
    std::vector<Url> candidates_;
};

}  // namespace mirl
