/*
 * Asks the two download questions with GTK dialogs and hands the result to the caller's callback.
 * Each dialog object keeps that callback until it is used and empties it before the call, so a
 * button, end() and the destructor can all try to answer and only the first one does. An empty
 * optional means no decision, or no destination. GtkDownloadDialogs itself only finds the parent
 * window and creates the dialog object, which the caller holds.
 */
#include "gui/downloads/GtkDownloadDialogs.h"

#include <giomm/file.h>
#include <glib.h>
#include <gtkmm/filechoosernative.h>

#include "core/downloads/DownloadWindow.h"
#include "gui/app/DestructiveAlert.h"

namespace mirl {

namespace {

// The alert's answer once: by a button, by Escape or by being ended.
class PermissionAlert final : public DownloadDialog {
public:
    // The callback sits in a shared pointer because the alert's response handler keeps a copy,
    // which stays valid even if this object goes first.
    PermissionAlert(Gtk::Window* parent, const DownloadPermissionAlert& texts,
                    std::function<void(std::optional<bool>)> answer)
        : answer_(std::make_shared<std::function<void(std::optional<bool>)>>(std::move(answer))) {
        DestructiveAlert::AlertTexts alertTexts;
        alertTexts.message = texts.message;
        alertTexts.informativeText = texts.informativeText;
        alertTexts.buttons = {DownloadPermissionAlert::allowButton, DownloadPermissionAlert::blockButton,
                              DownloadPermissionAlert::laterButton};
        // Counted from zero, this is the third button, laterButton.
        alertTexts.cancelButton = 2;
        auto shared = answer_;
        alert_ = DestructiveAlert::presentAlert(parent, alertTexts, [shared](int response) {
            std::optional<bool> decision;
            // 1000 allows and 1001 blocks; any other response, such as the 1002 sent by end(),
            // leaves the decision empty.
            if (response == 1000) decision = true;
            if (response == 1001) decision = false;
            if (auto answer = std::exchange(*shared, nullptr)) answer(decision);
        });
        alert_->add_css_class("mirl-download-permission");
        // The alert is a widget that can be destroyed on its own, so the pointer is cleared then.
        // watch_ captures this and is disconnected in the destructor.
        watch_ = alert_->signal_destroy().connect([this] { alert_ = nullptr; });
    }
    ~PermissionAlert() override {
        end();
        watch_.disconnect();
    }

    // Does nothing once answered. While the alert exists the answer goes through its response, so
    // that it closes as well; if it is already destroyed, the empty answer is given directly.
    void end() override {
        if (!*answer_) return;
        if (alert_) {
            alert_->respond(1002);
            return;
        }
        if (auto answer = std::exchange(*answer_, nullptr)) answer(std::nullopt);
    }

private:
    std::shared_ptr<std::function<void(std::optional<bool>)>> answer_;
    DestructiveAlert* alert_ = nullptr;
    sigc::connection watch_;
};

// The desktop's save dialog; it answers once, by the user's choice or by being ended.
class SavePanel final : public DownloadDialog {
public:
    SavePanel(Gtk::Window* parent, const std::string& name,
              std::function<void(std::optional<std::filesystem::path>)> answer)
        : answer_(std::move(answer)),
          chooser_(Gtk::FileChooserNative::create("save download", Gtk::FileChooser::Action::SAVE, "save", "cancel")) {
        if (parent) chooser_->set_transient_for(*parent);
        chooser_->set_modal(true);
        chooser_->set_create_folders(true);
        chooser_->set_current_folder(Gio::File::create_for_path(GtkDownloadDialogs::downloadFolder().string()));
        chooser_->set_current_name(name);
        response_ = chooser_->signal_response().connect([this](int response) {
            std::optional<std::filesystem::path> chosen;
            // A chosen file without a local path counts as no choice, just as cancelling does.
            if (response == static_cast<int>(Gtk::ResponseType::ACCEPT))
                if (auto file = chooser_->get_file(); file && !file->get_path().empty()) chosen = file->get_path();
            finish(std::move(chosen));
        });
        chooser_->show();
    }
    ~SavePanel() override {
        end();
        response_.disconnect();
    }

    void end() override {
        if (!answer_) return;
        // Hiding a native dialog sends no response, so the empty answer has to be given
        // explicitly.
        chooser_->hide();
        finish(std::nullopt);
    }

private:
    void finish(std::optional<std::filesystem::path> chosen) {
        // answer_ is already empty when the callback runs, so an end() reached from inside it
        // returns at once.
        if (auto answer = std::exchange(answer_, nullptr)) answer(std::move(chosen));
    }

    std::function<void(std::optional<std::filesystem::path>)> answer_;
    Glib::RefPtr<Gtk::FileChooserNative> chooser_;
    sigc::connection response_;
};

// An answer given at once, as a dialog the caller replaced would give it.
class ImmediateAnswer final : public DownloadDialog {
public:
    void end() override {}
};

}  // namespace

std::filesystem::path GtkDownloadDialogs::downloadFolder() {
    // GLib owns this string. It is null when no download folder is configured, and the home folder
    // is used instead.
    const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
    return folder ? std::filesystem::path(folder) : std::filesystem::path(g_get_home_dir());
}

std::shared_ptr<DownloadDialog> GtkDownloadDialogs::askPermission(DownloadWindow& window,
                                                                  const DownloadPermissionAlert& alert,
                                                                  std::function<void(std::optional<bool>)> answer) {
    return std::make_shared<PermissionAlert>(lookup_(window.windowID()), alert, std::move(answer));
}

std::shared_ptr<DownloadDialog> GtkDownloadDialogs::chooseDestination(
    DownloadWindow& window, const std::string& name, std::function<void(std::optional<std::filesystem::path>)> answer) {
    if (chooseInstead) {
        // The answer runs before this method returns, so the callback can't count on the caller
        // already holding the dialog object.
        answer(chooseInstead(name));
        return std::make_shared<ImmediateAnswer>();
    }
    return std::make_shared<SavePanel>(lookup_(window.windowID()), name, std::move(answer));
}

}  // namespace mirl
