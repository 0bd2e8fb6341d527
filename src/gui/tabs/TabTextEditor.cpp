/*
 * Asks for one line of text in a modal sheet and hands the answer to the prompt it was made from.
 * The request waits in the window's sheet queue; when its turn comes, a sheet is built that keeps
 * itself alive while it is on screen. Both buttons and the window's own callback lead to the same
 * finishing step, which closes the window, completes the prompt and then tells the queue that the
 * sheet is done.
 */
#include "gui/tabs/TabTextEditor.h"

#include <gtkmm.h>

#include <functional>
#include <memory>
#include <utility>

#include "core/tabs/window/TabTextPrompt.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"
#include "gui/ui/SheetWindow.h"
#include "gui/ui/WidgetLifetime.h"

namespace mirl {

namespace {

// The editor on screen; it ends once, by a button, Escape or closing, then goes away.
class TabTextSheet final {
public:
    TabTextSheet(TabTextPrompt prompt, Gtk::Window& parent, std::function<void()> done)
        : prompt_(std::move(prompt)), done_(std::move(done)) {
        window_.set_title(prompt_.messageText());
        setParentWindow(window_, &parent);
        window_.set_modal(true);
        window_.set_destroy_with_parent(true);
        window_.set_resizable(false);
        window_.add_css_class("mirl-page-sheet");
        window_.add_css_class("mirl-tab-text-editor");
        box_.set_margin(18);
        box_.set_spacing(10);
        window_.set_child(box_);

        auto* icon = Gtk::make_managed<Gtk::Image>();
        icon->set_from_icon_name("app.quorvel.mirl");
        icon->set_pixel_size(48);
        icon->set_halign(Gtk::Align::START);
        box_.append(*icon);
        auto* message = Gtk::make_managed<Gtk::Label>(prompt_.messageText());
        message->set_xalign(0);
        message->add_css_class("heading");
        box_.append(*message);
        auto* informative = Gtk::make_managed<Gtk::Label>(prompt_.informativeText());
        informative->set_xalign(0);
        informative->set_wrap(true);
        informative->set_max_width_chars(40);
        box_.append(*informative);

        field_.set_text(prompt_.initialText());
        field_.set_size_request(228, 24);
        // Enter in the field activates the window's default widget, which is set to the save
        // button below, so it saves like a click.
        field_.set_activates_default(true);
        setAccessibleLabel(field_, prompt_.messageText());
        box_.append(field_);

        buttons_.set_spacing(8);
        buttons_.set_halign(Gtk::Align::END);
        buttons_.set_margin_top(8);
        auto* cancel = Gtk::make_managed<Gtk::Button>("cancel");
        cancel->signal_clicked().connect([this] { finish(false); });
        buttons_.append(*cancel);
        auto* save = Gtk::make_managed<Gtk::Button>("save");
        save->add_css_class("suggested-action");
        save->signal_clicked().connect([this] { finish(true); });
        buttons_.append(*save);
        box_.append(buttons_);
        window_.set_default_widget(*save);
    }

    // The sheet holds a reference to itself until it finishes; without it, the object would be
    // destroyed as soon as the queue's start function returned.
    void show(std::shared_ptr<TabTextSheet> self) {
        self_ = std::move(self);
        window_.present();
        field_.grab_focus();
        // The whole text is selected, so typing replaces it.
        field_.select_region(0, -1);
    }

private:
    void finish(bool saved) {
        // An empty `done_` marks a sheet that has already finished, so a second call does nothing.
        if (!done_) return;
        // The text is read while the entry's window still exists, before it is destroyed below.
        const std::string text = field_.get_text();
        // Cleared before the window is destroyed, so that if closing calls back into finish(),
        // that call returns at once and the sheet ends only once.
        auto done = std::exchange(done_, nullptr);
        // Destroyed now, not only hidden: a hidden sheet would go with its browser window after
        // that window's surface, leaving the toolkit to lay out a freed window.
        if (window_.gobj()) window_.destroy();
        // The object may be inside its own window's handler: it goes in a later turn.
        Glib::signal_idle().connect_once([keep = std::exchange(self_, nullptr)] {});
        // The prompt gets its answer before done() lets the queue go on. The idle handler above
        // still holds the object, so its members can be used here.
        prompt_.complete(saved, text);
        done();
    }

    TabTextPrompt prompt_;
    std::function<void()> done_;
    std::shared_ptr<TabTextSheet> self_;
    SheetWindow window_{[this] { finish(false); }};
    Gtk::Box box_{Gtk::Orientation::VERTICAL};
    Gtk::Entry field_;
    Gtk::Box buttons_{Gtk::Orientation::HORIZONTAL};
};

}  // namespace

void promptTabText(WindowContext& window, TabHoverController& hover, BrowserTab& tab, bool pinnedPage,
                   Gtk::Window& parent) {
    auto prompt = TabTextPrompt::make(window, hover, tab, pinnedPage);
    if (!prompt) return;
    // The parent may close before the queue reaches the sheet.
    window.application.coordinator->enqueueSheet(
        window.state(),
        [prompt = *prompt, parentAlive = widgetLifetime(parent)](std::function<void()> done) {
            auto* parent = Lifetime<Gtk::Window>::get(parentAlive);
            // With no parent left there is nothing to show, but done() must still be called, or
            // the queue would go on waiting for this sheet.
            if (!parent) {
                done();
                return;
            }
            auto sheet = std::make_shared<TabTextSheet>(prompt, *parent, std::move(done));
            sheet->show(sheet);
        },
        [] {});
}

}  // namespace mirl
