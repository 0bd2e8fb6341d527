/*
 * Mirrors the window state's error text in at most one alert: a change of the text opens, rewrites
 * or closes it, and the alert's answer clears the text again.
 */
#include "gui/windows/WindowErrorAlert.h"

#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/windows/MirlBrowserWindow.h"

namespace mirl {

WindowErrorAlert::WindowErrorAlert(MirlBrowserWindow& window, WindowContext& state)
    : window_(window), state_(state) {
    observer_ = state_.error.changed().connect([this] { follow(); });
    // An error set before the connection sends no change here, so the current text is read once.
    follow();
}

WindowErrorAlert::~WindowErrorAlert() {
    observer_.disconnect();
    if (auto* alert = std::exchange(alert_, nullptr)) {
        window_.sheetDidEnd();
        alert->dismiss();
    }
}

void WindowErrorAlert::follow() {
    const auto& text = state_.error.get();
    if (alert_) {
        if (text)
            alert_->setInformativeText(*text);
        else
            alert_->respond(1000);
        return;
    }
    if (!text) return;
    DestructiveAlert::AlertTexts texts;
    texts.message = "mirl";
    texts.informativeText = *text;
    texts.buttons = {"ok"};
    texts.cancelButton = 0;
    window_.sheetDidBegin();
    alert_ = DestructiveAlert::presentAlert(&window_, texts, [this](int) {
        // Cleared before the error is reset, whose change can run follow() again: that call must
        // not find this alert still up.
        alert_ = nullptr;
        window_.sheetDidEnd();
        state_.error.setIfChanged(std::nullopt);
    });
}

}  // namespace mirl
