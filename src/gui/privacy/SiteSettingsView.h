#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/expander.h>
#include <gtkmm/label.h>
#include <gtkmm/overlay.h>
#include <gtkmm/scale.h>
#include <gtkmm/scrolledwindow.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/base/Lifetime.h"
#include "core/web/PageMedia.h"
#include "gui/ui/ViewUpdate.h"

namespace mirl {

class BrowserTab;
class TabStrip;
class WindowContext;
class ExternalAppLinkSitePicker;
class SiteControlPicker;
class SiteControlToggle;
class SiteSettingsSession;

// The card of the site settings panel for one session: the site, its connection and profile,
// and the site's privacy, permissions and page preferences in that profile. Controls write at
// once through the session, which drops every write once the window shows something else.
class SiteSettingsView : public Gtk::Box {
public:
    // `tabs` is the window's tab layout, whose changes may end the session.
    SiteSettingsView(WindowContext& window, TabStrip& tabs, std::shared_ptr<SiteSettingsSession> session,
                     std::function<void()> close);
    ~SiteSettingsView() override;

    const std::shared_ptr<SiteSettingsSession>& session() const { return session_; }
    // The view state of the cookie row.
    std::optional<std::size_t> cookieCount() const { return cookieCount_; }
    bool clearing() const { return clearing_; }

    // "clear data…" and "reset website overrides…": each brings up its confirmation.
    void requestClearing();
    void requestReset();
    // The confirmation's buttons: its action, or cancel.
    void confirm();
    void cancelConfirmation();
    bool confirmationShown() const;

    Gtk::Label& titleLabel() { return title_; }
    Gtk::Label& connectionLabel() { return connection_; }
    Gtk::Label& profileLabel() { return profileLine_; }
    Gtk::Label& cookieCountLabel() { return cookieText_; }
    // Shown while the desktop has no notification service.
    Gtk::Label& notificationsUnavailableLabel() { return notificationsUnavailable_; }
    Gtk::Button& clearButton() { return clearButton_; }
    Gtk::Label& confirmationTitle() { return confirmTitle_; }
    Gtk::Label& confirmationMessage() { return confirmMessage_; }
    Gtk::Button& confirmButton() { return confirmButton_; }
    Gtk::Scale& zoomSlider() { return zoom_; }
    bool updatePending() const { return update_.pending(); }

private:
    enum class Confirmation { none, clear, reset };

    void buildHeader(std::function<void()> close);
    void buildSections();
    void refresh();
    void refreshCaptureRows();
    void loadCookieCount();
    void showConfirmation(Confirmation kind);

    WindowContext& window_;
    TabStrip& tabs_;
    std::shared_ptr<SiteSettingsSession> session_;
    std::optional<std::size_t> cookieCount_;
    bool clearing_ = false;
    Confirmation confirmation_ = Confirmation::none;
    int captureRevision_ = 0;
    int shownCaptureRevision_ = -1;
    std::pair<PageMedia::CaptureState, PageMedia::CaptureState> shownCapture_;
    // The page whose camera and microphone the rows follow as they change.
    std::weak_ptr<PageMedia> capturePage_;
    sigc::connection captureChange_;

    Gtk::Label title_, connection_, profileLine_;
    Gtk::Box connectionRow_{Gtk::Orientation::HORIZONTAL, 4};
    std::unique_ptr<Gtk::Widget> connectionIcon_;
    Gtk::Overlay body_;
    Gtk::ScrolledWindow scroll_;
    Gtk::Box sections_{Gtk::Orientation::VERTICAL, 8};
    std::vector<SiteControlToggle*> toggles_;
    std::vector<SiteControlPicker*> pickers_;
    ExternalAppLinkSitePicker* appLinks_ = nullptr;
    SiteControlToggle* blocker_ = nullptr;
    SiteControlToggle* passwords_ = nullptr;
    SiteControlPicker* pointerCapture_ = nullptr;
    Gtk::Label cookieText_;
    Gtk::Label notificationsUnavailable_{"this desktop shows no notifications"};
    Gtk::Button clearButton_;
    Gtk::Box captureRows_{Gtk::Orientation::VERTICAL, 0};
    Gtk::Expander preferences_;
    Gtk::Label zoomText_;
    Gtk::Scale zoom_;
    bool showingZoom_ = false;
    Gtk::Box confirmCard_{Gtk::Orientation::VERTICAL, 8};
    Gtk::Label confirmTitle_, confirmMessage_;
    Gtk::Button confirmButton_, cancelButton_;
    ViewUpdate update_;
    std::vector<sigc::connection> connections_;
    Lifetime<SiteSettingsView> lifetime_{this};
};

// Connects `changed` to what decides whether a site settings session made now stays current:
// the profiles, the window's profile and tab list (`tabs`), and the address, load and page of
// `tab`, the window's selected tab now (none: no tab).
std::vector<sigc::connection> connectSiteSessionChanges(WindowContext& window, TabStrip& tabs,
                                                        BrowserTab* tab,
                                                        const std::function<void()>& changed);

}  // namespace mirl
