#include "gui/start/StartWidgetCard.h"

#include <giomm/menu.h>
#include <gtk/gtk.h>
#include <gtkmm/gestureclick.h>
#include <gtkmm/popovermenu.h>
#include <gtkmm/snapshot.h>

#include "core/start/StartWidgetKind.h"
#include "core/start/StartWidgetMenu.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartPage.h"
#include "gui/start/StartWidgetDragHandle.h"
#include "gui/start/StartWidgetGrid.h"
#include "gui/start/StartWidgetView.h"

namespace mirl {

namespace {

// The handle's dots stand upright: the "more" icon turned a quarter about its centre.
class UprightDots : public Gtk::Widget {
public:
    UprightDots() : icon_(MirlIcon::more, 14) {
        set_name("start-card-dots");
        icon_.set_parent(*this);
        set_can_target(false);
        // A card that goes takes the dots with it: the icon leaves before the toolkit finalizes.
        signal_destroy().connect([this] { release(); });
    }
    ~UprightDots() override { release(); }

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural,
                       int& minimumBaseline, int& naturalBaseline) const override {
        icon_.measure(orientation, forSize, minimum, natural, minimumBaseline, naturalBaseline);
        minimumBaseline = naturalBaseline = -1;
    }
    void size_allocate_vfunc(int width, int height, int baseline) override {
        icon_.size_allocate(Gtk::Allocation(0, 0, width, height), baseline);
    }
    void snapshot_vfunc(const Glib::RefPtr<Gtk::Snapshot>& snapshot) override {
        GtkSnapshot* raw = snapshot->gobj();
        const graphene_point_t centre = GRAPHENE_POINT_INIT(get_width() / 2.0f, get_height() / 2.0f);
        const graphene_point_t back = GRAPHENE_POINT_INIT(-centre.x, -centre.y);
        gtk_snapshot_save(raw);
        gtk_snapshot_translate(raw, &centre);
        gtk_snapshot_rotate(raw, 90);
        gtk_snapshot_translate(raw, &back);
        snapshot_child(icon_, snapshot);
        gtk_snapshot_restore(raw);
    }

private:
    void release() {
        if (icon_.get_parent()) icon_.unparent();
    }

    TarnveldIcon icon_;
};

}  // namespace

StartWidgetCard::StartWidgetCard(StartPage& page, std::string id, StartWidgetSize size, bool editing)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 12),
      page_(page),
      id_(std::move(id)),
      size_(size),
      editing_(editing) {
    add_css_class("mirl-start-card");
    if (editing_) add_css_class("editing");
    set_name("start-card-" + id_);
    set_overflow(Gtk::Overflow::HIDDEN);
    const bool chrome = editing_ && id_ != "search";
    set_margin(0);
    if (chrome) {
        auto* header = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        header->add_css_class("mirl-start-card-header");
        auto* handle = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        handle->set_name("start-card-handle");
        handle->set_tooltip_text("drag to move " + id_);
        handle->append(*Gtk::make_managed<UprightDots>());
        auto* title = Gtk::make_managed<Gtk::Label>(startWidgetTitle(id_));
        title->set_single_line_mode(true);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->add_css_class("mirl-start-card-title");
        handle->append(*title);
        header->append(*handle);
        dragHandle_ = std::make_unique<StartWidgetDragHandle>(*handle, page_, id_);
        auto* spacer = Gtk::make_managed<Gtk::Box>();
        spacer->set_hexpand(true);
        spacer->set_size_request(4, -1);
        header->append(*spacer);
        settings_ = std::make_unique<Gtk::MenuButton>();
        settings_->set_child(*Gtk::make_managed<TarnveldIcon>(MirlIcon::settings, 14));
        settings_->set_has_frame(false);
        settings_->add_css_class("mirl-start-card-settings");
        settings_->set_size_request(24, 24);
        setAccessibleLabel(*settings_, id_ + " widget settings");
        header->append(*settings_);
        append(*header);
    }
    content_ = makeStartWidgetContent(page_, id_, size_);
    content_->set_vexpand(true);
    if (!startWidgetStretches(id_)) content_->set_valign(Gtk::Align::CENTER);
    append(*content_);
    // In edit mode the whole search bar drags.
    if (editing_ && id_ == "search") {
        content_->set_can_target(false);
        dragHandle_ = std::make_unique<StartWidgetDragHandle>(*this, page_, id_);
    }
    if (chrome) {
        auto* corner = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 4);
        corner->set_halign(Gtk::Align::END);
        corner->set_name("start-card-resize");
        corner->set_tooltip_text("drag to resize " + id_ + "; use widget settings for keyboard controls");
        setAccessibleLabel(*corner, "resize " + id_ + " widget");
        corner->append(*Gtk::make_managed<TarnveldIcon>(MirlIcon::expand, 12));
        append(*corner);
        resizeHandle_ = std::make_unique<StartWidgetResizeHandle>(*corner, page_, id_);
    }
    buildMenu();
}

StartWidgetCard::~StartWidgetCard() {
    dragHandle_.reset();
    resizeHandle_.reset();
    if (contextMenu_) contextMenu_->unparent();
}

void StartWidgetCard::refresh() { content_->refresh(); }

void StartWidgetCard::buildMenu() {
    actions_ = Gio::SimpleActionGroup::create();
    auto& model = page_.model();
    auto menu = Gio::Menu::create();
    auto items = Gio::Menu::create();
    const std::string id = id_;
    const auto personalization = model.currentPersonalization();
    for (auto item : startWidgetMenuItems(id_)) {
        switch (item) {
            case StartWidgetMenuItem::size: {
                auto sizes = Gio::Menu::create();
                auto action = actions_->add_action_radio_string(
                    "size",
                    [this, id](const Glib::ustring& value) {
                        if (auto size = startWidgetSizeFromString(value.raw()))
                            page_.model().storeSize(id, *size);
                    },
                    toString(storedWidgetSize(personalization, id_)));
                for (auto size : startWidgetSizeChoices(id_))
                    sizes->append(toString(size), std::string("card.size::") + toString(size));
                items->append_submenu("size", sizes);
                break;
            }
            case StartWidgetMenuItem::largerText:
            case StartWidgetMenuItem::clock24Hour:
            case StartWidgetMenuItem::clockSeconds:
            case StartWidgetMenuItem::hideCompleted: {
                const auto options = storedWidgetOptions(personalization, id_);
                const char* name = item == StartWidgetMenuItem::largerText     ? "larger-text"
                                   : item == StartWidgetMenuItem::clock24Hour  ? "clock-24-hour"
                                   : item == StartWidgetMenuItem::clockSeconds ? "show-seconds"
                                                                               : "hide-completed";
                const char* label = item == StartWidgetMenuItem::largerText     ? "larger text"
                                    : item == StartWidgetMenuItem::clock24Hour  ? "24-hour time"
                                    : item == StartWidgetMenuItem::clockSeconds ? "show seconds"
                                                                                : "hide completed items";
                auto field = [item](StartWidgetOptions& o) -> std::optional<bool>& {
                    switch (item) {
                        case StartWidgetMenuItem::largerText:
                            return o.largerNotes;
                        case StartWidgetMenuItem::clock24Hour:
                            return o.clock24Hour;
                        case StartWidgetMenuItem::clockSeconds:
                            return o.clockSeconds;
                        default:
                            return o.hideCompleted;
                    }
                };
                auto stored = options;
                const bool on = field(stored).value_or(false);
                actions_->add_action_bool(
                    name,
                    [this, id, field, on] {
                        page_.model().setOptions(id, [&](StartWidgetOptions& o) { field(o) = !on; });
                    },
                    on);
                items->append(label, std::string("card.") + name);
                break;
            }
            case StartWidgetMenuItem::items: {
                auto limits = Gio::Menu::create();
                actions_->add_action_radio_integer(
                    "items",
                    [this, id](int value) {
                        page_.model().setOptions(id, [&](StartWidgetOptions& o) { o.itemLimit = value; });
                    },
                    startWidgetItemsShown(personalization, id_));
                for (int value : startWidgetItemChoices)
                    limits->append(std::to_string(value), "card.items(" + std::to_string(value) + ")");
                items->append_submenu("items", limits);
                break;
            }
            case StartWidgetMenuItem::siteStyle: {
                auto styles = Gio::Menu::create();
                actions_->add_action_radio_string(
                    "site-style",
                    [this](const Glib::ustring& value) {
                        page_.model().updatePersonalization(
                            [&](Personalization& p) { p.pinStyle = value.raw(); });
                    },
                    personalization.pinStyle);
                for (const auto& style : startPinStyles) styles->append(style, "card.site-style::" + style);
                items->append_submenu("site style", styles);
                break;
            }
            case StartWidgetMenuItem::move: {
                auto moves = Gio::Menu::create();
                struct Move {
                    const char* name;
                    int columns, rows;
                };
                for (auto step :
                     {Move{"left", -1, 0}, Move{"right", 1, 0}, Move{"up", 0, -1}, Move{"down", 0, 1}}) {
                    actions_->add_action(std::string("move-") + step.name, [this, id, step] {
                        const auto& layout = page_.grid().inputs().displayed;
                        page_.model().moveBy(id, step.columns, step.rows, layout.columns, layout.columnWidth);
                    });
                    moves->append(step.name, std::string("card.move-") + step.name);
                }
                items->append_submenu("move", moves);
                break;
            }
            default:
                // The places list and the weather settings come with the world clock and weather views.
                break;
        }
    }
    actions_->add_action("hide", [this, id] { page_.model().hideWidget(id); });
    menu->append_section(items);
    auto hideSection = Gio::Menu::create();
    hideSection->append(startWidgetHideTitle(id_, false), "card.hide");
    menu->append_section(hideSection);
    insert_action_group("card", actions_);
    if (settings_) settings_->set_menu_model(menu);

    // The same items on a secondary click, in and out of edit mode.
    auto contextMenu = Gio::Menu::create();
    contextMenu->append_section(items);
    auto contextHide = Gio::Menu::create();
    contextHide->append(startWidgetHideTitle(id_, true), "card.hide");
    contextMenu->append_section(contextHide);
    contextMenu_ = std::make_unique<Gtk::PopoverMenu>(contextMenu);
    auto* popover = contextMenu_.get();
    popover->set_parent(*this);
    popover->set_has_arrow(false);
    auto click = Gtk::GestureClick::create();
    click->set_button(3);
    click->signal_pressed().connect([popover](int, double x, double y) {
        popover->set_pointing_to(Gdk::Rectangle(static_cast<int>(x), static_cast<int>(y), 1, 1));
        popover->popup();
    });
    add_controller(click);
}

}  // namespace mirl
