#include "gui/omnibar/ExternalAppLinkDialog.h"

#include <glibmm/main.h>
#include <gtkmm/box.h>
#include <gtkmm/checkbutton.h>
#include <gtkmm/messagedialog.h>

#include <memory>

#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

void showExternalAppLinkDialog(Gtk::Window* parent, const ExternalAppLinkAlert& alert,
                               std::function<bool()> stillCurrent, std::function<void(bool, bool)> answer) {
    if (stillCurrent && !stillCurrent()) {
        answer(false, false);
        return;
    }
    auto* dialog = new Gtk::MessageDialog(alert.message, false, Gtk::MessageType::QUESTION, Gtk::ButtonsType::NONE,
                                          true);
    dialog->set_name("external-app-link-dialog");
    setParentWindow(*dialog, parent);
    dialog->set_secondary_text(alert.informativeText);
    Gtk::CheckButton* remember = nullptr;
    if (alert.suppressionTitle) {
        remember = Gtk::make_managed<Gtk::CheckButton>(*alert.suppressionTitle);
        dialog->get_message_area()->append(*remember);
    }
    // The first button opens; the last one (when two) cancels.
    for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
        auto* button = dialog->add_button(alert.buttons[i], i == 0 ? Gtk::ResponseType::ACCEPT : Gtk::ResponseType::CANCEL);
        if (i == 0) dialog->set_default_response(Gtk::ResponseType::ACCEPT);
        (void)button;
    }
    dialog->signal_response().connect([dialog, remember, answer = std::move(answer),
                                       twoButtons = alert.buttons.size() > 1](int response) {
        const bool open = twoButtons && response == static_cast<int>(Gtk::ResponseType::ACCEPT);
        const bool remembered = remember && remember->get_active();
        dialog->hide();
        answer(open, remembered);
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

void enqueueExternalAppLinkDialog(WindowCoordinator& coordinator, WindowContext& window,
                                  const ExternalAppLinkAlert& alert, std::function<bool()> stillCurrent,
                                  std::function<void(bool open, bool remember)> answer) {
    auto reply = std::make_shared<std::function<void(bool, bool)>>(std::move(answer));
    auto start = [state = &window, alert, stillCurrent = std::move(stillCurrent), reply](std::function<void()> done) {
        auto* native = dynamic_cast<MirlBrowserWindow*>(state->nativeWindow());
        if (!native) {
            (*reply)(false, false);
            done();
            return;
        }
        showExternalAppLinkDialog(native, alert, stillCurrent, [reply, done](bool open, bool remember) mutable {
            (*reply)(open, remember);
            done();
        });
    };
    coordinator.enqueueSheet(window.state(), std::move(start), [reply] { (*reply)(false, false); });
}

}  // namespace mirl
