#include "gui/sidebar/TrayView.h"

#include <gtkmm/eventcontrollerkey.h>
#include <glibmm/main.h>

#include <gdk/gdkkeysyms.h>

#include <algorithm>

#include "core/downloads/DownloadManager.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/BrowserWindowState.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sidebar/GroupStyles.h"
#include "gui/sidebar/TrayDownloadRow.h"
#include "gui/sites/TarnveldIcon.h"

namespace mirl {

namespace {

Gtk::Label& text(Gtk::Box& box, const std::string& value, const char* style) {
    auto* label = Gtk::make_managed<Gtk::Label>(value);
    label->add_css_class(style);
    label->set_xalign(0);
    label->set_ellipsize(Pango::EllipsizeMode::END);
    box.append(*label);
    return *label;
}

Gtk::Button& rowButton(Gtk::Box& into, int height) {
    auto* button = Gtk::make_managed<Gtk::Button>();
    button->add_css_class("mirl-tray-row");
    button->set_size_request(-1, height);
    into.append(*button);
    return *button;
}

}  // namespace

TrayView::TrayView(BrowserWindowState& window, DownloadManager* downloads, std::function<void()> collapse)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 6),
      window_(window),
      downloads_(downloads),
      collapse_(std::move(collapse)),
      picker_(Gtk::Orientation::HORIZONTAL, 2),
      header_(Gtk::Orientation::HORIZONTAL, 6),
      body_(Gtk::Orientation::VERTICAL, 4) {
    installGroupStyles();
    add_css_class("mirl-tray");
    setAccessibleLabel(*this, "tray contents");
    set_size_request(-1, 226);
    build();
    observers_.push_back(window_.objectWillChange.connect([this] { scheduleUpdate(); }));
    if (downloads_) observers_.push_back(downloads_->objectWillChange.connect([this] { scheduleUpdate(); }));
    update();
}

void TrayView::scheduleUpdate() {
    if (!idle_.connected())
        idle_ = Glib::signal_idle().connect([this] {
            update();
            return false;
        });
}

TrayView::~TrayView() {
    for (auto& observer : observers_) observer.disconnect();
    idle_.disconnect();
    while (auto* child = body_.get_first_child()) body_.remove(*child);
}

void TrayView::build() {
    picker_.add_css_class("mirl-tray-picker");
    picker_.set_size_request(-1, 28);
    picker_.set_focusable(true);
    for (auto section : allTraySections) {
        auto* segment = Gtk::make_managed<Gtk::Button>();
        segment->set_child(*Gtk::make_managed<TarnveldIcon>(traySectionIcon(section), 16, 220));
        segment->add_css_class("mirl-tray-segment");
        segment->set_hexpand(true);
        segment->set_focusable(false);
        segment->set_tooltip_text(toString(section));
        setAccessibleLabel(*segment, toString(section));
        segment->signal_clicked().connect([this, section] {
            setSection(section);
            picked_.emit(section);
            picker_.grab_focus();
        });
        picker_.append(*segment);
        segments_.push_back(segment);
    }
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint key, guint, Gdk::ModifierType state) {
            const auto held = Gdk::ModifierType::CONTROL_MASK | Gdk::ModifierType::ALT_MASK |
                              Gdk::ModifierType::SHIFT_MASK | Gdk::ModifierType::SUPER_MASK;
            if ((state & held) != Gdk::ModifierType{}) return false;
            std::optional<TrayKey> trayKey;
            if (key == GDK_KEY_Left) trayKey = TrayKey::left;
            if (key == GDK_KEY_Right) trayKey = TrayKey::right;
            if (key == GDK_KEY_Home) trayKey = TrayKey::home;
            if (key == GDK_KEY_End) trayKey = TrayKey::end;
            if (!trayKey) return false;
            auto next = traySectionForKey(section_, *trayKey);
            setSection(next);
            picked_.emit(next);
            return true;
        },
        false);
    picker_.add_controller(keys);
    append(picker_);

    header_.set_size_request(-1, 22);
    header_.set_margin_start(4);
    header_.set_margin_end(4);
    header_.append(headerIcon_);
    headerTitle_.add_css_class("mirl-tray-title");
    header_.append(headerTitle_);
    append(header_);
    body_.set_size_request(-1, 122);
    body_.set_vexpand(false);
    append(body_);
    footer_.add_css_class("mirl-tray-row");
    footer_.set_size_request(-1, 24);
    footer_.signal_clicked().connect([this] {
        window_.openPage(traySectionPage(section_));
        if (collapse_) collapse_();
    });
    append(footer_);
    set_margin_start(8);
    set_margin_end(8);
    set_margin_top(8);
    set_margin_bottom(4);
}

void TrayView::setSection(TraySection section) {
    if (section_ == section) return;
    section_ = section;
    update();
}

void TrayView::update() {
    idle_.disconnect();
    for (std::size_t i = 0; i < segments_.size(); ++i) {
        if (allTraySections[i] == section_)
            segments_[i]->add_css_class("selected");
        else
            segments_[i]->remove_css_class("selected");
    }
    while (auto* child = headerIcon_.get_first_child()) headerIcon_.remove(*child);
    headerIcon_.append(*Gtk::make_managed<TarnveldIcon>(traySectionIcon(section_), 16, 220));
    headerTitle_.set_text(toString(section_));

    while (auto* child = body_.get_first_child()) body_.remove(*child);
    const auto profile = window_.profile(window_.selectedProfileID.get());
    static const std::vector<DownloadItem> none;
    const auto body = trayBody(section_, profile, downloads_ ? downloads_->items.get() : none);
    // Download rows keep their identity while their download stays in the tray.
    std::map<Uuid, std::unique_ptr<TrayDownloadRow>> shown;
    for (const auto& id : body.downloads) {
        const auto& items = downloads_->items.get();
        auto item = std::find_if(items.begin(), items.end(), [&](const DownloadItem& i) { return i.id == id; });
        if (item == items.end()) continue;
        auto row = std::move(downloadRows_[id]);
        if (row)
            row->update(*item);
        else
            row = std::make_unique<TrayDownloadRow>(*downloads_, window_, *item);
        body_.append(*row);
        shown[id] = std::move(row);
    }
    downloadRows_ = std::move(shown);
    for (const auto& link : body.links) {
        auto& row = rowButton(body_, 38);
        auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 2);
        text(*lines, link.title, "mirl-tray-row-title");
        text(*lines, link.subtitle, "mirl-tray-row-subtitle");
        row.set_child(*lines);
        row.set_tooltip_text(link.help);
        setAccessibleLabel(row, link.title);
        row.signal_clicked().connect([this, address = link.address] { window_.openAddress(address, true); });
    }
    if (section_ == TraySection::more) {
        struct Item {
            MirlIcon icon;
            const char* title;
            std::function<void()> run;
        };
        const Item items[] = {
            {MirlIcon::cookie, "cookies and site data", [this] { window_.openPage(BrowserPage::cookies); }},
            {MirlIcon::extensionPuzzle, "extensions", [this] { window_.openPage(BrowserPage::extensions); }},
            {MirlIcon::settings, "settings…",
             [this] {
                 if (auto* coordinator = window_.application.coordinator) coordinator->showSettings(window_, "");
             }},
        };
        for (const auto& item : items) {
            auto& row = rowButton(body_, 30);
            auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            line->append(*Gtk::make_managed<TarnveldIcon>(item.icon, 16));
            auto& title = text(*line, item.title, "mirl-tray-row-title");
            title.set_hexpand(true);
            line->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::external, 11));
            row.set_child(*line);
            setAccessibleLabel(row, item.title);
            row.signal_clicked().connect([this, run = item.run] {
                run();
                if (collapse_) collapse_();
            });
        }
    }
    if (body.empty) {
        auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 4);
        box->set_valign(Gtk::Align::CENTER);
        box->set_halign(Gtk::Align::CENTER);
        box->set_vexpand(true);
        text(*box, body.empty->first, "mirl-tray-empty-title");
        text(*box, body.empty->second, "mirl-tray-empty-text");
        body_.append(*box);
    }
    const auto footer = trayFooter(section_);
    auto* line = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 6);
    auto& label = text(*line, footer.text, "mirl-tray-footer");
    label.set_hexpand(true);
    line->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::external, 12, 220));
    footer_.set_child(*line);
    footer_.set_tooltip_text(footer.help.value_or(""));
    setAccessibleLabel(footer_, footer.text);
}

}  // namespace mirl
