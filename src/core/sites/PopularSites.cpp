/*
 * Keeps a list of well-known sites that starts with a built-in set and grows from a catalogue file
 * and a downloaded list. refresh merges the file first and downloads only if the file is absent,
 * unreadable or too old and the network is allowed. A download passes through parseList and merge,
 * then is saved as the next catalogue. Merging only appends, so the built-in sites keep their
 * places at the front. The download's callback checks the object's lifetime before it touches any
 * member.
 */
#include "core/sites/PopularSites.h"

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"
#include "core/network/WebAddress.h"

namespace mirl {

namespace {

// An array with even one element that is not a string gives false, just as an absent or empty one
// does.
bool isNonEmptyStringArray(const JsonValue& record, const char* key) {
    const JsonValue* member = record.find(key);
    if (!member || !member->isArray() || member->size() == 0) return false;
    for (const auto& element : member->asArray())
        if (!element.isString()) return false;
    return true;
}

}  // namespace

const std::vector<PopularSite>& builtInPopularSites() {
    static const std::vector<PopularSite> sites = {
        {"YouTube", "https://www.youtube.com/"},
        {"Google", "https://www.google.com/"},
        {"Reddit", "https://www.reddit.com/"},
        {"Wikipedia", "https://www.wikipedia.org/"},
        {"GitHub", "https://github.com/"},
        {"Gmail", "https://mail.google.com/"},
        {"Apple", "https://www.apple.com/"},
        {"Amazon", "https://www.amazon.com/"},
        {"Netflix", "https://www.netflix.com/"},
        {"Spotify", "https://open.spotify.com/"},
        {"Instagram", "https://www.instagram.com/"},
        {"Discord", "https://discord.com/"},
        {"Figma", "https://www.figma.com/"},
        {"Notion", "https://www.notion.so/"},
        {"Paul Graham", "https://paulgraham.com/"},
        {"Simon Willison", "https://simonwillison.net/"},
        {"DuckDuckGo", "https://duckduckgo.com/"},
        {"Bing", "https://www.bing.com/"},
        {"Microsoft", "https://www.microsoft.com/"},
        {"Apple Developer", "https://developer.apple.com/"},
        {"MDN Web Docs", "https://developer.mozilla.org/"},
        {"Rust", "https://www.rust-lang.org/"},
        {"Stack Overflow", "https://stackoverflow.com/"},
        {"StackBlitz", "https://stackblitz.com/"},
        {"CodePen", "https://codepen.io/"},
        {"Framer", "https://www.framer.com/"},
        {"Linear", "https://linear.app/"},
        {"Canva", "https://www.canva.com/"},
        {"Dropbox", "https://www.dropbox.com/"},
        {"Google Drive", "https://drive.google.com/"},
        {"Google Docs", "https://docs.google.com/"},
        {"Zoom", "https://zoom.us/"},
        {"ChatGPT", "https://chatgpt.com/"},
        {"Claude", "https://claude.ai/"},
        {"Proton", "https://proton.me/"},
        {"Bluesky", "https://bsky.app/"},
        {"LinkedIn", "https://www.linkedin.com/"},
        {"Twitch", "https://www.twitch.tv/"},
        {"Vimeo", "https://vimeo.com/"},
        {"SoundCloud", "https://soundcloud.com/"},
        {"eBay", "https://www.ebay.com/"},
        {"PayPal", "https://www.paypal.com/"},
        {"OpenStreetMap", "https://www.openstreetmap.org/"},
        {"Internet Archive", "https://archive.org/"},
        {"PBS", "https://www.pbs.org/"},
        {"AP News", "https://apnews.com/"},
    };
    return sites;
}

// One field list serves both directions: `site` is const when writing and mutable when reading.
// The names are the keys in the saved file, so renaming one changes the format for reader and
// writer together.
constexpr auto popularSiteFields = [](auto& field, auto& site) {
    field("title", site.title);
    field("address", site.address);
};

void toJson(JsonWriter& out, const PopularSite& value) { writeFields(out, value, popularSiteFields); }
void fromJson(const JsonIn& in, PopularSite& out) { readFields(in, out, popularSiteFields); }

// `updated` is the time the list was taken in, from which refresh works out the catalogue's age.
constexpr auto catalogFields = [](auto& field, auto& catalog) {
    field("updated", catalog.updated);
    field("sites", catalog.sites);
};

void toJson(JsonWriter& out, const PopularSites::Catalog& value) { writeFields(out, value, catalogFields); }
void fromJson(const JsonIn& in, PopularSites::Catalog& out) { readFields(in, out, catalogFields); }

// Turns one record of the downloaded list into a site, or none if it is filtered out or lacks a
// title or address. The address is kept as written in the record; the parsed form serves only the
// checks.
std::optional<PopularSite> popularSite(const JsonValue& record) {
    if (!record.isObject()) return std::nullopt;
    // An empty array sets no condition, so such a record stays; one named region or experiment is
    // enough to leave it out.
    if (isNonEmptyStringArray(record, "include_experiments") ||
        isNonEmptyStringArray(record, "include_regions"))
        return std::nullopt;
    // Only a literal true drops the record; false or a value of another type keeps it.
    if (const JsonValue* shortcut = record.find("search_shortcut");
        shortcut && shortcut->isBool() && shortcut->asBool())
        return std::nullopt;
    const std::string* address = stringMember(record, "url");
    if (!address) return std::nullopt;
    auto url = Url::parse(*address);
    if (!url || url->scheme() != "https" || url->user()) return std::nullopt;
    if (url->host() && asciiLowercased(*url->host()) == PopularSites::addOnsHost) return std::nullopt;
    const std::string* title = stringMember(record, "title");
    if (!title) return std::nullopt;
    return PopularSite{*title, *address};
}

PopularSites::PopularSites(const TopLevelDomains& domains, const Clock& clock, MainQueue& mainQueue,
                           BackgroundQueue& background, Fetch fetch)
    : domains_(domains), clock_(clock), mainQueue_(mainQueue), writes_(background), fetch_(std::move(fetch)) {
    entries = builtInPopularSites();
}

PopularSites::~PopularSites() {
    // Ended first, so that a late result returns before it uses this object. With a supplied
    // fetch_ there is no download_ to abandon, and this check is the only guard.
    lifetime_.end();
    // A list still on its way is dropped unheard: nothing of this object is left to take it.
    if (download_) download_->abandon();
}

void PopularSites::merge(const std::vector<PopularSite>& sites) {
    for (const auto& site : sites) {
        auto url = Url::parse(site.address);
        if (!isValidWebAddress(url, domains_)) continue;
        bool known = false;
        for (const auto& entry : entries.get()) {
            if (Url::parse(entry.address).value_or(Url()).host() == url->host()) {
                known = true;
                break;
            }
        }
        if (!known) entries.modify([&](auto& list) { list.push_back(site); });
    }
}

// Strict about the document, lenient about its records: a single record that is not an object
// rejects the whole list, while a record that popularSite turns down is just left out. An empty
// result therefore means a well-formed list with nothing usable.
std::optional<std::vector<PopularSite>> PopularSites::parseList(std::string_view bytes) {
    JsonValue document;
    try {
        document = parseJson(bytes);
    } catch (const JsonError&) {
        return std::nullopt;
    }
    const JsonValue* records = document.find("data");
    if (!records || !records->isArray()) return std::nullopt;
    for (const auto& record : records->asArray())
        if (!record.isObject()) return std::nullopt;
    std::vector<PopularSite> sites;
    for (const auto& record : records->asArray())
        if (auto site = popularSite(record)) sites.push_back(std::move(*site));
    return sites;
}

// A damaged catalogue becomes none, which makes refresh treat it like a missing file.
std::optional<PopularSites::Catalog> PopularSites::decodeCatalog(std::string_view bytes) {
    try {
        return decodeDocument<Catalog>(bytes);
    } catch (const JsonError&) {
        return std::nullopt;
    }
}

// `done` runs before refresh returns when the catalogue is fresh or the network is not allowed,
// and otherwise after the download, whether or not it succeeded. If the object is destroyed first,
// the callback returns early and `done` is not called from it.
void PopularSites::refresh(const std::filesystem::path& directory, bool allowNetwork,
                           std::function<void()> done) {
    // Holds `done` by reference because it is used only during this call; adopt outlives the call
    // and takes a copy.
    auto finish = [&done] {
        if (done) done();
    };
    std::filesystem::path file = directory / fileName;
    std::optional<Catalog> catalog;
    try {
        catalog = decodeCatalog(readFile(file));
    } catch (const FileError&) {
        // Missing or unreadable: as if there were none.
    }
    if (catalog) {
        // Merged even when out of date, so its sites are there while the download runs or when it
        // fails.
        merge(catalog->sites);
        if (clock_.now().secondsSince(catalog->updated) < refreshAge) return finish();
    }
    if (!allowNetwork) return finish();

    auto adopt = [weak = lifetime_.weak(), this, file, done](AssetResult result) {
        if (!Lifetime<PopularSites>::get(weak)) return;
        download_.reset();
        std::optional<std::vector<PopularSite>> sites;
        if (result.succeeded()) sites = parseList(result.value());
        // A failed, malformed or empty list writes nothing. The old file and its date stay as they
        // were, so a catalogue that was too old still is at the next refresh.
        if (sites && !sites->empty()) {
            merge(*sites);
            // The task owns copies of the path and the catalogue and does not use `this`, so it
            // does not depend on the object still existing. It saves the list as received, not the
            // merged entries; merge sorts out known hosts again on loading.
            writes_.run([file, catalog = Catalog{clock_.now(), *sites}] {
                try {
                    writeFileAtomically(file, encodeDocument(catalog), 0600);
                } catch (const std::exception&) {
                    // The catalogue is merged; the next start-up downloads the list again.
                }
            });
        }
        if (done) done();
    };
    // listAddress has to parse, as the result is dereferenced without a check.
    Url url = *Url::parse(listAddress);
    // A supplied fetch_ replaces the download entirely; listLimit and fetchTimeout apply only to
    // data().
    if (fetch_)
        fetch_(url, std::move(adopt));
    else
        download_ = data(url, listLimit, fetchTimeout, false, mainQueue_, std::move(adopt));
}

}  // namespace mirl
