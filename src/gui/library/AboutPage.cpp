#include "gui/library/AboutPage.h"

#include <gtkmm/image.h>
#include <gtkmm/separator.h>

#include "core/library/LibraryPages.h"
#include "core/ui/AboutLinks.h"
#include "core/ui/AboutVersion.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/app/AppIcon.h"
#include "gui/library/LibraryHeader.h"
#include "gui/privacy/CookieManagerView.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/WidthClamp.h"
#include "gui/updates/UpdateStatusWindow.h"

namespace mirl {

namespace {

constexpr int contentWidth = 560;
constexpr int contentPadding = 28;
constexpr int tileMinimumWidth = 200;

Gtk::Label* aboutLabel(const std::string& content, const char* style, bool secondary = false) {
    auto* label = Gtk::make_managed<Gtk::Label>(content);
    label->add_css_class(style);
    if (secondary) label->add_css_class("mirl-secondary");
    label->set_xalign(0);
    return label;
}

}  // namespace

AboutBrowserContents::AboutBrowserContents(WindowContext& state, WindowActions actions,
                                           std::function<void(const Url&)> openLink, UserDefaults* defaults)
    : state_(state), actions_(std::move(actions)), openLink_(std::move(openLink)), defaults_(defaults) {
    installLibraryStyles();
    set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    set_vexpand(true);
    set_hexpand(true);

    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 20);
    auto* logo = Gtk::make_managed<Gtk::Image>();
    showAppIcon(*logo, 64);
    header->append(*logo);
    auto* names = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 5);
    names->set_valign(Gtk::Align::CENTER);
    names->append(*aboutLabel("mirl", "mirl-about-name"));
    names->append(*aboutLabel("a browser for Linux", "mirl-about-tagline", true));
    version_.set_text(aboutVersionText(appShortVersion(), appBuildNumber()));
    version_.add_css_class("mirl-about-version");
    version_.add_css_class("mirl-secondary");
    version_.set_xalign(0);
    version_.set_selectable(true);
    version_.set_focusable(false);
    names->append(version_);
    header->append(*names);
    column_.append(*header);

    updates_.set_label("check for updates…");
    updates_.set_halign(Gtk::Align::START);
    bindCheckForUpdatesButton(updates_);
    setAccessibleLabel(updates_, "check for updates…");
    column_.append(updates_);
    column_.append(*Gtk::make_managed<Gtk::Separator>());

    auto* pages = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    pages->append(*aboutLabel("inside mirl", "mirl-about-heading", true));
    grid_.set_selection_mode(Gtk::SelectionMode::NONE);
    grid_.set_homogeneous(true);
    grid_.set_column_spacing(12);
    grid_.set_row_spacing(12);
    grid_.set_min_children_per_line(1);
    grid_.set_max_children_per_line(8);
    pages->append(grid_);
    column_.append(*pages);
    column_.append(*Gtk::make_managed<Gtk::Separator>());

    auto* credits = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    credits->append(*aboutLabel("designed and developed by", "mirl-about-credits", true));
    auto& designer = addLink(*credits, aboutDesignerName, developerSiteURL(), aboutDesignerName);
    designer.set_halign(Gtk::Align::START);
    auto* links = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 18);
    addLink(*links, "website", aboutSiteURL(), "website");
    addLink(*links, "report a bug", reportProblemURL(), "report a bug");
    addLink(*links, "source", sourceRepositoryURL(), "source on GitHub");
    credits->append(*links);
    column_.append(*credits);

    column_.set_margin_top(contentPadding);
    column_.set_margin_bottom(contentPadding);
    auto* clamp = Gtk::make_managed<WidthClamp>(column_, contentWidth, contentPadding);
    set_child(*clamp);

    rebuildTiles();
    preferences_ = state_.application.preferencesChanged().connect([this] { tilesUpdate_.schedule(); });
}

AboutBrowserContents::~AboutBrowserContents() {
    preferences_.disconnect();
    // The clamp lets the column, a member, go while it still exists.
    unset_child();
}

Gtk::Button& AboutBrowserContents::addLink(Gtk::Box& row, const std::string& label, const Url& url,
                                           const std::string& accessible) {
    auto* button = Gtk::make_managed<Gtk::Button>(label);
    button->add_css_class("mirl-about-link");
    setAccessibleLabel(*button, accessible);
    button->set_tooltip_text(accessible);
    button->signal_clicked().connect([this, url] {
        if (openLink_) openLink_(url);
    });
    row.append(*button);
    links_.push_back(button);
    return *button;
}

void AboutBrowserContents::rebuildTiles() {
    auto tiles = aboutPageTiles(state_.application.preferences());
    if (tiles == shownTiles_ && !tiles_.empty()) return;
    shownTiles_ = tiles;
    while (auto* child = grid_.get_first_child()) grid_.remove(*child);
    tiles_.clear();
    for (auto page : tiles) {
        auto* tile = Gtk::make_managed<Gtk::Button>();
        tile->add_css_class("mirl-about-tile");
        tile->set_tooltip_text(summary(page));
        setAccessibleLabel(*tile, title(page));
        tile->set_size_request(tileMinimumWidth, -1);
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* icon = Gtk::make_managed<TarnveldIcon>(pageIcon(page), 20, std::nullopt, false, defaults_);
        icon->add_css_class("mirl-secondary");
        row->append(*icon);
        auto* texts = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        texts->set_hexpand(true);
        texts->append(*aboutLabel(title(page), "mirl-about-tile-title"));
        texts->append(*aboutLabel(address(page), "mirl-about-tile-address", true));
        row->append(*texts);
        auto* forward = Gtk::make_managed<TarnveldIcon>(MirlIcon::forward, 12, std::nullopt, false, defaults_);
        forward->add_css_class("mirl-tertiary");
        forward->set_valign(Gtk::Align::CENTER);
        row->append(*forward);
        tile->set_child(*row);
        tile->signal_clicked().connect([this, page] { actions_.openPage(page); });
        grid_.append(*tile);
        tiles_.emplace_back(page, tile);
    }
}

AboutPage::AboutPage(WindowContext& state, WindowActions actions, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL), actions_(std::move(actions)) {
    installLibraryStyles();
    add_css_class("mirl-library-page");
    set_name("about-page");
    header_ = std::make_unique<LibraryHeader>(libraryPageTitle(BrowserPage::about), MirlIcon::info, defaults);
    append(*header_);
    contents_ = std::make_unique<AboutBrowserContents>(
        state, actions_, [this](const Url& url) { openLink(url); }, defaults);
    append(*contents_);
}

AboutPage::~AboutPage() = default;

void AboutPage::openLink(const Url& url) { actions_.openTab(url, std::nullopt); }

CookiePage::CookiePage(WindowContext& state, WindowActions actions, UserDefaults* defaults)
    : Gtk::Box(Gtk::Orientation::VERTICAL) {
    installLibraryStyles();
    add_css_class("mirl-library-page");
    set_name("cookies-page");
    header_ = std::make_unique<LibraryHeader>(libraryPageTitle(BrowserPage::cookies), MirlIcon::cookie, defaults);
    append(*header_);
    manager_ = std::make_unique<CookieManagerView>(state, std::move(actions), defaults);
    append(*manager_);
}

CookiePage::~CookiePage() = default;

}  // namespace mirl
