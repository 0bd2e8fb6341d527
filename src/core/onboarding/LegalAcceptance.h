#pragma once

#include <sigc++/signal.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/base/Published.h"
#include "core/onboarding/LegalDocument.h"

namespace mirl {

// The terms gate: start-up waits until the user has accepted the shipped terms. At creation it
// loads the texts and compares them with the stored acceptance; the terms window, made by the
// interface layer, asks when that does not cover them.
class LegalAcceptance {
public:
    // The terms window on screen.
    class Window {
    public:
        virtual ~Window() = default;
        // Makes the window key and brings it forward.
        virtual void present() = 0;
        // Closes it without asking the gate.
        virtual void close() = 0;
    };

    struct Options {
        // The running program's identifier; only the official ones ask for the terms.
        std::string bundleIdentifier;
        // Where the acceptance is kept (legalReceiptPath).
        std::filesystem::path receipt;
        // Where the texts come from; the program's resources by default.
        ResourceLookup lookup;
        std::string appVersion;
        std::string appBuild;
        std::function<std::chrono::system_clock::time_point()> now = [] { return std::chrono::system_clock::now(); };
        // Makes the terms window for the gate.
        std::function<std::unique_ptr<Window>(LegalAcceptance&)> makeWindow;
        // Ends the program after the user quit from the terms window.
        std::function<void()> terminate;
    };

    static constexpr const char* loadFailureMessage =
        "mirl couldn’t load its included terms. reinstall an official copy before continuing.";
    static constexpr const char* saveFailureMessage =
        "mirl couldn’t save your agreement on this computer. check that your data folder is writable, then try again.";

    // The start of the text that says a stored acceptance was damaged; the name of the copy kept
    // aside and a full stop follow.
    static constexpr const char* damagedRecordMessage =
        "mirl couldn’t read your earlier agreement, so it asks again. the damaged record was kept as ";

    // A gate with nothing to load or store: accepted or waiting for accept().
    explicit LegalAcceptance(bool accepted);
    explicit LegalAcceptance(Options options);
    ~LegalAcceptance();
    LegalAcceptance(const LegalAcceptance&) = delete;
    LegalAcceptance& operator=(const LegalAcceptance&) = delete;

    sigc::signal<void()> objectWillChange;
    // The three texts; empty until loaded, after a failed load and for an inactive gate.
    Published<std::vector<LegalDocument>> documents{objectWillChange, {}};
    // Shown in red in the window.
    Published<std::optional<std::string>> error{objectWillChange, std::nullopt};
    Published<bool> isAccepted{objectWillChange, false};

    // The terms window while it is open.
    Window* window() const { return window_.get(); }
    const std::filesystem::path& receipt() const;

    // Calls `resume` with true at once when accepted; otherwise once the user accepts (true)
    // or quits from the terms window (false).
    void waitUntilAccepted(std::function<void(bool)> resume);
    // Runs `completion` at once when accepted; otherwise shows the terms window (or brings it
    // forward, keeping the completion given first) and runs it once after acceptance.
    void showWindow(std::function<void()> completion);
    // "agree and continue": stores the acceptance, closes the window, resumes the waiters
    // with true and runs the completion. Does nothing before the texts have loaded.
    void accept();
    // "quit mirl": resumes every waiter with false and ends the program.
    void decline();
    // The window's close button: allowed once accepted; before that it quits.
    bool windowShouldClose();
    // "agree and continue" can be pressed: all three texts are there.
    bool canAccept() const { return documents->size() == 3; }

private:
    // The acceptance kept at the receipt; a damaged one is set aside and the user told.
    std::optional<LegalAgreementRecord> readStoredRecord();

    std::optional<Options> options_;
    std::unique_ptr<Window> window_;
    std::function<void()> completion_;
    std::vector<std::function<void(bool)>> waiters_;
};

// The gate's launch step in the form start-up takes: shows the terms window when needed and
// calls `onAccepted` once the terms are accepted.
std::function<void(std::function<void()>)> termsGate(LegalAcceptance& gate);

}  // namespace mirl
