/*
 * Keeps the icon a tab shows in step with its navigations. Tab events lead either to prepare,
 * which tries the icon in memory, then the stored one, then a lookup, or to applyLinks, which
 * looks up the links a page declares, learned from a script run in the page or from a message it
 * sends. Both paths share one request slot and a generation counter: a new request cancels the
 * running one and raises the counter, so a late answer finds its number outdated and is dropped.
 * Callbacks hold the tab weakly and find the helper again through it.
 */
#include "core/sites/tab/TabFavicons.h"

#include "core/base/Resources.h"
#include "core/base/SiteOriginKey.h"
#include "core/sites/FaviconDiscovery.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/PageScriptMessages.h"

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
    // Checked before parsing, so an overlong text is never parsed. A link of 5,000 bytes is
    // refused unless it starts with exactly "data:image/", which allows up to 65,536.
    if (link.size() > limit) return std::nullopt;
    auto url = Url::parse(link);
    if (!url || !isAllowedIconURL(*url, page)) return std::nullopt;
    return url;
}

TabFavicons::TabFavicons(BrowserTab& tab, TabFaviconsHost& host)
    : icon(tab.objectWillChange, {}), tab_(tab), host_(host) {}

TabFavicons::~TabFavicons() { task_.cancel(); }

TabFavicons& TabFavicons::attach(BrowserTab& tab, TabFaviconsHost& host) {
    if (TabFavicons* existing = of(tab)) return *existing;
    TabFavicons& made = tab.features().add(std::make_unique<TabFavicons>(tab, host));
    std::optional<Url> address = tab.url.get();
    // A pinned tab that has opened no page has no address of its own. When the pinned text doesn't
    // parse either, nothing is prepared.
    if (!address && tab.pinned.get() && tab.pinnedAddress) address = Url::parse(*tab.pinnedAddress);
    if (address) made.prepare(*address, tab.pinned.get());
    return made;
}

TabFavicons* TabFavicons::of(const BrowserTab& tab) { return tab.features().favicons(); }

IconImageRef TabFavicons::iconOf(const BrowserTab& tab) {
    const TabFavicons* icons = of(tab);
    return icons ? icons->icon.get() : nullptr;
}

FaviconProvider* TabFavicons::provider() const {
    // None once the window has let the tab go.
    return tab_.store() ? host_.favicons() : nullptr;
}

std::optional<Uuid> TabFavicons::iconProfileID() const {
    TabHost* store = tab_.store();
    if (!store || !store->profile(tab_.profileID).privateMode) return std::nullopt;
    return tab_.profileID;
}

void TabFavicons::cancelTask() {
    // A caller must read `generation_` after this call; a number captured before it is already
    // outdated and its answer would be dropped.
    ++generation_;
    task_.cancel();
}

void TabFavicons::prepare(const Url& target, bool fetchIfMissing) {
    cancelTask();
    FaviconProvider* icons = provider();
    auto key = siteOriginKey(target);
    if (!icons || !key) {
        icon = nullptr;
        origin.reset();
        links.clear();
        return;
    }
    auto iconProfile = iconProfileID();
    // True only when both the icon held and the address the tab has now belong to the target's
    // site. The old icon then stays until a better one comes, so moving between pages of one site
    // doesn't blank it.
    bool sameSite = origin == key && siteOriginKey(tab_.url.get()) == key;
    if (auto cached = icons->cachedIcon(target, iconProfile))
        icon = cached;
    else if (!sameSite)
        icon = nullptr;
    origin = key;
    // applyLinks skips a list equal to the last one, so the links of another site must not linger
    // here.
    if (!sameSite) links.clear();

    std::uint64_t generation = generation_;
    // Whether an answer still concerns what the tab shows; the tab's helper when it does.
    auto current = [weak = tab_.weakHandle(), generation, key]() -> TabFavicons* {
        auto tab = weak.lock();
        TabFavicons* helper = tab ? of(*tab) : nullptr;
        if (!helper || helper->generation_ != generation || tab->isDisposed) return nullptr;
        // Another page of the same site is good enough here, since the icon was asked for by site;
        // applyLinks demands the exact page.
        if (tab->url.get()) return siteOriginKey(*tab->url.get()) == key ? helper : nullptr;
        // A pinned tab that shows no page yet stands for its pinned site.
        bool pinnedSite =
            tab->pinned.get() && tab->pinnedAddress && siteOriginKey(Url::parse(*tab->pinnedAddress)) == key;
        return pinnedSite ? helper : nullptr;
    };
    task_ = icons->storedIcon(target, iconProfile, [current, target, iconProfile, fetchIfMissing](IconImageRef stored) {
        TabFavicons* helper = current();
        if (!helper) return;
        if (stored) helper->icon = stored;
        // An icon kept from memory or from the same site counts too: the lookup runs only when the
        // tab would otherwise show nothing.
        if (!fetchIfMissing || helper->icon.get()) return;
        FaviconProvider* icons = helper->provider();
        if (!icons) return;
        IconLookup lookup;
        lookup.preferRoot = true;
        // The second step takes over the same slot without raising the generation, so `current`
        // stays valid for both steps and cancelTask stops whichever one is running.
        helper->task_ = icons->icon(target, iconProfile, lookup, [current](IconImageRef found) {
            TabFavicons* helper = current();
            if (helper && found) helper->icon = found;
        });
    });
}

void TabFavicons::applyLinks(const Url& pageURL, const std::vector<Url>& declared, bool force) {
    FaviconProvider* icons = provider();
    if (!icons) return;
    // This comes before cancelTask, so an empty or repeated list leaves a running request alone.
    // With `force` even an empty list goes on to a lookup.
    if (!force && (declared.empty() || declared == links)) return;
    links = declared;
    cancelTask();
    std::uint64_t generation = generation_;
    Uuid navigation = tab_.currentNavigation.id;
    std::weak_ptr<WebPage> view = tab_.existingWebView();
    bool hadView = tab_.existingWebView() != nullptr;
    IconLookup lookup;
    lookup.declared = declared;
    lookup.refresh = true;
    lookup.force = force;
    task_ = icons->icon(
        pageURL, iconProfileID(), lookup,
        [weak = tab_.weakHandle(), generation, navigation, view, hadView, pageURL](IconImageRef image) {
            auto tab = weak.lock();
            TabFavicons* helper = tab ? of(*tab) : nullptr;
            if (!helper || helper->generation_ != generation || tab->isDisposed) return;
            if (tab->currentNavigation.id != navigation || tab->url.get() != pageURL) return;
            // The answer belongs to this very page of this very web view.
            auto page = view.lock();
            if (!hadView || !page || page != tab->existingWebView() || !showsAddress(*page, pageURL)) return;
            // No image means the lookup found none; the icon already shown stays.
            if (image) helper->icon = image;
        });
}

void TabFavicons::queryDeclaredIcons(bool force) {
    const auto& page = tab_.existingWebView();
    if (!tab_.url.get() || !page) return;
    Url pageURL = *tab_.url.get();
    Uuid navigation = tab_.currentNavigation.id;
    std::weak_ptr<WebPage> view = page;
    // This call isn't held in `task_`, so cancelTask doesn't stop it. The answer is judged by the
    // navigation, address and web view noted here, and dropped when one of them has changed.
    page->evaluateScriptWithoutGesture(
        pageScript("favicon-links.js"), ScriptWorld::page,
        [weak = tab_.weakHandle(), pageURL, navigation, view, force](const ScriptResult& result) {
            auto tab = weak.lock();
            TabFavicons* helper = tab ? of(*tab) : nullptr;
            if (!helper || tab->isDisposed || tab->currentNavigation.id != navigation || tab->url.get() != pageURL)
                return;
            auto page = view.lock();
            if (!page || page != tab->existingWebView()) return;
            // A failed script or an answer that is no array leaves this empty: applyLinks then
            // does nothing, or with `force` looks the icon up without links.
            std::vector<Url> declared;
            if (!result.error && result.value && result.value->isArray()) {
                // The script runs beside the page's own, which can make its answer as long as it
                // likes; only the first links the script itself would give are looked at.
                std::size_t looked = 0;
                for (const auto& entry : result.value->asArray()) {
                    // Refused links use up places as well: entries 0 to 15 are examined and the
                    // seventeenth ends the loop, however few were accepted.
                    if (looked++ == largestReportedLinks) break;
                    if (!entry.isString()) {
                        declared.clear();  // not a list of texts: as if it were empty
                        break;
                    }
                    if (auto link = declaredIconURL(entry.asString(), pageURL)) declared.push_back(*link);
                }
            }
            helper->applyLinks(pageURL, declared, force);
        });
}

void TabFavicons::handleReport(const JsonValue& body, bool mainFrame) {
    const auto& page = tab_.existingWebView();
    if (!mainFrame || !page || tab_.page != BrowserPage::web || !body.isObject()) return;
    const JsonValue* address = body.find("url");
    if (!address || !address->isString()) return;
    const auto& text = address->asString();
    if (text.size() > largestReportedAddress) return;
    auto pageURL = Url::parse(text);
    // The address must match both what the engine shows and what the tab holds, so a report from a
    // page already left is dropped.
    if (!pageURL || !showsAddress(*page, *pageURL) || tab_.url.get() != pageURL) return;
    const JsonValue* reported = body.find("links");
    if (!reported || !reported->isArray() || reported->size() > largestReportedLinks) return;
    // A separate pass before any link is used: one entry of the wrong type drops the whole report,
    // whereas a link that declaredIconURL refuses is merely left out.
    for (const auto& link : reported->asArray())
        if (!link.isString()) return;
    std::vector<Url> declared;
    for (const auto& link : reported->asArray())
        if (auto url = declaredIconURL(link.asString(), *pageURL)) declared.push_back(*url);
    applyLinks(*pageURL, declared, false);
}

void TabFavicons::loadStarted(const Url& target) { prepare(target, true); }

void TabFavicons::pageChanged() {
    // prepare clears the links only for another site. Clearing them here lets a new page of the
    // same site declare the same list and still have it looked up.
    links.clear();
    if (tab_.url.get()) prepare(*tab_.url.get(), true);
}

void TabFavicons::pageShown(const Url& address) {
    if (siteOriginKey(address) != origin) prepare(address, true);
}

void TabFavicons::pageLoaded(bool fromOrigin) {
    if (tab_.url.get() && tab_.existingWebView()) queryDeclaredIcons(fromOrigin);
}

void TabFavicons::pageMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender) {
    if (name == scriptMessageName::favicon) handleReport(body, sender.mainFrame);
}

void TabFavicons::tabDisposed() { cancelTask(); }

}  // namespace mirl
