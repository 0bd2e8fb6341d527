#include "gui/import/ProfileImportView.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/dropdown.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/icontheme.h>
#include <gtkmm/image.h>
#include <gtkmm/separator.h>
#include <gtkmm/signallistitemfactory.h>
#include <gtkmm/spinner.h>
#include <gtkmm/stringlist.h>
#include <gtkmm/stringobject.h>
#include <gtkmm/switch.h>

#include <algorithm>
#include <cstdio>

#include "core/import/ImportSource.h"
#include "core/profiles/ProfileTint.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"
#include "gui/ui/WidthClamp.h"
#include "gui/windows/AuxiliaryWindows.h"
#include "platform/ChromiumCookieKey.h"
#include "platform/DesktopBrowserApplications.h"

namespace mirl {

namespace {

constexpr int sheetWidth = 520;
constexpr int columnWidth = sheetWidth - 48;
constexpr int contentLimit = 430;

Gtk::Label& label(Gtk::Box& into, const std::string& text, const char* cssClass = nullptr) {
    auto* made = Gtk::make_managed<Gtk::Label>(text);
    made->set_xalign(0);
    made->set_wrap(true);
    made->set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    made->set_max_width_chars(60);
    if (cssClass) made->add_css_class(cssClass);
    into.append(*made);
    return *made;
}

Gtk::Button& button(Gtk::Box& into, const std::string& text, std::function<void()> action) {
    auto* made = Gtk::make_managed<Gtk::Button>(text);
    setHelpText(*made, text);
    made->signal_clicked().connect(std::move(action));
    into.append(*made);
    return *made;
}

// The desktop entry's icon: a theme name or a file; a globe when the theme has neither.
Gtk::Widget& browserIcon(const ImportBrowser& browser, int size) {
    const bool file = !browser.icon.empty() && browser.icon.front() == '/';
    auto theme = Gtk::IconTheme::get_for_display(Gdk::Display::get_default());
    if (!file && (browser.icon.empty() || !theme->has_icon(browser.icon))) {
        auto* globe = Gtk::make_managed<TarnveldIcon>(MirlIcon::globe, size * 0.7);
        globe->set_size_request(size, size);
        return *globe;
    }
    auto* image = Gtk::make_managed<Gtk::Image>();
    if (file)
        image->set(browser.icon);
    else
        image->set_from_icon_name(browser.icon);
    image->set_pixel_size(size);
    hideFromAccessibility(*image);
    return *image;
}

Glib::RefPtr<Gtk::ListItemFactory> profileNameFactory(bool shortened) {
    auto factory = Gtk::SignalListItemFactory::create();
    factory->signal_setup().connect([shortened](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* text = Gtk::make_managed<Gtk::Label>();
        text->set_xalign(0);
        if (shortened) text->set_ellipsize(Pango::EllipsizeMode::END);
        item->set_child(*text);
    });
    factory->signal_bind().connect([](const Glib::RefPtr<Gtk::ListItem>& item) {
        auto* text = dynamic_cast<Gtk::Label*>(item->get_child());
        auto name = std::dynamic_pointer_cast<Gtk::StringObject>(item->get_item());
        if (text && name) text->set_text(name->get_string());
    });
    return factory;
}

std::string cssColor(const RgbaColor& color) {
    char text[64];
    std::snprintf(text, sizeof text, "rgba(%d,%d,%d,%.3f)", static_cast<int>(color.red * 255 + 0.5),
                  static_cast<int>(color.green * 255 + 0.5), static_cast<int>(color.blue * 255 + 0.5),
                  color.alpha);
    return text;
}

}  // namespace

ProfileImportSheet::Services desktopImportServices(BrowserWindowState& window) {
    auto& application = window.application;
    return {
        .installedBrowsers = [] { return importBrowsers(desktopBrowserApplications(), importHomeFolders()); },
        .readBrowser = [](const ImportBrowser& browser,
                          const std::optional<std::string>& key) { return readImportProfiles(browser, key); },
        .checkAccess = [](const ImportBrowser& browser) { return dataAccessOf(scanProfiles(browser, true)); },
        .readSource = [](const std::filesystem::path& location) { return readImportSource(location); },
        .cookieKey =
            [](const ImportBrowser& browser) {
                return readChromiumCookieKey(browser.safeStorageService.value_or(std::string()));
            },
        .profiles = [&application]() -> const std::vector<Profile>& { return application.profiles.get(); },
        .busyProfileIDs = [&application]() -> const std::set<Uuid>& {
            return application.busyProfileIDs.get();
        },
        .importPreviews =
            [weak = window.weakHandle()](const ImportRequest& request, ImportCompletion done) {
                if (auto* window = Lifetime<BrowserWindowState>::get(weak))
                    window->importPreviews(request, std::move(done));
            },
    };
}

ProfileImportView::ProfileImportView(Gtk::Window* parent, BrowserWindowState& window,
                                     ProfileImportSheet::Services services,
                                     std::optional<ProfileImportPreview> preview, bool prefersNewProfile)
    : window_(window) {
    auto& environment = window.application.environment();
    sheet_ = std::make_unique<ProfileImportSheet>(std::move(services), environment.mainQueue,
                                                  environment.background, window.selectedProfileID.get(),
                                                  std::move(preview), prefersNewProfile);
    set_name("import-sheet");
    set_title("import browsing data");
    set_modal(true);
    set_resizable(false);
    setParentWindow(*this, parent);
    set_default_size(sheetWidth, -1);
    installStyleSheet("css/import.css");
    add_css_class("mirl-import-sheet");

    column_.set_spacing(24);
    column_.set_size_request(columnWidth, -1);
    // The column keeps its width whatever its texts would like: a long browser or profile name
    // wraps inside it instead of widening the sheet past what its content was laid out for.
    clamp_.set_margin(24);
    set_child(clamp_);

    steps_.set_spacing(5);
    steps_.set_valign(Gtk::Align::CENTER);
    steps_.set_hexpand(true);
    header_.append(steps_);
    close_.set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::close, 14));
    close_.add_css_class("flat");
    setHelpText(close_, "close import");
    close_.signal_clicked().connect([this] { sheet_->close(); });
    header_.append(close_);
    column_.append(header_);

    auto* titles = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    title_.add_css_class("mirl-import-title");
    subtitle_.set_xalign(0);
    subtitle_.set_wrap(true);
    subtitle_.set_wrap_mode(Pango::WrapMode::WORD_CHAR);
    subtitle_.add_css_class("mirl-import-subtitle");
    titles->append(title_);
    titles->append(subtitle_);
    column_.append(*titles);

    scroller_.set_policy(Gtk::PolicyType::NEVER, Gtk::PolicyType::AUTOMATIC);
    scroller_.set_propagate_natural_height(true);
    content_.set_spacing(12);
    scroller_.set_child(content_);
    column_.append(scroller_);

    error_.set_xalign(0);
    error_.set_wrap(true);
    error_.add_css_class("mirl-import-error");
    column_.append(error_);

    footer_.set_spacing(8);
    footerLeading_.set_spacing(8);
    footerLeading_.set_hexpand(true);
    footer_.append(footerLeading_);
    cancel_.set_label("cancel");
    setHelpText(cancel_, "cancel");
    cancel_.signal_clicked().connect([this] { sheet_->close(); });
    footer_.append(cancel_);
    primary_.add_css_class("suggested-action");
    primary_.signal_clicked().connect([this] {
        if (sheet_->step == 1)
            sheet_->requestImport();
        else if (sheet_->step == 2)
            sheet_->finish();
    });
    footer_.append(primary_);
    column_.append(footer_);

    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval == GDK_KEY_Escape) {
                if (sheet_->step < 2) sheet_->close();
                return true;
            }
            if ((keyval == GDK_KEY_Return || keyval == GDK_KEY_KP_Enter) && primary_.get_visible() &&
                primary_.get_sensitive() && !(nameField_ && nameField_->has_focus())) {
                primary_.activate();
                return true;
            }
            return false;
        },
        false);
    add_controller(keys);
    signal_close_request().connect(
        [this] {
            if (!sheet_->mayClose()) return true;
            sheet_->close();
            return true;
        },
        false);

    sheet_->changed.connect([this] { update_.schedule(); });
    sheet_->dismissed.connect([this] { closeSheet(); });
    signal_map().connect([this] { sheet_->appear(); });
    render();
}

ProfileImportView::~ProfileImportView() {
    lifetime_.end();
    if (accessHelp_) accessHelp_->hide();
    if (confirmation_) confirmation_->dismiss();
    if (chooser_) chooser_->hide();
}

void ProfileImportView::closeSheet() {
    if (closing_) return;
    closing_ = true;
    sheet_->disappear();
    if (chooser_) chooser_->hide();
    if (accessHelp_) accessHelp_->hide();
    hide();
    if (auto done = closed) done();
}

void ProfileImportView::render() {
    if (closing_) return;
    renderHeader();
    if (auto signature = contentSignature(); signature != shownContent_) {
        shownContent_ = signature;
        renderContent();
        fitContentHeight();
    }
    error_.set_visible(sheet_->showsErrorLine());
    if (sheet_->showsErrorLine()) {
        error_.set_text(*sheet_->error);
        setHelpText(error_, "import error: " + *sheet_->error);
    }
    renderFooter();
    if (sheet_->confirmImport && !confirmation_) showConfirmation();
    renderAccessHelp();
}

RgbaColor ProfileImportView::sheetBackground() {
    Gdk::RGBA colour;
    auto style = get_style_context();
    if (!style->lookup_color("window_bg_color", colour) && !style->lookup_color("theme_bg_color", colour))
        return {1, 1, 1, 1};
    return {colour.get_red(), colour.get_green(), colour.get_blue(), 1};
}

// The step content takes its own height at the column's width, up to the limit past which it
// scrolls.
void ProfileImportView::fitContentHeight() {
    int minimum = 0, natural = 0, ignored = 0;
    content_.measure(Gtk::Orientation::VERTICAL, columnWidth, minimum, natural, ignored, ignored);
    const int height = std::min(natural, contentLimit);
    scroller_.set_min_content_height(-1);
    scroller_.set_max_content_height(std::max(height, 1));
    scroller_.set_min_content_height(height);
    // A window on the screen keeps its size when its content grows, and the display may let a
    // request made while another is on its way go unanswered: it is asked until it has the size.
    if (get_mapped() && !fitting_) {
        fitting_ = true;
        add_tick_callback([this](const Glib::RefPtr<Gdk::FrameClock>&) {
            auto* child = get_child();
            int minimum = 0, natural = 0, ignored = 0;
            child->measure(Gtk::Orientation::VERTICAL, sheetWidth, minimum, natural, ignored, ignored);
            const int held = child->get_height() + child->get_margin_top() + child->get_margin_bottom();
            if (held == natural) {
                fitting_ = false;
                return false;
            }
            set_default_size(sheetWidth, natural);
            queue_resize();
            return true;
        });
    }
}

void ProfileImportView::renderAccessHelp() {
    const auto& sheet = *sheet_;
    if (!sheet.requestingAccess) {
        if (accessHelp_) {
            accessHelp_->hide();
            accessHelp_.reset();
        }
        return;
    }
    if (!accessHelp_) {
        accessHelp_ = std::make_unique<Gtk::Window>();
        accessHelp_->set_name("import-access-help");
        accessHelp_->set_title("access help");
        accessHelp_->set_modal(true);
        accessHelp_->set_resizable(false);
        setParentWindow(*accessHelp_, this);
        accessHelp_->set_default_size(510, -1);
        accessHelp_->add_css_class("mirl-import-sheet");
        accessHelp_->signal_close_request().connect(
            [this] {
                sheet_->cancelAccessHelp();
                return true;
            },
            false);
        accessHelp_->present();
    }
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 18);
    column->set_margin(28);
    column->set_size_request(510 - 56, -1);
    label(*column, sheet.accessHelpTitle(), "mirl-import-access-title");
    label(*column,
          "choose the browser’s data folder to allow access for this import. passwords aren’t included in "
          "this importer.",
          "dim-label");
    if (sheet.selectedBrowser) {
        auto browser = *sheet.selectedBrowser;
        auto& choose = button(*column, "choose " + browser.name + " data folder…",
                              [this, browser] { chooseFile(true, browser); });
        choose.add_css_class("suggested-action");
        choose.set_halign(Gtk::Align::START);
        choose.set_sensitive(!sheet.panelOpen);
    }
    if (sheet.checkingAccess) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        spinner->set_halign(Gtk::Align::START);
        column->append(*spinner);
    } else if (auto status = sheet.accessStatusLine()) {
        label(*column, *status, "dim-label");
    }
    column->append(*Gtk::make_managed<Gtk::Separator>());
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    button(*buttons, "cancel", [this] { sheet_->cancelAccessHelp(); });
    auto* space = Gtk::make_managed<Gtk::Box>();
    space->set_hexpand(true);
    buttons->append(*space);
    button(*buttons, "check source access", [this] {
        sheet_->recheckAccess();
    }).set_sensitive(!sheet.checkingAccess && !sheet.busy);
    if (sheet.offersContinue()) {
        auto& next = button(*buttons, "continue", [this] { sheet_->continueAfterAccess(); });
        next.add_css_class("suggested-action");
        next.set_sensitive(!sheet.busy);
    }
    column->append(*buttons);
    accessHelp_->set_child(*column);
}

void ProfileImportView::renderHeader() {
    const auto& sheet = *sheet_;
    while (auto* child = steps_.get_first_child()) steps_.remove(*child);
    for (int index = 0; index < 3; ++index) {
        auto* capsule = Gtk::make_managed<Gtk::Box>();
        capsule->set_size_request(24, 3);
        capsule->set_valign(Gtk::Align::CENTER);
        capsule->add_css_class("mirl-import-step");
        if (sheet.step >= index) capsule->add_css_class("reached");
        capsule->get_style_context()->add_provider(tintProvider_,
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        steps_.append(*capsule);
    }
    // The reached capsules take the tint of the profile the window shows.
    // The completion's text takes it too, as dark or light as it must be to read on the sheet.
    const auto tintColour = tintColor(window_.selectedProfileRecord());
    const auto tint = cssColor(tintColour);
    // A little past 4.5:1, so that the colour keeps it once written with 8-bit components.
    const auto text = cssColor(legibleOn(tintColour, sheetBackground(), 4.6));
    if (tint + text != shownTint_) {
        shownTint_ = tint + text;
        tintProvider_->load_from_data(".mirl-import-step.reached { background-color: " + tint +
                                      "; } .mirl-import-done { color: " + text + "; }");
    }
    setAccessibleLabel(steps_, sheet.stepLabel());
    close_.set_sensitive(sheet.mayClose());
    title_.set_text(sheet.title());
    subtitle_.set_text(sheet.subtitle());
}

std::string ProfileImportView::contentSignature() const {
    const auto& s = *sheet_;
    std::string signature = std::to_string(s.step) + "|" + (s.selectedBrowser ? s.selectedBrowser->id : "-") +
                            "|" + std::to_string(s.busy) + std::to_string(s.scanning) +
                            std::to_string(s.panelOpen) + "|" + std::to_string(s.browsers.size()) + "|" +
                            std::to_string(s.previews.size()) + "|" + std::to_string(s.selected) +
                            std::to_string(s.importAll) + std::to_string(s.newProfile) +
                            std::to_string(s.history) + std::to_string(s.bookmarks) +
                            std::to_string(s.cookies) + std::to_string(s.tabs) + "|" + s.error.value_or("") +
                            "|" + std::to_string(s.dataAccess ? static_cast<int>(*s.dataAccess) : -1) + "|" +
                            std::to_string(s.completedNames.size()) + "|" + s.operationID.toString() + "|" +
                            std::to_string(s.historyCount()) + "," + std::to_string(s.bookmarkCount()) + "," +
                            std::to_string(s.cookieCount()) + "," + std::to_string(s.tabCount());
    // A read that ends where the last one did still brings other previews.
    for (const auto& warning : s.warningList()) signature += "|" + warning;
    for (const auto& browser : s.browsers) signature += "|" + browser.id;
    return signature;
}

void ProfileImportView::renderContent() {
    nameField_ = nullptr;
    while (auto* child = content_.get_first_child()) content_.remove(*child);
    const auto& sheet = *sheet_;
    if (sheet.step == 0 && sheet.selectedBrowser) {
        showBrowserPane(content_);
    } else if (sheet.step == 0) {
        showSources(content_);
    } else if (sheet.step == 1 && sheet.preview()) {
        showOptions(content_);
    } else if (sheet.step == 2) {
        std::string names;
        for (const auto& name : sheet.completedNames) names += (names.empty() ? "" : ", ") + name;
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        line->set_margin_top(8);
        line->set_margin_bottom(8);
        auto* mark = Gtk::make_managed<Gtk::Image>();
        mark->set_from_icon_name("emblem-ok-symbolic");
        auto& text = label(*line, "ready in " + names, "mirl-import-done");
        for (Gtk::Widget* tinted : {static_cast<Gtk::Widget*>(mark), static_cast<Gtk::Widget*>(&text)}) {
            tinted->add_css_class("mirl-import-done");
            tinted->get_style_context()->add_provider(tintProvider_,
                                                      GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        }
        line->insert_child_at_start(*mark);
        content_.append(*line);
    }
}

void ProfileImportView::showSources(Gtk::Box& into) {
    auto& sheet = *sheet_;
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    label(*header, "installed browsers", "mirl-import-heading").set_hexpand(true);
    if (sheet.scanning) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        header->append(*spinner);
    }
    button(*header, "scan again", [this] { sheet_->scan(); }).set_sensitive(!sheet.scanning && !sheet.busy);
    into.append(*header);

    auto* rows = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
    for (const auto& browser : sheet.browsers) {
        auto* row = Gtk::make_managed<Gtk::Button>();
        row->add_css_class("mirl-import-browser");
        if (sheet.selectedBrowser && sheet.selectedBrowser->id == browser.id) row->add_css_class("selected");
        setHelpText(*row, browser.name);
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        line->append(browserIcon(browser, 36));
        auto& name = label(*line, browser.name, "mirl-import-browser-name");
        name.set_hexpand(true);
        line->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::forward, 14));
        row->set_child(*line);
        row->set_sensitive(!sheet.busy && !sheet.panelOpen);
        row->signal_clicked().connect([this, browser] { sheet_->load(browser, std::nullopt, std::nullopt); });
        rows->append(*row);
    }
    into.append(*rows);
    if (sheet.browsers.empty() && !sheet.scanning)
        label(into, "no browsers found. choose a profile folder or bookmarks export below.", "dim-label");
    auto* divider = Gtk::make_managed<Gtk::Separator>();
    divider->set_margin_top(4);
    divider->set_margin_bottom(4);
    into.append(*divider);
    auto& choose = button(into, "choose file or folder…", [this] { chooseFile(false, std::nullopt); });
    choose.set_halign(Gtk::Align::START);
    choose.set_sensitive(!sheet.busy && !sheet.panelOpen);
    label(into,
          "close the source browser before importing. your data stays on this computer; source files stay "
          "untouched.",
          "dim-label");
}

void ProfileImportView::showBrowserPane(Gtk::Box& into) {
    auto& sheet = *sheet_;
    const auto& browser = *sheet.selectedBrowser;
    into.set_spacing(16);
    auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
    header->append(browserIcon(browser, 40));
    auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
    label(*lines, browser.name, "mirl-import-browser-name");
    label(*lines, sheet.busy ? "reading browsing data…" : "choose a data folder", "dim-label");
    header->append(*lines);
    into.append(*header);
    if (sheet.busy) return;
    if (sheet.dataAccess == DataAccess::denied)
        label(into, "allow folder access", "mirl-import-browser-name");
    label(into, sheet.browserPaneMessage(), "dim-label");
    label(into,
          "mirl reads the folder you choose. your source files stay untouched; passwords aren’t included.",
          "dim-label");
    auto& choose = button(into, "choose data folder…", [this, browser] { chooseFile(true, browser); });
    choose.add_css_class("suggested-action");
    choose.set_halign(Gtk::Align::START);
    choose.set_sensitive(!sheet.panelOpen);
    auto* others = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    button(*others, "choose an export…", [this] {
        chooseFile(false, std::nullopt);
    }).set_sensitive(!sheet.panelOpen);
    if (sheet.offersAccessHelp()) button(*others, "access help…", [this] { sheet_->showAccessHelp(); });
    into.append(*others);
}

void ProfileImportView::showOptions(Gtk::Box& into) {
    auto& sheet = *sheet_;
    const auto& previews = sheet.previews;
    into.set_spacing(12);
    auto* pane = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 12);
    pane->set_sensitive(!sheet.busy);
    into.append(*pane);
    if (previews.size() >= 2) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        label(*row, "source profile").set_hexpand(true);
        std::vector<Glib::ustring> names;
        for (const auto& preview : previews) names.push_back(preview.name);
        auto* picker = Gtk::make_managed<Gtk::DropDown>(Gtk::StringList::create(names));
        // A long profile name is cut short in the button, never widening the sheet; the list
        // shows it whole.
        picker->set_factory(profileNameFactory(true));
        picker->set_list_factory(profileNameFactory(false));
        picker->set_selected(static_cast<guint>(sheet.selected));
        setHelpText(*picker, "source profile");
        picker->property_selected().signal_changed().connect(
            [this, picker] { sheet_->setSelected(picker->get_selected()); });
        row->append(*picker);
        pane->append(*row);
        auto* all = Gtk::make_managed<Gtk::CheckButton>("import every profile / space");
        setHelpText(*all, "import every profile / space");
        all->set_active(sheet.importAll);
        all->set_sensitive(sheet.room() >= previews.size());
        all->signal_toggled().connect([this, all] { sheet_->setImportAll(all->get_active()); });
        pane->append(*all);
        if (sheet.room() < previews.size())
            label(
                *pane,
                "choose one profile at a time; mirl has room for " + std::to_string(sheet.room()) + " more.",
                "dim-label");
    }
    auto* create = Gtk::make_managed<Gtk::CheckButton>("create a new profile");
    setHelpText(*create, "create a new profile");
    create->set_active(sheet.newProfile);
    create->set_sensitive(!sheet.importAll && sheet.room() > 0);
    create->signal_toggled().connect([this, create] { sheet_->setNewProfile(create->get_active()); });
    pane->append(*create);
    if (!sheet.importAll && !sheet.newProfile) {
        label(*pane, "importing into " + sheet.destinationName(), "dim-label");
    } else if (!sheet.importAll) {
        nameField_ = Gtk::make_managed<Gtk::Entry>();
        nameField_->set_placeholder_text("profile name");
        setHelpText(*nameField_, "profile name");
        nameField_->set_text(sheet.name);
        nameField_->signal_changed().connect([this] {
            sheet_->name = nameField_->get_text();
            renderFooter();
        });
        pane->append(*nameField_);
    }
    pane->append(*Gtk::make_managed<Gtk::Separator>());

    auto dataRow = [&](MirlIcon icon, const std::string& title, const std::string& detail, bool on,
                       bool enabled, std::function<void(bool)> set) {
        auto* toggle = Gtk::make_managed<Gtk::CheckButton>();
        auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
        auto* glyph = Gtk::make_managed<TarnveldIcon>(icon, 16);
        glyph->set_size_request(20, -1);
        line->append(*glyph);
        label(*line, title).set_hexpand(true);
        label(*line, detail, "mirl-import-detail");
        toggle->set_child(*line);
        toggle->set_active(on && enabled);
        toggle->set_sensitive(enabled);
        setHelpText(*toggle, title);
        toggle->signal_toggled().connect([this, toggle, set = std::move(set)] {
            set(toggle->get_active());
            sheet_->changed.emit();
        });
        pane->append(*toggle);
    };
    dataRow(MirlIcon::history, "history", sheet.historyDetail(), sheet.history, sheet.historyCount() > 0,
            [this](bool on) { sheet_->history = on; });
    dataRow(MirlIcon::favorite, "bookmarks", sheet.bookmarkDetail(), sheet.bookmarks,
            sheet.bookmarkCount() > 0, [this](bool on) { sheet_->bookmarks = on; });
    dataRow(MirlIcon::cookie, "cookies", sheet.cookieDetail(), sheet.cookies,
            sheet.cookieCount() > 0 && (sheet.importAll || sheet.newProfile),
            [this](bool on) { sheet_->cookies = on; });
    if (sheet.cookieCount() >= 1 && !sheet.importAll && !sheet.newProfile)
        label(*pane, "create a new profile to import cookies and keep existing sign-ins untouched.",
              "mirl-import-note");
    dataRow(MirlIcon::profiles, "import saved tabs", sheet.tabDetail(), sheet.tabs, sheet.tabCount() > 0,
            [this](bool on) { sheet_->tabs = on; });
    if (sheet.tabs) label(*pane, "opening tabs contacts those websites.", "mirl-import-note");
    if (sheet.offersUnlockCookies()) {
        auto& unlock = button(*pane, "unlock encrypted cookies…",
                              [this] { sheet_->unlockEncryptedCookies(*sheet_->selectedBrowser); });
        unlock.set_halign(Gtk::Align::START);
    }
    if (sheet.cookies)
        label(*pane, "cookies can sign you in to websites in the new profile.", "mirl-import-note");
    for (const auto& warning : sheet.warningList()) label(*pane, warning, "mirl-import-note");
    if (sheet.offersAnotherDataFolder()) {
        auto& another = button(*pane, "choose another data folder…",
                               [this] { chooseFile(true, sheet_->selectedBrowser); });
        another.set_halign(Gtk::Align::START);
    }
}

void ProfileImportView::renderFooter() {
    const auto& sheet = *sheet_;
    while (auto* child = footerLeading_.get_first_child()) footerLeading_.remove(*child);
    if (sheet.busy) {
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        spinner->start();
        footerLeading_.append(*spinner);
        label(footerLeading_, sheet.progressText(), "dim-label");
    } else if (sheet.step == 1 || (sheet.step == 0 && sheet.selectedBrowser)) {
        button(footerLeading_, "back", [this] { sheet_->goBack(); }).add_css_class("flat");
    }
    cancel_.set_visible(sheet.step < 2);
    cancel_.set_sensitive(sheet.mayClose());
    primary_.set_visible(sheet.step >= 1);
    const std::string primaryText = sheet.step == 1 ? "import selected data…" : "done";
    primary_.set_label(primaryText);
    setHelpText(primary_, primaryText);
    primary_.set_sensitive(sheet.step == 2 || (!sheet.busy && sheet.canImport()));
}

void ProfileImportView::showConfirmation() {
    DestructiveAlert::AlertTexts texts{
        .message = "import selected data?",
        .informativeText = sheet_->importSummary(),
        .buttons = {"import data", "cancel"},
        .destructiveButton = std::nullopt,
        .cancelButton = 1,
        .suppressionTitle = std::nullopt,
    };
    confirmation_ =
        DestructiveAlert::presentAlert(this, texts, lifetime_.guard([](ProfileImportView& view, int answer) {
            view.confirmation_ = nullptr;
            if (answer == 1000) {
                view.sheet_->commitImport();
            } else {
                view.sheet_->confirmImport = false;
                view.render();
            }
        }));
}

void ProfileImportView::chooseFile(bool folders, const std::optional<ImportBrowser>& forBrowser) {
    if (sheet_->panelOpen) return;
    std::string message = "choose a profile folder or browsing-data export";
    if (folders && forBrowser)
        message = "choose " + forBrowser->name +
                  "’s data folder or a profile inside it. mirl reads this folder only "
                  "for importing.";
    chooser_ = Gtk::FileChooserNative::create(
        message, *this, folders ? Gtk::FileChooser::Action::SELECT_FOLDER : Gtk::FileChooser::Action::OPEN,
        "allow and preview", "cancel");
    chooser_->set_modal(true);
    if (folders && forBrowser)
        if (auto start = preferredDataFolder(*forBrowser); start && std::filesystem::is_directory(*start))
            chooser_->set_current_folder(Gio::File::create_for_path(start->string()));
    sheet_->panelOpen = true;
    render();
    chooser_->signal_response().connect(
        lifetime_.guard([folders, forBrowser](ProfileImportView& view, int response) {
            auto file = response == Gtk::ResponseType::ACCEPT ? view.chooser_->get_file() : nullptr;
            view.sheet_->panelOpen = false;
            view.chooser_->hide();
            if (!file || file->get_path().empty()) {
                view.render();
                return;
            }
            std::filesystem::path chosen = file->get_path();
            if (folders && forBrowser)
                view.sheet_->useDataFolder(chosen, *forBrowser);
            else
                view.sheet_->openSource(chosen);
            view.render();
        }));
    chooser_->show();
}

}  // namespace mirl
