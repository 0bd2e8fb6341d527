/*
 * Runs one icon search as a chain of asynchronous steps: the stored file, an optional early root
 * icon, an optional home page, then a list of candidates walked by index. A step ends by starting
 * the next one or by calling complete, which reports a single time. Callbacks go through guarded,
 * so a search that nobody holds any more stops silently, while cancel sets a flag that the
 * following step reads. localHTTP_ has to be set before a root address is built, and seen_ keeps
 * an icon address from being tried twice.
 */
#include "core/sites/FaviconDiscovery.h"

#include <utility>

#include "core/base/Base64.h"
#include "core/base/SiteOriginKey.h"
#include "core/base/Text.h"
#include "core/base/Url.h"
#include "core/network/WebAddress.h"
#include "core/sites/IconLinkScan.h"
#include "core/sites/PublicSuffix.h"

namespace mirl {

namespace {

// The order here is the order in which they are tried.
constexpr std::string_view wellKnownIconPaths[] = {"/favicon.ico", "/apple-touch-icon.png", "/favicon.png",
                                                   "/favicon.svg"};

// Sites whose pages give no usable icon of their own.
constexpr std::string_view redditIcon = "https://www.redditstatic.com/shreddit/assets/favicon/192x192.png";
constexpr std::string_view chatGPTIcons[] = {"https://chatgpt.com/favicon.ico",
                                             "https://chat.openai.com/favicon.ico"};

}  // namespace

bool isAllowedIconURL(const Url& candidate, const Url& page) {
    if (candidate.hasUserInfo() || !candidate.scheme()) return false;
    std::string scheme = asciiLowercased(*candidate.scheme());
    if (scheme == "https") return candidate.host().has_value();
    if (scheme == "data") return candidate.absoluteString().size() <= FaviconDiscovery::largestDataURLBytes;
    if (scheme != "http") return false;
    if (page.scheme() != "http" || !isLocalNetworkHost(page.host()) || !isLocalNetworkHost(candidate.host()))
        return false;
    // A candidate without a key is refused before the comparison, because two absent keys would
    // compare equal.
    auto key = siteOriginKey(candidate);
    return key && key == siteOriginKey(page);
}

std::optional<std::string> iconData(const Url& dataURL) {
    std::string_view text = dataURL.absoluteString();
    if (text.size() > FaviconDiscovery::largestDataURLBytes || !text.starts_with("data:"))
        return std::nullopt;
    auto comma = text.find(',');
    if (comma == std::string_view::npos) return std::nullopt;
    // The 5 skips "data:". In "data:image/png;base64,AAAA" the comma is at index 21, so the header
    // is the 16 characters "image/png;base64".
    std::string header = asciiLowercased(text.substr(5, comma - 5));
    if (!header.starts_with("image/")) return std::nullopt;
    std::string_view payload = text.substr(comma + 1);
    std::string_view rest = header;
    // Walks the parts between semicolons, here "image/png" and then "base64". Only a part that is
    // exactly "base64" selects Base64; when the last part has gone by, the payload is
    // percent-decoded.
    while (!rest.empty()) {
        auto semicolon = rest.find(';');
        std::string_view piece = rest.substr(0, semicolon);
        if (piece == "base64") return base64Decode(payload);
        if (semicolon == std::string_view::npos) break;
        rest.remove_prefix(semicolon + 1);
    }
    return percentDecoded(payload);
}

// Matching on the registrable domain gives every subdomain the same addresses. The parse results
// are dereferenced unchecked, so each constant must be a valid URL.
std::vector<Url> fixedIconURLs(std::string_view registrableDomain) {
    std::vector<Url> urls;
    if (registrableDomain == "reddit.com") {
        urls.push_back(*Url::parse(redditIcon));
    } else if (registrableDomain == "chatgpt.com" || registrableDomain == "openai.com") {
        for (auto address : chatGPTIcons) urls.push_back(*Url::parse(address));
    }
    return urls;
}

FaviconDiscovery::FaviconDiscovery(Inputs inputs, FaviconAssets& assets, IconFetch fetch,
                                   MainQueue& mainQueue, std::function<void(IconImageRef)> done)
    : inputs_(std::move(inputs)),
      assets_(assets),
      fetch_(std::move(fetch)),
      mainQueue_(mainQueue),
      done_(std::move(done)) {}

template <class F>
auto FaviconDiscovery::guarded(F step) {
    // The weak pointer means a waiting callback does not keep the search alive; once the object is
    // gone the step is skipped. weak_from_this needs an owning shared_ptr, so start cannot be
    // called from the constructor.
    return [weak = weak_from_this(), step = std::move(step)](auto&&... args) mutable {
        if (auto self = weak.lock()) step(*self, std::forward<decltype(args)>(args)...);
    };
}

void FaviconDiscovery::start() {
    // A private profile never has a stored file, since finish skips the write for it.
    if (inputs_.bypass || inputs_.profileID) {
        afterStoredIcon();
        return;
    }
    assets_.load(inputs_.iconFile, inputs_.storedAtAnyAge,
                 guarded([](FaviconDiscovery& self, IconImageRef image) {
                     if (image && !self.cancelled_)
                         self.complete(std::move(image));
                     else
                         self.afterStoredIcon();
                 }));
}

void FaviconDiscovery::cancel() {
    cancelled_ = true;
    // The member is emptied before the call, so a second cancel finds nothing left to stop.
    if (auto cancelFetch = std::exchange(cancelFetch_, nullptr)) cancelFetch();
}

// Keeps the site key from "://" onward and puts https in front, or http when localHTTP_ is set. A
// key without "://" gives none, and the callers then skip that address.
std::optional<Url> FaviconDiscovery::rootURL(std::string_view path) const {
    auto separator = inputs_.siteKey.find("://");
    if (separator == std::string::npos) return std::nullopt;
    std::string scheme = localHTTP_ ? "http" : "https";
    return Url::parse(scheme + inputs_.siteKey.substr(separator) + std::string(path));
}

void FaviconDiscovery::fetch(const Url& url, std::function<void(AssetResult)> then) {
    // The completion clears cancelFetch_, so it has to arrive after fetch_ has returned. Run
    // inside the call, it would be followed by this assignment and leave a canceller for a
    // finished download.
    cancelFetch_ = fetch_(url, guarded([then = std::move(then)](FaviconDiscovery& self, AssetResult result) {
                              self.cancelFetch_ = nullptr;
                              then(std::move(result));
                          }));
}

void FaviconDiscovery::afterStoredIcon() {
    if (cancelled_) return complete(nullptr);
    localHTTP_ = inputs_.page.scheme() == "http" && isLocalNetworkHost(inputs_.page.host());
    if ((inputs_.preferRoot || inputs_.rootOnly) && inputs_.declared.empty()) {
        if (auto root = rootURL("/favicon.ico")) {
            // Marked as seen because addCandidates builds the same address again from the
            // well-known paths.
            seen_.insert(root->absoluteString());
            fetch(*root, guarded([](FaviconDiscovery& self, AssetResult result) {
                if (!result.succeeded() || self.cancelled_) return self.afterRootFirst();
                std::string bytes = result.value();
                self.assets_.decode(bytes, self.guarded([bytes](FaviconDiscovery& self, IconImageRef image) {
                    if (image && !self.cancelled_)
                        self.finish(std::move(image), bytes, false);
                    else
                        self.afterRootFirst();
                }));
            }));
            return;
        }
    }
    afterRootFirst();
}

void FaviconDiscovery::afterRootFirst() {
    if (cancelled_ || inputs_.rootOnly) return complete(nullptr);
    fixed_ = fixedIconURLs(registrableDomain(inputs_.page.host().value_or(""), publicSuffixRules()));
    bool readable = inputs_.page.scheme() == "https" || localHTTP_;
    if (inputs_.discoverPage && inputs_.declared.empty() && readable) {
        if (auto home = Url::parse(inputs_.siteKey + "/")) {
            fetch(*home, guarded([home = *home](FaviconDiscovery& self, AssetResult result) {
                if (result.succeeded() && !self.cancelled_) {
                    const std::string& html = result.value();
                    if (html.size() <= largestHomePageBytes && isValidUtf8(html))
                        self.inputs_.declared = iconLinks(html, home);
                }
                // Reached after a failed, oversized or non-UTF-8 page too: the declared list is
                // then still empty, and the fixed and well-known addresses remain.
                self.addCandidates();
            }));
            return;
        }
    }
    addCandidates();
}

void FaviconDiscovery::addCandidates() {
    // insert tells whether the address is new, so a repeated address keeps its first and highest
    // place.
    auto add = [this](const Url& url) {
        if (seen_.insert(url.absoluteString()).second) candidates_.push_back(url);
    };
    for (const auto* list : {&inputs_.declared, &fixed_})
        for (const auto& url : *list)
            if (isAllowedIconURL(url, inputs_.page)) add(url);
    // Built from the site's own key, so the check for declared links is not applied.
    for (auto path : wellKnownIconPaths)
        if (auto url = rootURL(path)) add(*url);
    tryCandidate(0);
}

void FaviconDiscovery::tryCandidate(std::size_t index) {
    if (cancelled_ || index >= candidates_.size()) return complete(nullptr);
    const Url& candidate = candidates_[index];
    if (candidate.scheme() == "data") {
        // Decoded from the address itself, without a download; bytes that cannot be extracted just
        // move the search on.
        auto bytes = iconData(candidate);
        if (!bytes) return tryCandidate(index + 1);
        return decodeCandidate(index, std::move(*bytes));
    }
    fetch(candidate, guarded([index](FaviconDiscovery& self, AssetResult result) {
              if (!result.succeeded() || self.cancelled_) return self.tryCandidate(index + 1);
              self.decodeCandidate(index, result.value());
          }));
}

void FaviconDiscovery::decodeCandidate(std::size_t index, std::string bytes) {
    assets_.decode(bytes, guarded([index, bytes](FaviconDiscovery& self, IconImageRef image) {
                       if (!image || self.cancelled_) return self.tryCandidate(index + 1);
                       self.finish(std::move(image), bytes, true);
                   }));
}

// With testAfterWrite, a cancel that arrives during the write turns the answer into none, although
// the write was already requested. The early root icon passes false and is still reported in that
// case.
void FaviconDiscovery::finish(IconImageRef image, std::string bytes, bool testAfterWrite) {
    if (inputs_.profileID) return complete(std::move(image));  // a private profile keeps off the disk
    assets_.write(std::move(bytes), inputs_.iconFile,
                  guarded([image = std::move(image), testAfterWrite](FaviconDiscovery& self) {
                      self.complete(testAfterWrite && self.cancelled_ ? nullptr : image);
                  }));
}

void FaviconDiscovery::complete(IconImageRef image) {
    if (completed_) return;
    completed_ = true;
    // The posted function owns the callback and the image and does not refer to this object, so it
    // can run after the search is destroyed.
    mainQueue_.post([done = std::move(done_), image = std::move(image)] {
        if (done) done(image);
    });
}

}  // namespace mirl
