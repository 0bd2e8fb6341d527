#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mirl {

// What the quit path reads, gathered by the caller at the moment of the request.
struct QuitInputs {
    bool updateInstalling = false;
    // A browsing-data operation (clearing data, import) still runs on some profile.
    bool browsingDataBusy = false;
    // There is a window to tell why the quit was refused.
    bool hasWindow = false;
    bool termsAccepted = true;
    bool hasModel = true;
    bool activeDownloads = false;
    bool warnBeforeQuitting = false;
    // A quit alert is on screen already.
    bool alertVisible = false;
};

enum class QuitAlertKind { Downloads, Confirmation };

// The answer to a quit request: quit now (after the save when `save` is set), cancel (showing
// `windowError` in the active window when set), or later, when an alert (new or already on
// screen) answers.
struct QuitDecision {
    enum class Reply { Now, Cancel, Later };
    Reply reply = Reply::Now;
    bool save = false;
    std::optional<std::string> windowError;
    std::optional<QuitAlertKind> showAlert;
    bool operator==(const QuitDecision&) const = default;
};

QuitDecision decideQuit(const QuitInputs& inputs);

// The text refusing a quit while browsing data is being cleared or imported.
extern const char* const browsingDataBusyQuitText;

// A quit alert's texts and buttons in the order they are shown; the first button destroys
// (answered by Ctrl+Return) and the last cancels (Escape).
struct QuitAlert {
    std::string message;
    std::string informativeText;
    std::vector<std::string> buttons;
};
QuitAlert quitAlert(QuitAlertKind kind);

// Button responses: the first button, the second, the third (cancel, Escape, a closed alert).
enum class QuitAlertResponse { First = 1000, Second = 1001, Third = 1002 };

// What follows from an answer to a quit alert.
struct QuitAlertOutcome {
    bool quit = false;
    // Downloads pause (their records written) before the save.
    bool pauseDownloads = false;
    // The program keeps running without its windows in front.
    bool hide = false;
    // The confirmation setting is switched off for good.
    bool stopWarning = false;
    bool operator==(const QuitAlertOutcome&) const = default;
};
QuitAlertOutcome quitAlertOutcome(QuitAlertKind kind, QuitAlertResponse response);

}  // namespace mirl
