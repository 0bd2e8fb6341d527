// The tab's site icon: what it shows while navigations start and commit, the icon links its page
// declares, and when an answer may still be applied.
#include "core/base/Resources.h"
#include "core/base/SiteOriginKey.h"
#include "core/sites/FaviconDiscovery.h"
#include "core/tabs/BrowserTab.h"

namespace mirl {

namespace {

constexpr std::size_t largestLinkLength = 4096;
constexpr std::size_t largestDataLinkLength = 65'536;
constexpr std::size_t largestReportedLinks = 16;
constexpr std::size_t largestReportedAddress = 8192;

// The engine keeps an address as the page wrote it ("/wiki/A|B"); the tab holds it as the
// browser reads it ("/wiki/A%7CB").
bool showsAddress(const WebPage& page, const Url& address) { return Url::parse(page.address()) == address; }

}  // namespace

std::optional<Url> declaredIconURL(std::string_view link, const Url& page) {
    // Measured as the page wrote it, in bytes.
    std::size_t limit = link.starts_with("data:image/") ? largestDataLinkLength : largestLinkLength;
    // A link of exactly 4096 bytes still passes and one of 4097 does not, while a link that starts
    // with "data:image/" may take up to 65,536.
    if (link.size() > limit) return std::nullopt;
    auto url = Url::parse(link);
    if (!url || !isAllowedIconURL(*url, page)) return std::nullopt;
    return url;
}

FaviconProvider* BrowserTab::faviconProvider() const { return store_ ? store_->favicons() : nullptr; }

// Icons are shared by all regular profiles; a private profile asks under its own id.
std::optional<Uuid> BrowserTab::iconProfileID() const {
    if (!store_ || !store_->profile(profileID).privateMode) return std::nullopt;
    return profileID;
}

void BrowserTab::cancelFaviconTask() {
    // Raising the number makes callbacks already under way fail their generation check, even where
    // cancel() comes too late to hold them back.
    ++faviconGeneration_;
    faviconTask_.cancel();
}

// Sets the icon in up to three steps: a cached one at once, then the stored one, then a lookup
// through icon(). The last step runs only if fetchIfMissing is set and the tab still shows no
// icon.
void BrowserTab::prepareFavicon(const Url& target, bool fetchIfMissing) {
    cancelFaviconTask();
    FaviconProvider* icons = faviconProvider();
    auto key = siteOriginKey(target);
    if (!icons || !key) {
        favicon = nullptr;
        faviconOrigin.reset();
        faviconLinks.clear();
        return;
    }
    auto iconProfile = iconProfileID();
    // Both must match: the icon was prepared for this key, and the address the tab holds now
    // belongs to it. Moving between two pages with the same key therefore keeps the present icon
    // when nothing is cached, while a change of key clears it.
    bool sameSite = faviconOrigin == key && siteOriginKey(url.get()) == key;
    if (auto cached = icons->cachedIcon(target, iconProfile))
        favicon = cached;
    else if (!sameSite)
        favicon = nullptr;
    faviconOrigin = key;
    // On the same site the links stay, so that applyFaviconLinks can still skip a report that
    // repeats them.
    if (!sameSite) faviconLinks.clear();

    // Read after cancelFaviconTask has raised it, so the number belongs to this request alone.
    std::uint64_t generation = faviconGeneration_;
    // Whether an answer still concerns what the tab shows.
    auto current = [weak = weakHandle(), generation, key](BrowserTab*& tab) {
        auto locked = weak.lock();
        tab = locked.get();
        if (!tab || tab->faviconGeneration_ != generation || tab->isDisposed) return false;
        if (tab->url.get()) return siteOriginKey(*tab->url.get()) == key;
        // A pinned tab that shows no page yet stands for its pinned site.
        return tab->pinned.get() && tab->pinnedAddress && siteOriginKey(Url::parse(*tab->pinnedAddress)) == key;
    };
    faviconTask_ = icons->storedIcon(
        target, iconProfile, [current, target, iconProfile, fetchIfMissing](IconImageRef stored) {
            BrowserTab* tab = nullptr;
            if (!current(tab)) return;
            if (stored) tab->favicon = stored;
            // An icon kept from the same site or taken from the cache counts too, and spares the
            // lookup.
            if (!fetchIfMissing || tab->favicon.get()) return;
            FaviconProvider* icons = tab->faviconProvider();
            if (!icons) return;
            IconLookup lookup;
            lookup.preferRoot = true;
            // The second request reuses the same check: the generation is not raised between the
            // two steps, so it still matches unless another request has begun.
            tab->faviconTask_ = icons->icon(target, iconProfile, lookup, [current](IconImageRef found) {
                BrowserTab* tab = nullptr;
                if (current(tab) && found) tab->favicon = found;
            });
        });
}

void BrowserTab::applyFaviconLinks(const Url& pageURL, const std::vector<Url>& links, bool force) {
    FaviconProvider* icons = faviconProvider();
    if (!icons) return;
    // Without force, an empty list or a repeat of the last one changes nothing. With force the
    // lookup runs even for an empty list.
    if (!force && (links.empty() || links == faviconLinks)) return;
    // Stored before the lookup starts, so the same report arriving meanwhile does not restart it.
    faviconLinks = links;
    cancelFaviconTask();
    std::uint64_t generation = faviconGeneration_;
    Uuid navigation = currentNavigation.id;
    std::weak_ptr<WebPage> view = existingWebView_;
    bool hadView = existingWebView_ != nullptr;
    IconLookup lookup;
    lookup.declared = links;
    lookup.refresh = true;
    lookup.force = force;
    faviconTask_ = icons->icon(
        pageURL, iconProfileID(), lookup,
        [weak = weakHandle(), generation, navigation, view, hadView, pageURL](IconImageRef image) {
            auto tab = weak.lock();
            if (!tab || tab->faviconGeneration_ != generation || tab->isDisposed) return;
            // The generation catches newer icon requests; these two catch a tab that has moved to
            // another navigation or address without starting one.
            if (tab->currentNavigation.id != navigation || tab->url.get() != pageURL) return;
            // The answer belongs to this very page of this very web view.
            auto page = view.lock();
            if (!hadView || !page || page != tab->existingWebView_ ||
                !showsAddress(*page, pageURL))
                return;
            // An empty answer leaves the icon that is shown in place.
            if (image) tab->favicon = image;
        });
}

// Asks the page itself for its icon links by script and hands them to applyFaviconLinks, along
// with force.
void BrowserTab::queryDeclaredIcons(bool force) {
    if (!url.get() || !existingWebView_) return;
    // Address, navigation and view are noted now and compared when the script answers, since the
    // tab may have moved on by then.
    Url pageURL = *url.get();
    Uuid navigation = currentNavigation.id;
    std::weak_ptr<WebPage> view = existingWebView_;
    existingWebView_->evaluateScript(
        pageScript("favicon-links.js"), ScriptWorld::page,
        [weak = weakHandle(), pageURL, navigation, view, force](const ScriptResult& result) {
            auto tab = weak.lock();
            if (!tab || tab->isDisposed || tab->currentNavigation.id != navigation ||
                tab->url.get() != pageURL)
                return;
            auto page = view.lock();
            if (!page || page != tab->existingWebView_) return;
            std::vector<Url> links;
            // A script error or a result that is not an array leaves the list empty, which
            // applyFaviconLinks acts on only when force is set.
            if (!result.error && result.value && result.value->isArray()) {
                for (const auto& entry : result.value->asArray()) {
                    if (!entry.isString()) {
                        links.clear();  // not a list of texts: as if it were empty
                        break;
                    }
                    if (auto link = declaredIconURL(entry.asString(), pageURL))
                        links.push_back(*link);
                }
            }
            tab->applyFaviconLinks(pageURL, links, force);
        });
}

void BrowserTab::handleFaviconReport(const JsonValue& body, bool mainFrame) {
    if (!mainFrame || !existingWebView_ || page != BrowserPage::web || !body.isObject()) return;
    const JsonValue* address = body.find("url");
    if (!address || !address->isString()) return;
    const auto& text = address->asString();
    if (text.size() > largestReportedAddress) return;
    auto pageURL = Url::parse(text);
    // The address must match both what the view shows and what the tab holds, so a late report
    // from the previous page is dropped.
    if (!pageURL || !showsAddress(*existingWebView_, *pageURL) || url.get() != pageURL) return;
    const JsonValue* reported = body.find("links");
    // A list of 16 links is read; one of 17 drops the whole report instead of being cut short.
    if (!reported || !reported->isArray() || reported->size() > largestReportedLinks) return;
    // Checked in a pass of its own: one entry that is not text rejects the whole report, while the
    // next loop merely skips links that declaredIconURL refuses.
    for (const auto& link : reported->asArray())
        if (!link.isString()) return;
    std::vector<Url> links;
    for (const auto& link : reported->asArray())
        if (auto declared = declaredIconURL(link.asString(), *pageURL))
            links.push_back(*declared);
    applyFaviconLinks(*pageURL, links, false);
}

}  // namespace mirl
