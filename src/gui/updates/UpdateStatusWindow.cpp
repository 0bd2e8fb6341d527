/*
 * Shows the updater's progress in one reused window, and offers an update in a separate alert made
 * for each call. A state is entered through showState(), which replaces texts and callbacks
 * together, so a button cannot answer for an earlier state. A button press goes through answer()
 * and a close through the close handler; both empty the stored callbacks before running the chosen
 * one, so a state is answered at most once. The alert keeps its own callback and deletes itself
 * after the answer.
 */
#include "gui/updates/UpdateStatusWindow.h"

#include <glibmm/main.h>
#include <gtkmm/linkbutton.h>
#include <sigc++/adaptors/track_obj.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/app/MenuCommands.h"
#include "core/ui/AboutVersion.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

// A megabyte is 1,000,000 bytes here: 12,300,000 bytes read "12.3 MB". The largest 64-bit count
// has 13 digits before the point, so the buffer is long enough.
std::string megabytes(std::int64_t bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MB", static_cast<double>(bytes) / 1'000'000.0);
    return text;
}

}  // namespace

UpdateStatusWindow::UpdateStatusWindow() {
    set_title("software update");
    set_resizable(false);
    // Closing hides the window without destroying it, so the same object can show the next state.
    set_hide_on_close(true);
    set_default_size(380, -1);
    add_css_class("update-status");
    content_.set_margin(20);
    title_.set_xalign(0);
    title_.set_wrap(true);
    title_.add_css_class("heading");
    detail_.set_xalign(0);
    detail_.set_wrap(true);
    detail_.set_max_width_chars(48);
    detail_.add_css_class("dim-label");
    heading_.append(spinner_);
    heading_.append(title_);
    content_.append(heading_);
    content_.append(detail_);
    content_.append(progress_);
    buttons_.set_halign(Gtk::Align::END);
    buttons_.set_margin_top(8);
    buttons_.append(secondary_);
    buttons_.append(primary_);
    primary_.add_css_class("suggested-action");
    content_.append(buttons_);
    set_child(content_);
    primary_.signal_clicked().connect([this] { answer(onPrimary_); });
    secondary_.signal_clicked().connect([this] { answer(onSecondary_); });
    // Runs ahead of the default handler; returning false lets that one go on to hide the window.
    signal_close_request().connect(
        [this] {
            auto close = std::move(onClose_);
            onPrimary_ = nullptr;
            onSecondary_ = nullptr;
            if (close) close();
            return false;
        },
        false);
}

// The argument is onPrimary_ or onSecondary_ itself, so it is moved out before both are cleared.
// The window hides before the callback runs; in the other order, a callback that shows the next
// state would have its window hidden again.
void UpdateStatusWindow::answer(std::function<void()>& action) {
    auto chosen = std::move(action);
    onPrimary_ = nullptr;
    onSecondary_ = nullptr;
    onClose_ = nullptr;
    set_visible(false);
    if (chosen) chosen();
}

// The label decides whether a button shows, not its callback. Callbacks of the state before are
// replaced without being run.
void UpdateStatusWindow::showState(const std::string& title, const std::string& detail, bool spinning,
                                   bool showsProgress, std::string primary, std::function<void()> onPrimary,
                                   std::string secondary, std::function<void()> onSecondary) {
    title_.set_text(title);
    setHelpText(title_, title);
    detail_.set_text(detail);
    detail_.set_visible(!detail.empty());
    spinner_.set_visible(spinning);
    spinner_.set_spinning(spinning);
    progress_.set_visible(showsProgress);
    primary_.set_label(primary);
    setHelpText(primary_, primary);
    primary_.set_visible(!primary.empty());
    secondary_.set_label(secondary);
    setHelpText(secondary_, secondary);
    secondary_.set_visible(!secondary.empty());
    onPrimary_ = std::move(onPrimary);
    onSecondary_ = std::move(onSecondary);
    // Closing an offer thus replies dismiss, and closing an error runs its acknowledgement. With
    // neither action, as during a download, closing only hides the window.
    onClose_ = onSecondary_ ? onSecondary_ : onPrimary_;
    set_visible(true);
}

void UpdateStatusWindow::showUpdateFound(const UpdateItem& item, UpdateState, Reply reply) {
    auto text = updateAlertText(item.displayVersion, false);
    showState(
        text.message, text.informative, false, false, text.installButton,
        [reply] { reply(UpdateChoice::install); }, text.laterButton,
        [reply] { reply(UpdateChoice::dismiss); });
}

// Putting the update off replies skip here, where showUpdateFound() replies dismiss.
void UpdateStatusWindow::showReadyToInstall(Reply reply) {
    showState(
        "ready to install", "install the update and reopen mirl.", false, false, "install and relaunch",
        [reply] { reply(UpdateChoice::install); }, "remind me later", [reply] { reply(UpdateChoice::skip); });
}

void UpdateStatusWindow::showChecking() {
    showState("checking for updates…", "", true, false, "cancel", [] {});
    // Nothing to cancel on the feed's short read: the button only closes the window.
    onClose_ = nullptr;
}

void UpdateStatusWindow::showUpToDate(std::function<void()> acknowledged) {
    showState("you’re up to date", "mirl " + appShortVersion() + " is the newest version available.", false,
              false, "ok", std::move(acknowledged));
}

void UpdateStatusWindow::showError(const std::string& message, std::function<void()> acknowledged) {
    showState("the update couldn’t be completed", message, false, false, "ok", std::move(acknowledged));
}

// With 5,000,000 of 20,000,000 bytes the detail reads "5.0 MB of 20.0 MB" and the bar stands at
// 0.25. An expected size of zero or less leaves the bar empty, and bytes beyond the expected size
// leave it full.
void UpdateStatusWindow::showDownloadProgress(std::int64_t received, std::int64_t expected) {
    double fraction =
        expected > 0 ? std::clamp(static_cast<double>(received) / static_cast<double>(expected), 0.0, 1.0)
                     : 0;
    std::string detail = megabytes(received) + " of " + megabytes(expected);
    // The title marks the present state: the first report sets up the whole window and later ones
    // change just the figures. If the user has closed the window, the next report shows it again.
    if (title_.get_text() != "downloading update…" || !get_visible())
        showState("downloading update…", detail, false, true, "", {});
    detail_.set_text(detail);
    progress_.set_fraction(fraction);
    setHelpText(progress_, "download progress");
}

void UpdateStatusWindow::showInstalling() { showState("installing update…", "", true, false, "", {}); }

void UpdateStatusWindow::showPackageManaged(const std::string& title, const std::string& message) {
    showState(title, message, false, false, "ok", [] {});
}

// The waiting callbacks are dropped without being run, unlike in answer().
void UpdateStatusWindow::dismissUpdateInstallation() {
    onPrimary_ = nullptr;
    onSecondary_ = nullptr;
    onClose_ = nullptr;
    set_visible(false);
}

void UpdateStatusWindow::bringForward() {
    // present() would also show a hidden window, hence the test.
    if (get_visible()) present();
}

void bindCheckForUpdatesButton(Gtk::Button& button) {
    auto* manager = SoftwareUpdateManager::shared();
    button.set_sensitive(manager && manager->canCheckForUpdates.get());
    if (!manager) return;
    // Tracking the button ends the connection when the button is destroyed, so the captured
    // reference is not used after that. The manager is held as a plain pointer and has to outlive
    // the button's use.
    manager->canCheckForUpdates.changed().connect(sigc::track_obj(
        [&button, manager] { button.set_sensitive(manager->canCheckForUpdates.get()); }, button));
    button.signal_clicked().connect([manager] { manager->checkForUpdates(); });
}

// Nothing is returned to the caller: the window is made with new and freed by finish, so every way
// of ending the alert has to go through finish.
void presentUpdateAlert(Gtk::Window* parent, const std::string& version, bool ready,
                        std::function<void(UpdateAlertResult)> answer) {
    auto text = updateAlertText(version, ready);
    auto* alert = new Gtk::Window();
    alert->set_title("");
    alert->set_resizable(false);
    alert->set_modal(true);
    alert->add_css_class("update-alert");
    setParentWindow(*alert, parent);
    auto* box = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    box->set_margin(20);
    auto* message = Gtk::make_managed<Gtk::Label>(text.message);
    message->add_css_class("heading");
    message->set_xalign(0);
    auto* informative = Gtk::make_managed<Gtk::Label>(text.informative);
    informative->set_xalign(0);
    informative->set_wrap(true);
    box->append(*message);
    box->append(*informative);
    // The release notes on the product's site.
    auto* notes = Gtk::make_managed<Gtk::LinkButton>(ProductLinks{}.website + "/updates", "release notes");
    notes->set_halign(Gtk::Align::START);
    notes->set_size_request(300, 24);
    if (auto* label = dynamic_cast<Gtk::Label*>(notes->get_child())) label->set_xalign(0);
    notes->add_css_class("update-release-notes");
    setHelpText(*notes, "release notes");
    box->append(*notes);
    auto* buttons = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
    buttons->set_halign(Gtk::Align::END);
    buttons->set_margin_top(8);
    auto* later = Gtk::make_managed<Gtk::Button>(text.laterButton);
    auto* install = Gtk::make_managed<Gtk::Button>(text.installButton);
    install->add_css_class("suggested-action");
    setHelpText(*later, text.laterButton);
    setHelpText(*install, text.installButton);
    buttons->append(*later);
    buttons->append(*install);
    box->append(*buttons);
    alert->set_child(*box);
    alert->set_default_widget(*install);
    // The three handlers hold copies of finish, so the callback sits behind a shared pointer: once
    // one of them has taken it, the others find it empty.
    auto shared = std::make_shared<std::function<void(UpdateAlertResult)>>(std::move(answer));
    auto finish = [alert, shared](UpdateAlertResult result) {
        // A moved-from std::function has no certain state, so the shared one is also set to null.
        auto reply = std::move(*shared);
        *shared = nullptr;
        alert->set_visible(false);
        // Deleted once its own button signal has returned.
        Glib::signal_idle().connect_once([alert] { delete alert; }, Glib::PRIORITY_DEFAULT);
        if (reply) reply(result);
    };
    install->signal_clicked().connect([finish] { finish(UpdateAlertResult::install); });
    later->signal_clicked().connect([finish] { finish(UpdateAlertResult::later); });
    // Returning true stops the default handler, which would destroy the window that finish has
    // already set to be deleted.
    alert->signal_close_request().connect(
        [finish] {
            finish(UpdateAlertResult::later);
            return true;
        },
        false);
    alert->present();
    install->grab_focus();
}

}  // namespace mirl
