#pragma once

#include <gtkmm/box.h>
#include <gtkmm/label.h>
#include <gtkmm/popover.h>
#include <webkit/webkit.h>

#include <functional>
#include <memory>

#include "core/app/Appearance.h"
#include "core/base/Lifetime.h"
#include "core/extensions/ExtensionManager.h"
#include "core/extensions/ExtensionPopupSize.h"
#include "platform/GLibHandle.h"

namespace mirl {

class IconButton;

// An extension's action pop-up: a titled pop-over that holds a view of the extension's pop-up
// page, sized as the page asks within what the monitor leaves. It stays open until closed: by
// its close button, the action's button again, or the extension going.
class ExtensionPopupPanel : public Gtk::Popover {
public:
    // `scheme` gives the browser's light or dark appearance (none: the desktop's), which the
    // pop-up follows as the desktop's changes.
    ExtensionPopupPanel(ExtensionPopup popup, GObjectRef<WebKitWebView> view, std::function<void()> close,
                        std::function<ColorScheme()> scheme = {});
    ~ExtensionPopupPanel() override;

    const ExtensionPopup& presented() const { return popup_; }
    WebKitWebView* webView() const { return view_.get(); }
    IconButton& closeButton() { return *close_; }
    // The page view's size now.
    PopupSize contentSize() const { return shown_; }
    // Resizes to a size the page asks for; a request without two positive sides, or one within
    // half a point of the size shown, changes nothing.
    void applyPreferredContentSize(PopupSize requested);

private:
    PopupSize workArea() const;
    void measurePage();
    void followScheme();

    ExtensionPopup popup_;
    GObjectRef<WebKitWebView> view_;
    Gtk::Box column_;
    Gtk::Box titleRow_;
    Gtk::Label title_;
    std::unique_ptr<IconButton> close_;
    PopupSize shown_;
    // Until the page's first measure, which may find no size and then takes the default one.
    bool measuring_ = true;
    std::function<ColorScheme()> scheme_;
    sigc::connection schemeObserver_;
    Lifetime<ExtensionPopupPanel> lifetime_{this};
};

}  // namespace mirl
