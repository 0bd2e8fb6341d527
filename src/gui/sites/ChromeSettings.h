#pragma once

#include <sigc++/connection.h>
#include <sigc++/signal.h>

namespace mirl {

class Desktop;
class UserDefaults;

// What every icon view and chrome control of the process follows without being handed it: the
// user's defaults, whose "mirl.iconStyle" picks font glyphs or the desktop's symbols, and the
// desktop, whose motion setting the press effect and the loading arc honour. The window
// coordinator attaches the application's own for as long as it lives; a view given defaults of
// its own follows those instead.
class ChromeSettings {
public:
    static ChromeSettings& shared();

    // None while nothing is attached: font glyphs, full motion.
    UserDefaults* defaults() const { return defaults_; }
    bool reduceMotion() const;

    // The icon style may have changed: other defaults were attached, or their key changed.
    sigc::signal<void()>& iconStyleChanged() { return iconStyleChanged_; }
    // The motion setting may have changed.
    sigc::signal<void()>& motionChanged() { return motionChanged_; }

    // Attaches the given defaults and desktop while it lives, and the ones before it again after.
    class Scope {
    public:
        Scope(UserDefaults* defaults, Desktop* desktop);
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        UserDefaults* previousDefaults_;
        Desktop* previousDesktop_;
    };

private:
    ChromeSettings() = default;
    void attach(UserDefaults* defaults, Desktop* desktop);

    UserDefaults* defaults_ = nullptr;
    Desktop* desktop_ = nullptr;
    sigc::connection defaultsChanged_;
    sigc::connection desktopChanged_;
    sigc::signal<void()> iconStyleChanged_;
    sigc::signal<void()> motionChanged_;
};

}  // namespace mirl
