/*
 * Puts the install question for an extension into the window's sheet queue and passes the user's
 * choice to the caller's callback. The queue is given a start function, which looks up the native
 * window and shows one of two dialogs, and a second callback that answers no. Each path through
 * the start function answers first and then calls done.
 */
#include "gui/windows/ExtensionInstallDialog.h"

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <memory>
#include <optional>

#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

namespace {

void showExtensionInstallDialog(Gtk::Window& parent, const InstallConfirmation& confirmation,
                                std::function<void(bool)> answer) {
    // A destructive question goes to the shared alert, with button 0 as the destructive one and
    // button 1 as cancel if there is one. Only response 1000 means yes.
    if (confirmation.destructive) {
        DestructiveAlert::presentAlert(
            &parent,
            {confirmation.message, confirmation.detail, confirmation.buttons, 0,
             confirmation.buttons.size() > 1 ? std::optional<std::size_t>(1) : std::nullopt, std::nullopt},
            [answer = std::move(answer)](int response) { answer(response == 1000); });
        return;
    }
    auto* dialog = new Gtk::MessageDialog(parent, confirmation.message, false, Gtk::MessageType::QUESTION,
                                          Gtk::ButtonsType::NONE, true);
    setParentWindow(*dialog, &parent);
    dialog->set_name("extension-install-dialog");
    dialog->set_secondary_text(confirmation.detail);
    // The first button installs; the others cancel.
    for (std::size_t i = 0; i < confirmation.buttons.size(); ++i)
        dialog->add_button(confirmation.buttons[i],
                           i == 0 ? Gtk::ResponseType::ACCEPT : Gtk::ResponseType::CANCEL);
    dialog->set_default_response(Gtk::ResponseType::CANCEL);
    // Any response other than ACCEPT, including the one GTK sends when the dialog is closed,
    // answers no.
    dialog->signal_response().connect([dialog, answer = std::move(answer)](int response) {
        dialog->hide();
        answer(response == static_cast<int>(Gtk::ResponseType::ACCEPT));
        // The dialog owns the handler that is running, so it is deleted from the main loop after
        // the handler has returned.
        Glib::signal_idle().connect_once([dialog] { delete dialog; });
    });
    dialog->present();
}

}  // namespace

void enqueueExtensionInstallDialog(WindowCoordinator& coordinator, WindowContext& window,
                                   const InstallConfirmation& confirmation,
                                   std::function<void(bool)> answer) {
    // Shared because both the start function and the refusal callback below need the same answer
    // function.
    auto reply = std::make_shared<std::function<void(bool)>>(std::move(answer));
    // The confirmation is captured by copy, since the caller's reference may have ended by the
    // time the queue runs this.
    auto start = [state = &window, confirmation, reply](std::function<void()> done) {
        auto* native = dynamic_cast<MirlBrowserWindow*>(state->nativeWindow());
        if (!native) {
            (*reply)(false);
            return done();
        }
        showExtensionInstallDialog(*native, confirmation, [reply, done](bool install) {
            (*reply)(install);
            done();
        });
    };
    coordinator.enqueueSheet(window.state(), std::move(start), [reply] { (*reply)(false); });
}

}  // namespace mirl
