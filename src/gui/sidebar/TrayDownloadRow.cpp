#include "gui/sidebar/TrayDownloadRow.h"

#include <giomm/appinfo.h>
#include <giomm/file.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/snapshot.h>
#include <gtkmm/stylecontext.h>
#include <pangomm/layout.h>

#include <pango/pangocairo.h>

#include "core/sidebar/TrayContent.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "gui/page/SearchableMenu.h"
#include "gui/sites/IconButton.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

// One line of text that fades out over the last 22 % of its width, so a long name runs out
// softly before the controls instead of being cut.
class TrayDownloadRow::FadingText : public Gtk::Widget {
public:
    explicit FadingText(double size) : size_(size) { set_hexpand(true); }

    void set(const std::string& text, bool struck) {
        if (text == text_ && struck == struck_) return;
        text_ = text;
        struck_ = struck;
        set_tooltip_text(text);
        queue_resize();
    }
    const std::string& text() const { return text_; }
    bool struck() const { return struck_; }

protected:
    Glib::RefPtr<Pango::Layout> layout() {
        auto layout = create_pango_layout(text_);
        Pango::FontDescription font = get_pango_context()->get_font_description();
        font.set_absolute_size(size_ * PANGO_SCALE);
        layout->set_font_description(font);
        Pango::AttrList attributes;
        if (struck_) {
            auto strike = Pango::Attribute::create_attr_strikethrough(true);
            attributes.insert(strike);
        }
        layout->set_attributes(attributes);
        return layout;
    }
    void measure_vfunc(Gtk::Orientation orientation, int, int& minimum, int& natural, int& minimumBaseline,
                       int& naturalBaseline) const override {
        auto layout = const_cast<FadingText*>(this)->layout();
        int width = 0, height = 0;
        layout->get_pixel_size(width, height);
        minimum = orientation == Gtk::Orientation::HORIZONTAL ? 0 : height;
        natural = orientation == Gtk::Orientation::HORIZONTAL ? width : height;
        minimumBaseline = naturalBaseline = -1;
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        const int width = get_width(), height = get_height();
        if (width <= 0 || height <= 0) return;
        auto layout = this->layout();
        const Gdk::RGBA color = get_style_context()->get_color();
        auto cr = snapshot->append_cairo(Gdk::Rectangle(0, 0, width, height));
        cairo_t* c = cr->cobj();
        cairo_push_group(c);
        cairo_set_source_rgba(c, color.get_red(), color.get_green(), color.get_blue(), color.get_alpha());
        int textWidth = 0, textHeight = 0;
        layout->get_pixel_size(textWidth, textHeight);
        cairo_move_to(c, 0, (height - textHeight) / 2.0);
        pango_cairo_show_layout(c, layout->gobj());
        cairo_pop_group_to_source(c);
        cairo_pattern_t* fade = cairo_pattern_create_linear(0, 0, width, 0);
        cairo_pattern_add_color_stop_rgba(fade, 0, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(fade, 0.78, 1, 1, 1, 1);
        cairo_pattern_add_color_stop_rgba(fade, 1, 1, 1, 1, 0);
        cairo_mask(c, fade);
        cairo_pattern_destroy(fade);
    }

private:
    double size_;
    std::string text_;
    bool struck_ = false;
};

namespace {

const char* actionName(DownloadAction action) {
    switch (action) {
        case DownloadAction::open: return "open";
        case DownloadAction::showInFolder: return "show";
        case DownloadAction::pause: return "pause";
        case DownloadAction::stop: return "stop";
        case DownloadAction::saveAgain: return "save-again";
        case DownloadAction::resume: return "resume";
        case DownloadAction::cancel: return "cancel";
        case DownloadAction::restart: return "restart";
        case DownloadAction::openWhenFinished: return "open-when-finished";
        case DownloadAction::copyLink: return "copy-link";
        case DownloadAction::remove: return "remove";
    }
    return "";
}

constexpr DownloadAction allActions[] = {
    DownloadAction::open,    DownloadAction::showInFolder, DownloadAction::pause,
    DownloadAction::stop,    DownloadAction::saveAgain,    DownloadAction::resume,
    DownloadAction::cancel,  DownloadAction::restart,      DownloadAction::openWhenFinished,
    DownloadAction::copyLink, DownloadAction::remove,
};

void launch(const std::filesystem::path& path) {
    try {
        Gio::AppInfo::launch_default_for_uri(Gio::File::create_for_path(path.string())->get_uri());
    } catch (const Glib::Error&) {
        // Nothing on this desktop opens it; the row stays as it is.
    }
}

}  // namespace

TrayDownloadRow::TrayDownloadRow(DownloadManager& manager, BrowserWindowState& window, const DownloadItem& item)
    : manager_(manager),
      window_(window),
      item_(item),
      stack_(Gtk::Orientation::HORIZONTAL, 6),
      column_(Gtk::Orientation::VERTICAL, 2),
      controlBox_(Gtk::Orientation::HORIZONTAL, 2) {
    add_css_class("mirl-tray-download");
    set_size_request(-1, 38);
    set_margin_start(4);
    set_margin_end(4);
    stack_.set_valign(Gtk::Align::CENTER);
    stack_.append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::download, 16));
    column_.set_hexpand(true);
    column_.set_halign(Gtk::Align::FILL);
    column_.set_valign(Gtk::Align::CENTER);
    name_ = Gtk::make_managed<FadingText>(11);
    name_->add_css_class("mirl-tray-row-title");
    column_.append(*name_);
    stack_.append(column_);
    set_child(stack_);
    controlBox_.set_halign(Gtk::Align::END);
    controlBox_.set_valign(Gtk::Align::CENTER);
    add_overlay(controlBox_);

    actions_ = Gio::SimpleActionGroup::create();
    for (auto action : allActions)
        actions_->add_action(actionName(action), [this, action] { perform(action); });
    insert_action_group("download", actions_);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([this](int, double x, double y) { openMenu(x, y); });
    add_controller(click);
    update(item);
}

TrayDownloadRow::~TrayDownloadRow() {
    if (menu_) menu_->unparent();
}

Gtk::Widget& TrayDownloadRow::name() { return *name_; }

bool TrayDownloadRow::nameStruck() const { return name_->struck(); }

void TrayDownloadRow::update(const DownloadItem& item) {
    if (!controlsBuilt_ || item.name != labelled_) {
        labelled_ = item.name;
        setAccessibleLabel(*this, item.name);
    }
    item_ = item;
    name_->set(item.name, item.fileMissing);
    const auto status = trayDownloadStatus(item);
    if (status.progress) {
        if (status_) column_.remove(*status_);
        status_ = nullptr;
        if (!progress_) {
            progress_ = Gtk::make_managed<Gtk::ProgressBar>();
            progress_->add_css_class("mirl-tray-progress");
            progress_->set_valign(Gtk::Align::CENTER);
            column_.append(*progress_);
        }
        progress_->set_fraction(*status.progress);
    } else {
        if (progress_) column_.remove(*progress_);
        progress_ = nullptr;
        if (!status_) {
            status_ = Gtk::make_managed<Gtk::Label>();
            status_->add_css_class("mirl-tray-row-subtitle");
            status_->set_xalign(0);
            status_->set_ellipsize(Pango::EllipsizeMode::END);
            status_->set_single_line_mode(true);
            column_.append(*status_);
        }
        status_->set_text(status.text);
    }
    rebuildControls();
    rebuildMenu();
}

void TrayDownloadRow::rebuildControls() {
    auto wanted = downloadControls(item_, true);
    if (controlsBuilt_ && wanted == shownControls_) return;
    // The same buttons with other states keep their widgets.
    const bool sameButtons = wanted.size() == shownControls_.size() &&
                             std::equal(wanted.begin(), wanted.end(), shownControls_.begin(),
                                        [](const DownloadControl& a, const DownloadControl& b) {
                                            return a.action == b.action && a.icon == b.icon && a.label == b.label &&
                                                   a.size == b.size;
                                        });
    shownControls_ = wanted;
    if (controlsBuilt_ && sameButtons) {
        for (std::size_t i = 0; i < controls_.size(); ++i) controls_[i]->set_sensitive(wanted[i].enabled);
        return;
    }
    controlsBuilt_ = true;
    while (auto* child = controlBox_.get_first_child()) controlBox_.remove(*child);
    controls_.clear();
    for (const auto& control : wanted) {
        auto* button = Gtk::make_managed<IconButton>(control.icon, control.label, control.size,
                                                     [this, action = control.action] { perform(action); });
        button->set_tooltip_text(control.label);
        button->set_sensitive(control.enabled);
        controlBox_.append(*button);
        controls_.push_back(button);
    }
    // The texts keep clear of the controls, however many there are.
    int minimum = 0, natural = 0, baseline = 0;
    controlBox_.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline, baseline);
    controlsWidth_ = natural;
    stack_.set_margin_end(controlsWidth_ + 4);
}

void TrayDownloadRow::rebuildMenu() {
    auto wanted = downloadMenu(item_, true);
    if (menuModel_ && wanted == shownMenu_) return;
    shownMenu_ = wanted;
    menuModel_ = Gio::Menu::create();
    auto section = Gio::Menu::create();
    for (const auto& entry : wanted) {
        if (!entry.action) {
            if (section->get_n_items() > 0) menuModel_->append_section(section);
            section = Gio::Menu::create();
            continue;
        }
        section->append(entry.title, std::string("download.") + actionName(*entry.action));
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(actions_->lookup_action(actionName(*entry.action))))
            action->set_enabled(entry.enabled);
    }
    if (section->get_n_items() > 0) menuModel_->append_section(section);
    if (menu_) menu_->set_menu_model(menuModel_);
}

void TrayDownloadRow::openMenu(double x, double y) {
    if (!menu_) {
        menu_ = std::make_unique<Gtk::PopoverMenu>(menuModel_);
        menu_->set_parent(*this);
        menu_->set_has_arrow(false);
    }
    menu_->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
    // A search of the last showing gave its items back as they were then.
    menu_->set_menu_model(menuModel_);
    attachMenuSearch(menu_->gobj(), MenuTrigger::secondaryClick,
                     window_.application.preferences().effectiveSearchableContextMenus(),
                     actionsEnabledIn(G_ACTION_GROUP(actions_->gobj())));
    menu_->popup();
}

void TrayDownloadRow::perform(DownloadAction action) {
    switch (action) {
        case DownloadAction::open:
            if (item_.destination && !item_.fileMissing) launch(*item_.destination);
            return;
        case DownloadAction::showInFolder:
            if (item_.destination && !item_.fileMissing) launch(item_.destination->parent_path());
            return;
        case DownloadAction::copyLink:
            if (!item_.sourceAddress) return;
            if (window_.application.copyText) window_.application.copyText(*item_.sourceAddress);
            window_.feedback.post(BrowserNotice::Kind::copied, "check", "link copied");
            return;
        default:
            manager_.perform(item_.id, action);
    }
}

}  // namespace mirl
