/*
 * Holds the process-wide defaults and desktop and passes their changes on through two signals of
 * its own, so listeners stay connected while the sources are swapped. Every swap goes through
 * attach(), which Scope calls on construction and again on destruction.
 */
#include "gui/sites/ChromeSettings.h"

#include <string>

#include "core/base/Desktop.h"
#include "core/base/UserDefaults.h"
#include "core/icons/MirlIcon.h"

namespace mirl {

ChromeSettings& ChromeSettings::shared() {
    // Never destroyed: widgets of windows still closing at exit may yet let go of its signals.
    static auto* settings = new ChromeSettings;
    return *settings;
}

bool ChromeSettings::reduceMotion() const { return desktop_ && desktop_->reduceMotion; }

void ChromeSettings::attach(UserDefaults* defaults, Desktop* desktop) {
    // Compared before anything is overwritten: attaching the same pointer again neither reconnects
    // nor emits.
    bool newDefaults = defaults != defaults_;
    bool newDesktop = desktop != desktop_;
    if (newDefaults) {
        defaultsChanged_.disconnect();
        defaults_ = defaults;
        if (defaults_)
            defaultsChanged_ = defaults_->changed().connect([this](const std::string& key) {
                if (key == iconStyleKey) iconStyleChanged_.emit();
            });
    }
    if (newDesktop) {
        desktopChanged_.disconnect();
        desktop_ = desktop;
        if (desktop_) desktopChanged_ = desktop_->reduceMotionChanged.connect([this] { motionChanged_.emit(); });
    }
    // Emitted only after both pointers are replaced, so a listener that reads either one sees the
    // new pair.
    if (newDefaults) iconStyleChanged_.emit();
    if (newDesktop) motionChanged_.emit();
}

ChromeSettings::Scope::Scope(UserDefaults* defaults, Desktop* desktop)
    : previousDefaults_(shared().defaults_), previousDesktop_(shared().desktop_) {
    shared().attach(defaults, desktop);
}

// Nested scopes must end in reverse order, since each restores the pair it found.
ChromeSettings::Scope::~Scope() { shared().attach(previousDefaults_, previousDesktop_); }

}  // namespace mirl
