/*
 * Queues alerts as sheets of a browser window and hands the response to a completion. Each request
 * gives the coordinator a start step and a second step that answers abortResponse; start calls
 * done when its sheet is over. The native window is looked up only when start runs, and without
 * one the completion gets abortResponse at once.
 */
#include "gui/windows/WindowSheets.h"

#include <glibmm/main.h>
#include <gtkmm/messagedialog.h>

#include <memory>

#include "core/windows/WindowContext.h"
#include "core/windows/WindowCoordinator.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

void presentAlert(WindowCoordinator& coordinator, WindowContext& window, SheetAlert alert,
                  std::function<void(int response)> completion) {
    // Shared because both steps need the one completion, which may be empty.
    auto answer = std::make_shared<std::function<void(int)>>(std::move(completion));
    auto start = [state = &window, alert = std::move(alert), answer](std::function<void()> done) {
        auto* native = dynamic_cast<MirlBrowserWindow*>(state->nativeWindow());
        if (!native) {
            if (*answer) (*answer)(abortResponse);
            done();
            return;
        }
        auto dialog = std::make_shared<Gtk::MessageDialog>(*native, alert.message, false, Gtk::MessageType::OTHER,
                                                           Gtk::ButtonsType::NONE, true);
        setParentWindow(*dialog, native);
        if (!alert.informative.empty()) dialog->set_secondary_text(alert.informative);
        for (std::size_t i = 0; i < alert.buttons.size(); ++i) {
            // The response counts up from firstButtonResponse, so the third button answers
            // firstButtonResponse + 2.
            auto* button = dialog->add_button(alert.buttons[i], firstButtonResponse + static_cast<int>(i));
            if (alert.destructiveButton == i) button->add_css_class("destructive-action");
        }
        // The dialog keeps itself alive through its handler until it has answered.
        dialog->signal_response().connect([dialog, answer, done](int response) mutable {
            dialog->hide();
            // GTK's own responses, such as the one for closing the dialog, are negative; whatever
            // is under firstButtonResponse arrives as abortResponse.
            if (response < firstButtonResponse) response = abortResponse;
            if (*answer) (*answer)(response);
            done();
            // The idle callback holds a reference for a later main-loop turn, so dropping the
            // handler's own does not destroy the dialog while it is still emitting its response.
            Glib::signal_idle().connect_once([dialog] {});
            dialog.reset();
        });
        dialog->show();
    };
    coordinator.enqueueSheet(window.state(), std::move(start), [answer] {
        if (*answer) (*answer)(abortResponse);
    });
}

void presentDestructiveAlert(WindowCoordinator& coordinator, WindowContext& window,
                             DestructiveAlert::AlertTexts texts, std::function<void(int response)> completion) {
    auto answer = std::make_shared<std::function<void(int)>>(std::move(completion));
    auto start = [state = &window, texts = std::move(texts), answer](std::function<void()> done) {
        auto* native = dynamic_cast<MirlBrowserWindow*>(state->nativeWindow());
        if (!native) {
            if (*answer) (*answer)(abortResponse);
            done();
            return;
        }
        // The response is passed on as it comes, without presentAlert's mapping to abortResponse.
        DestructiveAlert::presentAlert(native, texts, [answer, done](int response) {
            if (*answer) (*answer)(response);
            done();
        });
    };
    coordinator.enqueueSheet(window.state(), std::move(start), [answer] {
        if (*answer) (*answer)(abortResponse);
    });
}

}  // namespace mirl
