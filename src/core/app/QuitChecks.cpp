/*
 * Decides how a quit request is answered and what each alert button leads to, purely from the
 * arguments. In decideQuit the first check that applies wins, so their order is the priority. A
 * reply of Later may name an alert, whose texts come from quitAlert and whose answer goes to
 * quitAlertOutcome.
 */
#include "core/app/QuitChecks.h"


namespace mirl {

const char* const browsingDataBusyQuitText =
    "A browsing-data operation is still running. Wait for it to finish before quitting mirl.";

QuitDecision decideQuit(const QuitInputs& in) {
    using Reply = QuitDecision::Reply;
    // An update being installed relaunches the program: nothing may hold it back.
    if (in.updateInstalling) return {Reply::Now, in.hasModel, std::nullopt, std::nullopt};
    // Without a window the quit is still refused, only with no text.
    if (in.hasModel && in.browsingDataBusy) {
        std::optional<std::string> text;
        if (in.hasWindow) text = browsingDataBusyQuitText;
        return {Reply::Cancel, false, text, std::nullopt};
    }
    // Only the terms window has shown: there is nothing to save.
    if (!in.termsAccepted) return {Reply::Now, false, std::nullopt, std::nullopt};
    if (!in.hasModel) return {Reply::Now, false, std::nullopt, std::nullopt};
    if (in.activeDownloads || in.warnBeforeQuitting) {
        std::optional<QuitAlertKind> alert;
        // Downloads outrank the confirmation when both apply. With an alert already visible the
        // reply is Later without a new one, so alerts do not stack.
        if (!in.alertVisible) alert = in.activeDownloads ? QuitAlertKind::Downloads : QuitAlertKind::Confirmation;
        return {Reply::Later, false, std::nullopt, alert};
    }
    return {Reply::Now, true, std::nullopt, std::nullopt};
}

QuitAlert quitAlert(QuitAlertKind kind) {
    if (kind == QuitAlertKind::Downloads)
        return {"downloads are still running",
                "keep mirl running in the background to finish them, or pause downloads and quit.",
                {"pause and quit", "keep downloading", "cancel"}};
    return {"are you sure you want to quit mirl?", "you may have unsaved work in your tabs.",
            {"quit", "always quit", "cancel"}};
}

QuitAlertOutcome quitAlertOutcome(QuitAlertKind kind, QuitAlertResponse response) {
    if (kind == QuitAlertKind::Downloads) {
        if (response == QuitAlertResponse::First) return {true, true, false, false};
        if (response == QuitAlertResponse::Second) return {false, false, true, false};
        // Cancel leaves every flag false: nothing quits, pauses, hides or changes.
        return {};
    }
    if (response == QuitAlertResponse::First) return {true, false, false, false};
    if (response == QuitAlertResponse::Second) return {true, false, false, true};
    return {};
}

}  // namespace mirl
