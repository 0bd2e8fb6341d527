#include "gui/start/StartPageSheet.h"

#include <gtkmm/eventcontrollerkey.h>

#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/start/StartPage.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

StartPageSheet::StartPageSheet(WindowContext& window, Gtk::Window* parent) : window_(window) {
    set_name("start-page-sheet");
    set_modal(true);
    set_resizable(false);
    set_decorated(false);
    // Closing hides it; its owner lets it go.
    set_hide_on_close(true);
    setParentWindow(*this, parent);
    header_.set_margin(16);
    title_.add_css_class("mirl-start-sheet-title");
    title_.set_halign(Gtk::Align::START);
    title_.set_hexpand(true);
    header_.append(title_);
    done_.set_label("done");
    done_.add_css_class("suggested-action");
    setAccessibleLabel(done_, "done");
    done_.signal_clicked().connect([this] { close(); });
    header_.append(done_);
    column_.append(header_);
    page_ = std::make_unique<StartPage>(window_.state(), true);
    page_->set_size_request(760, 560);
    column_.append(*page_);
    set_child(column_);
    set_default_widget(done_);
    // Return closes the sheet unless a field of the page takes it first.
    auto keys = Gtk::EventControllerKey::create();
    keys->signal_key_pressed().connect(
        [this](guint keyval, guint, Gdk::ModifierType) {
            if (keyval != GDK_KEY_Return && keyval != GDK_KEY_KP_Enter) return false;
            close();
            return true;
        },
        false);
    add_controller(keys);
    signal_close_request().connect(
        [this] {
            if (auto done = std::move(closed)) {
                closed = nullptr;
                done();
            }
            return false;
        },
        false);
    // The title names the window's profile: it follows a rename and a switch.
    changes_.push_back(window_.application.profiles.changed().connect([this] { titleUpdate_.schedule(); }));
    changes_.push_back(window_.selectedProfileID.changed().connect([this] { titleUpdate_.schedule(); }));
    refreshTitle();
}

StartPageSheet::~StartPageSheet() {
    for (auto& change : changes_) change.disconnect();
    // The window keeps its focus and default widget as plain pointers until its next frame:
    // they let go of the sheet's widgets before these go.
    unset_focus();
    unset_default_widget();
    unset_child();
}

void StartPageSheet::refreshTitle() {
    title_.set_text("start page · " + window_.selectedProfileRecord().name);
}

}  // namespace mirl
