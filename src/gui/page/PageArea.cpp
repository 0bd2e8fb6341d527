/*
 * Builds the page rectangle of a window as layers in a Gtk::Overlay: a colour ground, a column
 * holding the page, then the loading bar, the error page, the toolbar and the prompts. The
 * constructor makes the lasting widgets and subscribes to the state; a change there only schedules
 * update(), which reads everything again and makes, swaps or drops the page views. In the column,
 * placeholder_ gives up its place while the web surface or the downloads page is there. For other
 * pages showLibraryPage() runs first, because the choice between placeholder and start page
 * depends on its result.
 */
#include "gui/page/PageArea.h"

#include <gtkmm/window.h>

#include "core/ai/tab/TabChat.h"
#include "core/downloads/DownloadManager.h"
#include "core/library/LibraryPages.h"
#include "core/profiles/ProfileTint.h"
#include "core/tabs/BrowserTab.h"
#include "core/ui/WindowSurface.h"
#include "core/web/PageGeometry.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/ai/ChatGPTSearchView.h"
#include "gui/downloads/DownloadsView.h"
#include "gui/library/LibraryPageViews.h"
#include "gui/page/BrowserWebSurface.h"
#include "gui/page/PageFindBar.h"
#include "gui/page/PointerLockPrompt.h"
#include "gui/page/ReaderView.h"
#include "gui/passwords/PasswordSuggestionCard.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartPage.h"
#include "gui/ui/FocusRelease.h"
#include "gui/windows/BrowserToolbar.h"
#include "gui/windows/ContentStyles.h"
#include "gui/windows/SelectedTabChanges.h"
#include "gui/windows/WindowActions.h"
#include "gui/windows/WindowColorScheme.h"

namespace mirl {

// No page is chosen here: until the first update() the column holds just the untitled placeholder.
// Overlays added later draw over earlier ones, so the order of the add_overlay() calls puts the
// error page over the page and the loading bar, and the toolbar and the pointer lock prompt over
// the error page.
PageArea::PageArea(BrowserWindowState& state, UserDefaults* defaults)
    : state_(state),
      background_(std::make_unique<ColorFill>()),
      column_(Gtk::Orientation::VERTICAL, 0),
      defaults_(defaults),
      toolbar_(std::make_unique<BrowserToolbar>(state, defaults)),
      loadingBar_(std::make_unique<ColorFill>()),
      errorPage_(Gtk::Orientation::VERTICAL, 16) {
    installContentStyles();
    set_name("mirl-page-area");
    set_hexpand(true);
    set_vexpand(true);
    // The ground is the overlay's main child, which gives the overlay its size; the other layers
    // are stacked on it.
    set_child(*background_);
    column_.set_hexpand(true);
    column_.set_vexpand(true);
    placeholder_.set_hexpand(true);
    placeholder_.set_vexpand(true);
    placeholder_.set_valign(Gtk::Align::CENTER);
    placeholder_.set_halign(Gtk::Align::CENTER);
    placeholder_.set_name("start-page-placeholder");
    placeholderTitle_.add_css_class("mirl-error-title");
    placeholderTitle_.set_opacity(0.7);
    placeholderSearch_.set_label("search or surf...");
    placeholderSearch_.add_css_class("pill");
    placeholderSearch_.set_halign(Gtk::Align::CENTER);
    placeholderSearch_.signal_clicked().connect([this] { state_.showOmnibar(false); });
    placeholder_.append(placeholderTitle_);
    placeholder_.append(placeholderSearch_);
    column_.append(placeholder_);
    add_overlay(column_);

    // Aligned to the start and not expanding, the bar keeps to the size update() requests, which
    // is how its width can show progress.
    loadingBar_->set_valign(Gtk::Align::START);
    loadingBar_->set_halign(Gtk::Align::START);
    loadingBar_->set_vexpand(false);
    loadingBar_->set_hexpand(false);
    add_overlay(*loadingBar_);

    errorPage_.add_css_class("mirl-error-page");
    errorPage_.set_valign(Gtk::Align::FILL);
    auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, 40);
    icon->set_opacity(0.6);
    auto* title = Gtk::make_managed<Gtk::Label>("this page couldn’t open");
    title->add_css_class("mirl-error-title");
    errorText_.add_css_class("mirl-error-text");
    errorText_.set_wrap(true);
    errorText_.set_justify(Gtk::Justification::CENTER);
    errorText_.set_max_width_chars(48);
    tryAgain_.set_label("try again");
    tryAgain_.set_halign(Gtk::Align::CENTER);
    tryAgain_.signal_clicked().connect([this] {
        if (auto tab = state_.selectedTab()) tab->reload();
    });
    // Two expanding boxes share the spare height, so the icon, texts and button stay in the middle
    // while errorPage_ itself fills the area.
    auto* spacerTop = Gtk::make_managed<Gtk::Box>();
    spacerTop->set_vexpand(true);
    auto* spacerBottom = Gtk::make_managed<Gtk::Box>();
    spacerBottom->set_vexpand(true);
    errorPage_.append(*spacerTop);
    errorPage_.append(*icon);
    errorPage_.append(*title);
    errorPage_.append(errorText_);
    errorPage_.append(tryAgain_);
    errorPage_.append(*spacerBottom);
    errorPage_.set_visible(false);
    add_overlay(errorPage_);

    add_overlay(*toolbar_);

    pointerLockPrompt_ = std::make_unique<PointerLockPrompt>(state.pointerLock);
    add_overlay(*pointerLockPrompt_);

    passwordSuggestions_ = std::make_unique<PasswordSuggestionOverlay>(
        PasswordSuggestionWindow{
            state, state.passwords, state.omnibar, state.find,
            [&state](const PasswordFillOffer& offer, const std::string& username) {
                state.passwordFill.fillFromSuggestionCard(offer, username);
            },
            [&state](const BrowserTab& tab, const std::string& origin, const Uuid& navigationID) {
                return state.passwordFill.isContextCurrent(tab, origin, navigationID);
            }},
        *this);

    // What the area shows: the selected tab's page, its load and error, the find bar, the split,
    // the top bar's room, the profile's tint and the preferences that choose pages.
    auto schedule = [this] { update_.schedule(); };
    // The first list names what counts on the selected tab, the second what counts on its web
    // page. A value that update() starts to read needs its signal in one of these lists or in the
    // one below, or its change goes unnoticed here.
    selection_ = std::make_unique<SelectedTabChanges>(
        SelectedTabChanges::of(state),
        [](BrowserTab& tab) {
            return SelectedTabChanges::Signals{
                &tab.page.changed(),     &tab.url.changed(),         &tab.readerArticle.changed(),
                &tab.readerDocument.changed(), &tab.loading.changed(), &tab.progress.changed(),
                &tab.navigationError.changed(), &tab.sleeping.changed(), &tab.title.changed(),
                &tab.customTitle.changed(), &tab.inElementFullscreen.changed()};
        },
        [](WebPage& page) {
            return SelectedTabChanges::Signals{&page.colorChanged(), &page.loadingChanged(), &page.progressChanged()};
        },
        schedule);
    // A sigc::connection does not disconnect when it is destroyed, and `schedule` holds `this`, so
    // the connections are kept for the destructor to cut.
    for (auto* published : {&state.find.visible.changed(), &state.split.browserSplit.changed(),
                            &state.sidebar.sidebarPresented.changed(), &state.selectedProfileID.changed(),
                            &state.application.profiles.changed(), &state.application.preferencesChanged()})
        observers_.push_back(published->connect(schedule));
    // The other half of a split shows its own page.
    observers_.push_back(state.tabStrip.recordUpdated.connect([this](const Uuid&, const Uuid&) {
        if (state_.split.browserSplit.get()) update_.schedule();
    }));
}

void PageArea::releaseFocus(Gtk::Widget& page) { releaseFocusWithin(page); }

// The order matters: the waiting update and the subscriptions go first, so nothing calls update()
// on a half-destroyed object; then the suggestions, which were built on this overlay, and last the
// pages.
PageArea::~PageArea() {
    update_.cancel();
    for (auto& observer : observers_) observer.disconnect();
    selection_.reset();
    passwordSuggestions_.reset();
    // The pages leave their parent before they go, so their own children are taken down with them.
    if (downloadsPage_) column_.remove(*downloadsPage_);
    if (libraryPage_) column_.remove(*libraryPage_);
    if (readerView_) column_.remove(*readerView_);
    if (startPage_) column_.remove(*startPage_);
}

// Shows the reader only when the tab has both an article and its document. A view of the same
// document id is kept across updates and just has its dark setting refreshed. Going from one
// document to another removes the view and builds a new one.
void PageArea::showReader(BrowserTab* tab) {
    const auto* document = tab && tab->readerArticle.get() ? &tab->readerDocument.get() : nullptr;
    bool shown = document && document->has_value();
    // `shown` is tested before the id is read, since `document` can be null or empty here.
    if (readerView_ && (!shown || readerView_->documentID() != (*document)->id)) {
        column_.remove(*readerView_);
        readerView_.reset();
    }
    if (!shown) return;
    bool dark = windowDrawsDark(state_);
    if (!readerView_) {
        readerView_ = std::make_unique<ReaderView>(*tab, **document, dark);
        column_.append(*readerView_);
    }
    readerView_->setDark(dark);
}

// The start page is named directly because update() blanks the placeholder's text while StartPage
// shows. A placeholder without a parent has been replaced by the web surface or the downloads
// page, and its old text no longer counts.
std::string PageArea::placeholderTitle() const {
    if (startPage_) return "start page";
    return placeholder_.get_parent() ? placeholderTitle_.get_text() : "";
}

void PageArea::showStartPage(bool shown) {
    // Compares what is wanted with what exists, so repeated updates keep the same StartPage.
    if (shown == static_cast<bool>(startPage_)) return;
    if (startPage_) {
        // The focus leaves the page before it goes, as for the library pages.
        releaseFocus(*startPage_);
        column_.remove(*startPage_);
        startPage_.reset();
        return;
    }
    startPage_ = std::make_unique<StartPage>(state_, false);
    column_.append(*startPage_);
}

// Keeps at most one library view, keyed by page name and tab id. The same page in two tabs has two
// keys, so moving between them builds a new view, while repeated updates of one tab keep it. A
// null tab, an open article or a page of another kind gives an empty key, which just removes the
// view.
void PageArea::showLibraryPage(BrowserTab* tab) {
    std::string identity;
    const bool ask = tab && tab->page.get() == BrowserPage::ask && aiPageShown();
    if (tab && !tab->readerArticle.get() &&
        (isLibraryPage(tab->page.get()) || settingsSection(tab->page.get()) || ask))
        identity = std::string(toString(tab->page.get())) + ":" + tab->id.toString();
    if (identity == libraryIdentity_) return;
    // The key is stored before the view is made. If makeLibraryPageView() returns null, later
    // updates with the same key do not try again, and update() shows the page's name instead.
    libraryIdentity_ = identity;
    if (libraryPage_) {
        // The keyboard focus leaves the page before it goes: a list the toolkit let go of later,
        // from a focus change, would find its rows gone with the page.
        releaseFocus(*libraryPage_);
        column_.remove(*libraryPage_);
        libraryPage_.reset();
    }
    if (identity.empty()) return;
    if (ask)
        libraryPage_ = std::make_unique<ChatGPTSearchView>(state_, TabChat::chatGPTSearchOf(*tab),
                                                           windowActions(state_));
    else
        libraryPage_ =
            makeLibraryPageView(tab->page.get(), state_, state_.library, windowActions(state_), defaults_);
    if (!libraryPage_) return;
    libraryPage_->set_hexpand(true);
    libraryPage_->set_vexpand(true);
    column_.append(*libraryPage_);
}

bool PageArea::aiPageShown() const { return state_.application.preferences().effectiveAiFeaturesEnabled(); }

bool PageArea::showsToolbar() const { return toolbar_->get_visible(); }

bool PageArea::showsErrorPage() const { return errorPage_.get_visible(); }

void PageArea::update(const Environment& environment) {
    // This run reads everything a scheduled one would, so a waiting one is dropped. The
    // environment is stored for the runs that update_ starts by itself.
    update_.cancel();
    environment_ = environment;
    selection_->follow();
    auto tab = state_.selectedTab();
    double topBar = state_.sidebar.topBarHeight(state_.preferences());
    bool find = state_.find.visible.get();
    // An open article rules out both webPage and downloadsPage, and the two exclude each other
    // because they ask for different page values. A web tab without an address takes the second
    // branch below.
    bool webPage = tab && tab->page.get() == BrowserPage::web && tab->url.get() && !tab->readerArticle.get();
    DownloadManager* downloads = state_.application.downloadManager();
    const bool downloadsPage =
        tab && !tab->readerArticle.get() && tab->page.get() == BrowserPage::downloads && downloads;
    // The downloads page leaves before anything else takes its place.
    if (!downloadsPage && downloadsPage_) {
        // Putting placeholder_ back here lets both branches below rely on it being in the column
        // whenever neither the surface nor the downloads page is.
        column_.remove(*downloadsPage_);
        downloadsPage_.reset();
        column_.append(placeholder_);
    }

    // The page: the web surface for a web page with an address, else a library page or a
    // placeholder.
    if (webPage) {
        showLibraryPage(nullptr);
        showReader(nullptr);
        showStartPage(false);
        if (!surface_) {
            surface_ =
                std::make_unique<BrowserWebSurface>(state_, state_.split, state_.omnibar, state_.sidebar);
            column_.remove(placeholder_);
            column_.append(*surface_);
        }
        auto identity = PageGeometry::surfaceIdentity(state_.split.active(), tab->id);
        // A surface made just above has no identity yet, so an empty identity_ must not lead to a
        // second build. Updating the same tab gives the same identity and keeps the surface.
        if (identity != identity_ && !identity_.empty()) {
            // A new identity is a new surface.
            column_.remove(*surface_);
            surface_ =
                std::make_unique<BrowserWebSurface>(state_, state_.split, state_.omnibar, state_.sidebar);
            column_.append(*surface_);
        }
        identity_ = identity;
        surface_->update(tab, PageGeometry::surfaceTopInset(find, topBar),
                         tintColor(state_.selectedProfileRecord()));
        passwordSuggestions_->setTopInset(PageGeometry::surfaceTopInset(find, topBar));
        // The surface is given its top inset itself, so the column needs no margin; the other
        // branch moves the whole column down instead.
        column_.set_margin_top(0);
    } else {
        if (surface_) {
            column_.remove(*surface_);
            surface_.reset();
            column_.append(placeholder_);
        }
        // Cleared so that the next web surface starts without an identity and is not rebuilt at
        // once.
        identity_.clear();
        showLibraryPage(tab.get());
        showReader(tab.get());
        // A tab without an address shows the start page; a built-in page without a view its own
        // name.
        std::string name;
        // With AI features off the ask page is the start page.
        const bool start = tab && !tab->readerArticle.get() && !libraryPage_ &&
                           (tab->page.get() == BrowserPage::web || tab->page.get() == BrowserPage::ask);
        // With no tab, an open article or a library view, the name stays empty and the placeholder
        // hides. A web tab without an address gets StartPage when startPageShown_ is set, else the
        // placeholder named "start page". Other pages without a view give their own name.
        if (tab && !tab->readerArticle.get() && !libraryPage_ && (!start || !startPageShown_))
            name = start ? "start page" : toString(tab->page.get());
        placeholderTitle_.set_text(name);
        placeholder_.set_visible(!name.empty());
        showStartPage(start && startPageShown_);
        if (startPage_) startPage_->setDark(environment.systemDark);
        if (downloadsPage && !downloadsPage_) {
            downloadsPage_ = std::make_unique<DownloadsView>(state_, *downloads);
            column_.remove(placeholder_);
            column_.append(*downloadsPage_);
        }
        column_.set_margin_top(static_cast<int>(
            PageGeometry::pageTopPadding(state_.sidebar.sidebarPresented.get(), find, false, topBar)));
    }

    // The find bar sits under the top bar, over the page; switching tabs gives a new bar.
    if (find && tab) {
        // A find bar belongs to one tab, so it is kept only while that tab stays selected.
        // Prepending puts it above the page in the column, and its margin clears the top bar.
        if (!findBar_ || findBar_->tab() != tab.get()) {
            if (findBar_) column_.remove(*findBar_);
            findBar_ = std::make_unique<PageFindBar>(state_, state_.find, state_.omnibar, tab);
            column_.prepend(*findBar_);
        }
        findBar_->set_margin_top(static_cast<int>(topBar));
        findBar_->update();
    } else if (findBar_) {
        column_.remove(*findBar_);
        findBar_.reset();
    }

    // The grey is the fallback for a tab without a web view, or whose page gives no colour of its
    // own.
    RgbaColor ground = greyColor(environment.systemDark ? 0.12 : 1);
    if (tab && tab->existingWebView())
        if (auto color = tab->existingWebView()->underPageBackgroundColor()) ground = *color;
    background_->setColor(ground, 1);

    toolbar_->set_visible(topBar > 0);
    if (topBar > 0) toolbar_->update(environment.systemDark, environment.reduceTransparency);

    bool loading = tab && tab->loading.get();
    loadingBar_->set_visible(loading);
    if (loading) {
        // Before the first layout get_width() is 0, so the window's width is used. The result is
        // cut to whole pixels.
        double width = get_width() > 0 ? get_width() : environment.windowWidth;
        loadingBar_->set_size_request(
            static_cast<int>(PageGeometry::loadingBarWidth(width, tab->progress.get())), 2);
        loadingBar_->setColor(tintColor(state_.selectedProfileRecord()), 1);
    }

    // Only visibility changes here: the page views chosen above stay in the column beneath the
    // error page.
    bool failed = tab && tab->navigationError.get().has_value();
    errorPage_.set_visible(failed);
    if (failed) errorText_.set_text(*tab->navigationError.get());
}

}  // namespace mirl
