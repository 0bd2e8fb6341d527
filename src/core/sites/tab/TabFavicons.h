#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Published.h"
#include "core/base/UrlValue.h"
#include "core/base/Uuid.h"
#include "core/sites/FaviconProvider.h"
#include "core/tabs/TabHelper.h"

namespace mirl {

// Where a tab's icons come from, beside what the tab asks of its window (`TabHost`); the
// window state's host is both, and gives it to the helper it makes.
class TabFaviconsHost {
public:
    virtual ~TabFaviconsHost() = default;

    // Site icons; none where the window has no icon service.
    virtual FaviconProvider* favicons() { return nullptr; }
};

// A tab's site icon: what it shows while navigations start and commit, the icon links its page
// declares, and when an answer may still be applied. The window attaches one to each tab it
// makes; views read the icon here.
class TabFavicons final : public TabHelper {
public:
    TabFavicons(BrowserTab& tab, TabFaviconsHost& host);
    ~TabFavicons() override;
    TabFavicons(const TabFavicons&) = delete;
    TabFavicons& operator=(const TabFavicons&) = delete;

    // Adds one to the tab's features; answers the tab's one when it has one already. A tab
    // restored shows the icon it has and looks nothing up until it navigates; a pinned one's tile
    // shows its site's icon from the start, so it asks for it when none is stored.
    static TabFavicons& attach(BrowserTab& tab, TabFaviconsHost& host);
    // None before the window attached one.
    static TabFavicons* of(const BrowserTab& tab);
    // The icon the tab shows; none while unknown, or for a tab without the helper.
    static IconImageRef iconOf(const BrowserTab& tab);

    // The site's icon; none while unknown. Its changes are the tab's changes too.
    Published<IconImageRef> icon;
    // The site key the icon belongs to and the declared links last used.
    std::optional<std::string> origin;
    std::vector<Url> links;

    // Shows at once what is known of the icon for `url`: the icon in memory, or the current one
    // while the tab stays on the same site; then the stored one and, with `fetchIfMissing`, one
    // looked up (the site's "/favicon.ico" first).
    void prepare(const Url& url, bool fetchIfMissing);
    // Looks the icon up with the page's declared links, unless they are none or the same as the
    // last ones (`force` asks anyway); the answer is shown only while the tab still shows that
    // navigation of that page.
    void applyLinks(const Url& page, const std::vector<Url>& declared, bool force);
    // Asks the page for its declared icon links and applies them.
    void queryDeclaredIcons(bool force);
    // A report of the page's icon links ("mirlFavicon": its `url` and `links`), applied when it
    // comes from the main frame of the page the tab shows; anything malformed is dropped.
    void handleReport(const JsonValue& body, bool mainFrame);

    // A load shows what is known of its target's icon and looks one up.
    void loadStarted(const Url& target) override;
    // A navigation of the page starts over with the links of the page it brings.
    void pageChanged() override;
    // A page of another site than the icon's prepares its own.
    void pageShown(const Url& address) override;
    // The page's declared links are read once it loaded; again, even unchanged, after a reload
    // from origin.
    void pageLoaded(bool fromOrigin) override;
    void pageMessage(std::string_view name, const JsonValue& body, const ScriptMessageSender& sender) override;
    void tabDisposed() override;

private:
    FaviconProvider* provider() const;
    // Icons are shared by all regular profiles; a private profile asks under its own id.
    std::optional<Uuid> iconProfileID() const;
    void cancelTask();

    BrowserTab& tab_;
    // The window's side, reached while the window holds the tab.
    TabFaviconsHost& host_;
    // The running icon request; a new preparation, new links or disposal cancel it, and the
    // generation tells its later steps apart from a newer task's.
    IconRequest task_;
    std::uint64_t generation_ = 0;
};

// One declared icon link as the tab may use it for `page`: at most 4096 characters (65536 for an
// image data: address), a URL, and allowed for the page; else none.
std::optional<Url> declaredIconURL(std::string_view link, const Url& page);

}  // namespace mirl
