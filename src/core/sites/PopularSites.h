#pragma once

#include <sigc++/signal.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Clock.h"
#include "core/base/Date.h"
#include "core/base/JsonFwd.h"
#include "core/base/JsonValue.h"
#include "core/base/Lifetime.h"
#include "core/base/MainQueue.h"
#include "core/base/Published.h"
#include "core/base/SerialQueue.h"
#include "core/network/AssetTransfer.h"

namespace mirl {

class TopLevelDomains;
class Url;

struct PopularSite {
    std::string title;
    // The site's home page, an https address.
    std::string address;
    bool operator==(const PopularSite&) const = default;
};

void toJson(JsonWriter& out, const PopularSite& value);
void fromJson(const JsonIn& in, PopularSite& out);

// One record of the remote top-sites list, or none when it is left out: a record meant for
// experiments or regions, a search shortcut, an address that is not https or names a user,
// the vendor's add-ons site, or a record without a title. Members of another type than
// expected count as absent.
std::optional<PopularSite> popularSite(const JsonValue& record);

// The catalogue of well-known sites that address-bar suggestions offer. It starts as the
// built-in list of 46 sites and grows, never shrinks or reorders, with the sites of
// "popular-sites.json" and, when remote site discovery is allowed and that copy is missing or a
// week old, with a browser vendor's top-sites list, downloaded at most once a start-up and saved
// back. No failure reaches the user. Main thread only.
class PopularSites {
public:
    // Downloads a URL; the completion runs on the main queue.
    using Fetch = std::function<void(const Url& url, AssetTransfer::Completion completion)>;

    // The content of "popular-sites.json": the accepted records of the last download.
    struct Catalog {
        Date updated;
        std::vector<PopularSite> sites;
    };

    static constexpr std::string_view fileName = "popular-sites.json";
    static constexpr std::string_view listAddress =
        "https://firefox.settings.services.mozilla.com/v1/buckets/main/collections/top-sites/records";
    static constexpr std::string_view addOnsHost = "addons.mozilla.org";
    static constexpr double refreshAge = 604'800;  // seconds: a week
    static constexpr std::int64_t listLimit = 1'000'000;
    static constexpr double fetchTimeout = 8;

    // Starts with the built-in list. Without `fetch` the list is downloaded with data(): at most
    // 1,000,000 bytes in 8 seconds, https only. `domains` decides which addresses are web
    // addresses. The catalogue is written in `background`, one write after another.
    PopularSites(const TopLevelDomains& domains, const Clock& clock, MainQueue& mainQueue,
                 BackgroundQueue& background, Fetch fetch = {});
    ~PopularSites();
    PopularSites(const PopularSites&) = delete;
    PopularSites& operator=(const PopularSites&) = delete;

    sigc::signal<void()> objectWillChange;
    Published<std::vector<PopularSite>> entries{objectWillChange, {}};

    // Merges the saved catalogue of `directory` and, when it is missing, unreadable or a week old
    // and `allowNetwork` is on, downloads the list, merges it and saves it. `done` runs when
    // that is over.
    void refresh(const std::filesystem::path& directory, bool allowNetwork, std::function<void()> done = {});
    // Appends the sites that are valid web addresses on hosts no entry has yet.
    void merge(const std::vector<PopularSite>& sites);

    // The accepted sites of a downloaded list; none when it is not the expected JSON.
    static std::optional<std::vector<PopularSite>> parseList(std::string_view bytes);
    // The saved catalogue; none when the file's bytes don't decode as one.
    static std::optional<Catalog> decodeCatalog(std::string_view bytes);

private:
    const TopLevelDomains& domains_;
    const Clock& clock_;
    MainQueue& mainQueue_;
    SerialQueue writes_;
    Fetch fetch_;
    std::shared_ptr<AssetTransfer> download_;
    Lifetime<PopularSites> lifetime_{this};
};

// The built-in list, in its order.
const std::vector<PopularSite>& builtInPopularSites();

void toJson(JsonWriter& out, const PopularSites::Catalog& value);
void fromJson(const JsonIn& in, PopularSites::Catalog& out);

}  // namespace mirl
