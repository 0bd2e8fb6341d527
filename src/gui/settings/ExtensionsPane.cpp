/*
 * Builds the settings pane that lists the selected profile's extensions and installs, toggles,
 * opens options for and removes them. A refresh reads the profile record, follows that profile's
 * manager and rebuilds the rows if the records differ, after which expansion is applied from the
 * settings root. Row toggles write expansion back to the root, whose change signal updates the
 * rows again. Work that waits for an answer, such as the folder chooser and the removal alert,
 * remembers the profile it began with, while the other controls look the manager up when used.
 */
#include <glibmm/main.h>
#include <gtkmm/entry.h>
#include <gtkmm/expander.h>
#include <gtkmm/filechooserdialog.h>
#include <gtkmm/filefilter.h>

#include <filesystem>

#include "core/base/Lifetime.h"
#include "core/extensions/ExtensionChooser.h"
#include "core/extensions/ExtensionManager.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/settings/SettingsPaneRules.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/settings/SettingsPane.h"
#include "gui/sites/TarnveldIcon.h"
#include "gui/ui/ParentWindow.h"

namespace mirl {

namespace {

// The chooser's buttons.
constexpr int chooseFolderResponse = 1;
// Both ids are positive, while GTK's predefined responses are negative, so neither can be confused
// with cancel or with the window being closed.
constexpr int openResponse = 2;

// The path typed in a file chooser's location field while the field shows; empty when none.
std::string extensionChooserTypedText(GtkWidget* widget) {
    // The entry's class is private to GTK, so it is recognised by its type name. The search does
    // not go below it: a hidden entry counts as empty even if text is left in it.
    if (g_strcmp0(G_OBJECT_TYPE_NAME(widget), "GtkFileChooserEntry") == 0)
        return gtk_widget_is_visible(widget) ? gtk_editable_get_text(GTK_EDITABLE(widget)) : "";
    // Walks the widget tree depth first and stops at the first non-empty text. An empty result
    // from one branch does not end the search, so later siblings are still tried.
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        if (auto text = extensionChooserTypedText(child); !text.empty()) return text;
    return "";
}

// The current profile's extensions and the ways to install one. The profile's extension manager
// does the work; the pane reads the records and calls it. Installing needs the engine's
// extension runtime: without it both install controls are unavailable.
class ExtensionsPane : public SettingsPane {
public:
    // The fixed widgets are made once here, and refreshes only change their state. The refresh
    // callback keeps a reference to the section, so the group must live as long as that callback
    // can run.
    ExtensionsPane(WindowContext& window, SettingsRoot& root) : SettingsPane(window, root) {
        auto& section = group("");
        section.set_name("extensions");
        empty_.set_text("no installed extensions");
        settingsCaption(empty_);
        section.add(empty_);
        list_.set_orientation(Gtk::Orientation::VERTICAL);
        list_.set_spacing(4);
        section.add(list_);
        folder_ =
            Gtk::make_managed<SettingsActionButton>("load unpacked folder…", [this] { chooseAndInstall(); });
        section.add(*folder_, "install-extension");
        auto* store = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        store->set_valign(Gtk::Align::CENTER);
        address_.set_placeholder_text("Chrome Web Store URL or extension ID");
        address_.set_hexpand(true);
        setHelpText(address_, "Chrome Web Store URL or extension ID");
        // The manager is looked up at the press, not captured, so the install goes to the profile
        // shown at that moment. Without a manager the press does nothing.
        install_ = Gtk::make_managed<SettingsActionButton>("install…", [this] {
            if (auto* manager = this->manager()) manager->installFromStore(address_.get_text());
        });
        store->append(address_);
        store->append(*install_);
        section.add(*store);
        section.addCaption(
            "extensions can request access to sites and browsing data. review access before installing.");
        // Following the manager comes first, so that from this refresh on, a change of its
        // installing state leads to another refresh. The manager is also read again for the
        // buttons, since another profile may have been selected since the last run.
        onRefresh([this, &section] {
            const auto& profile = this->window().selectedProfileRecord();
            section.header().set_text("extensions · " + profile.name);
            section.header().set_visible(true);
            followManager();
            showRows(profile.extensions);
            auto* manager = this->manager();
            const bool busy = manager && manager->installing.get();
            // Busy and unavailable are separate states. A private profile is unavailable even when
            // its manager can install, and a profile without a manager is unavailable but never
            // busy.
            const bool unavailable = profile.privateMode || !manager || !manager->canInstall();
            for (auto* button : {folder_, install_}) {
                button->setBusy(busy);
                button->setDisabled(unavailable);
            }
        });
        // The root signals changes of its whole state, so the old and new expansion sets are
        // compared and the rows are left alone when something else changed.
        rootChange_ = root.changed().connect([this](const SettingsRootState& before) {
            if (this->root().state().expandedExtensions != before.expandedExtensions) showExpansion();
        });
    }
    // A sigc::connection does not disconnect when it is destroyed, and both handlers capture this
    // pane, so they are cut by hand before the members go.
    ~ExtensionsPane() override {
        rootChange_.disconnect();
        installingChange_.disconnect();
        if (alert_) alert_->dismiss();
    }

private:
    // The manager of the profile the window shows now; made with the profile's runtime.
    ExtensionManager* manager() {
        // A profile without a runtime gives null, and each caller tests for it. Nothing is cached
        // here, so a change of the selected profile is seen at the next call.
        auto* runtime = window().application.runtime(window().selectedProfileID.get());
        return runtime ? &runtime->extensions() : nullptr;
    }
    // The install buttons follow the manager's `installing` as it changes.
    void followManager() {
        auto* manager = this->manager();
        // Returning for the same manager avoids a second connection. It also means that a refresh
        // started by the installing signal does not disconnect the handler that is running.
        if (manager == followed_) return;
        installingChange_.disconnect();
        followed_ = manager;
        if (manager) installingChange_ = manager->installing.changed().connect([this] { refresh(); });
    }

    void chooseAndInstall() {
        // One chooser at a time: pressing again brings the open one forward.
        if (chooser_) return chooser_->present();
        // Taken before the dialog opens, because the window may switch profiles while the user is
        // choosing. The install callback gets this id by value.
        const auto profileID = window().selectedProfileID.get();
        auto* parent = dynamic_cast<Gtk::Window*>(get_root());
        // Opens a package file, or takes the folder shown.
        // The toolkit's own dialog, not a subclass: a subclass trips its disposal of the template.
        auto* dialog = Glib::wrap(GTK_FILE_CHOOSER_DIALOG(
            gtk_file_chooser_dialog_new("choose an extension folder or CRX3 package", nullptr,
                                        GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr)));
        // Set before the dialog is presented, so a second press finds it and does not build
        // another chooser.
        chooser_ = dialog;
        setParentWindow(*dialog, parent);
        dialog->set_modal(true);
        // Responses of their own: the toolkit's accepting responses would enter the folder of the
        // row it picks by itself, or of a typed path, instead of answering.
        dialog->add_button("cancel", Gtk::ResponseType::CANCEL);
        dialog->add_button("choose this folder", chooseFolderResponse);
        dialog->add_button("open", openResponse);
        dialog->set_default_response(openResponse);
        auto packages = Gtk::FileFilter::create();
        packages->set_name("extension folders and CRX3 packages (*.crx)");
        // Pattern matching is case-sensitive on Linux, hence both spellings. A name such as
        // "tool.Crx" matches neither and is reached through the "all files" filter.
        packages->add_pattern("*.crx");
        packages->add_pattern("*.CRX");
        // Folders carry this MIME type, so they pass the filter as well and an unpacked extension
        // can be picked.
        packages->add_mime_type("inode/directory");
        dialog->add_filter(packages);
        auto everything = Gtk::FileFilter::create();
        everything->set_name("all files");
        everything->add_pattern("*");
        dialog->add_filter(everything);
        dialog->set_filter(packages);
        auto install =
            lifetime_.guard([profileID](ExtensionsPane& self, const std::filesystem::path& chosen) {
                // The profile the button was pressed for, if it is still there.
                if (!self.window().application.profile(profileID)) return;
                if (auto* runtime = self.window().application.runtime(profileID))
                    runtime->extensions().installChosen(chosen);
            });
        // The pointer is cleared only if it still refers to this dialog, so a late response cannot
        // forget a newer chooser.
        auto closed = lifetime_.guard([dialog](ExtensionsPane& self) {
            if (self.chooser_ == dialog) self.chooser_ = nullptr;
        });
        // The order matters: the path is read first, then the dialog is hidden, the pointer
        // cleared and the install started. The typed text counts only while its entry is visible,
        // and hiding the dialog hides the entry too, so reading it later would give an empty
        // string.
        dialog->signal_response().connect([dialog, install, closed](int response) mutable {
            std::optional<std::filesystem::path> chosen;
            // Cancel and closing the window match neither id, so they leave the choice unset and
            // nothing is installed.
            if (response == openResponse || response == chooseFolderResponse) {
                auto path = [](const Glib::RefPtr<Gio::File>& file) {
                    // A missing file becomes no value. A file without a local path yields an empty
                    // path instead, which the check before installing rejects.
                    return file ? std::optional<std::filesystem::path>(file->get_path()) : std::nullopt;
                };
                chosen = extensionChooserPath(
                    response == openResponse ? ExtensionChooserButton::open
                                             : ExtensionChooserButton::chooseThisFolder,
                    extensionChooserTypedText(GTK_WIDGET(dialog->gobj())), path(dialog->get_file()),
                    path(dialog->get_current_folder()), Glib::get_home_dir());
            }
            dialog->hide();
            closed();
            // This handler runs inside the dialog's own response signal, so destroying the dialog
            // waits for the idle loop, after the emission has finished.
            Glib::signal_idle().connect_once([dialog] { gtk_window_destroy(GTK_WINDOW(dialog->gobj())); });
            if (chosen && !chosen->empty()) install(*chosen);
        });
        dialog->present();
    }

    // Rebuilds all the rows when the records differ from those last shown, and otherwise keeps the
    // widgets, so a refresh for the busy state does not disturb the list.
    void showRows(const std::vector<InstalledExtension>& extensions) {
        if (extensions == shown_) return;
        shown_ = extensions;
        empty_.set_visible(extensions.empty());
        // An empty list would leave a blank row between its lines.
        list_.set_visible(!extensions.empty());
        // Cleared before the widgets are removed, because it holds plain pointers to rows that the
        // list owns and that die on removal.
        rows_.clear();
        while (auto* child = list_.get_first_child()) list_.remove(*child);
        for (const auto& extension : extensions) {
            auto* row = Gtk::make_managed<Gtk::Expander>();
            row->set_name("extension-" + extension.id.toString());
            row->add_css_class("mirl-extension-row");
            row->set_margin_start(16);
            row->set_margin_end(16);
            row->set_margin_top(4);
            row->set_margin_bottom(4);
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 10);
            auto* icon = Gtk::make_managed<TarnveldIcon>(MirlIcon::extensionPuzzle, 16);
            icon->add_css_class("dim-label");
            icon->set_valign(Gtk::Align::CENTER);
            auto* name = Gtk::make_managed<Gtk::Label>(extension.name);
            name->set_xalign(0);
            name->set_hexpand(true);
            name->set_single_line_mode(true);
            name->set_ellipsize(Pango::EllipsizeMode::END);
            name->add_css_class("mirl-saved-website-title");
            label->append(*icon);
            label->append(*name);
            if (!extension.enabled) {
                auto* off = Gtk::make_managed<Gtk::Label>("disabled");
                off->add_css_class("mirl-settings-caption");
                label->append(*off);
            }
            row->set_label_widget(*label);
            setHelpText(*row, extension.name);
            row->set_child(details(extension));
            // The id is copied, since the loop's reference ends long before a toggle. Changes made
            // by showExpansion are skipped, so only a toggle from elsewhere, such as a click,
            // reaches the root.
            row->property_expanded().signal_changed().connect([this, row, id = extension.id] {
                if (!showingExpansion_) root().setExtensionExpanded(id, row->get_expanded());
            });
            rows_.emplace_back(extension.id, row);
            list_.append(*row);
        }
        // New expanders start closed, so the stored expansion is applied once the rows are all
        // registered.
        showExpansion();
    }

    // Builds the body of one row: hosts, status, diagnostics and then the actions. The box is
    // managed, so the expander it is set on owns it and the returned reference must be given a
    // parent.
    Gtk::Widget& details(const InstalledExtension& extension) {
        auto* details = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
        details->set_margin_top(8);
        auto caption = [details](const std::string& text) {
            auto* label = Gtk::make_managed<Gtk::Label>(text);
            label->set_wrap(true);
            details->append(settingsCaption(*label));
        };
        if (!extension.hosts.empty()) {
            std::string hosts;
            // The separator is added only when something precedes it, so "a.test" and "b.test"
            // become "a.test, b.test".
            for (const auto& host : extension.hosts) hosts += (hosts.empty() ? "" : ", ") + host;
            caption(hosts);
        }
        if (extension.status) caption(*extension.status);
        const auto diagnostics = splitExtensionDiagnostics(extension.diagnostics);
        for (const auto& line : diagnostics.current) caption(line);
        // Lines from the previous run go into a nested expander titled with their count, such as
        // "previous runtime diagnostics · 3", apart from the current lines that are always in
        // view.
        if (!diagnostics.previousRun.empty()) {
            auto* previous = Gtk::make_managed<Gtk::Expander>("previous runtime diagnostics · " +
                                                              std::to_string(diagnostics.previousRun.size()));
            previous->add_css_class("mirl-settings-caption");
            auto* lines = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
            lines->set_margin_top(6);
            for (const auto& line : diagnostics.previousRun) {
                auto* label = Gtk::make_managed<Gtk::Label>(line);
                label->set_wrap(true);
                lines->append(settingsCaption(*label));
            }
            previous->set_child(*lines);
            details->append(*previous);
        }
        auto* actions = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        actions->set_valign(Gtk::Align::CENTER);
        // The handler holds its own copy of the record, because the stored list can be replaced
        // while the row exists. The manager is looked up when the switch is used.
        auto* enabled = Gtk::make_managed<SettingsSwitchRow>("enabled", [this, extension](bool on) {
            if (auto* manager = this->manager()) manager->setEnabled(extension, on);
        });
        enabled->show(extension.enabled);
        enabled->set_hexpand(true);
        setHelpText(enabled->control(), "enabled " + extension.name);
        auto* remove = Gtk::make_managed<Gtk::Button>("remove…");
        remove->add_css_class("destructive-action");
        remove->set_valign(Gtk::Align::CENTER);
        setHelpText(*remove, "remove " + extension.name);
        remove->signal_clicked().connect([this, extension] { askToRemove(extension); });
        actions->append(*enabled);
        // The options button appears only for an enabled extension that has an options page, and a
        // null manager is ruled out before it is asked.
        if (auto* manager = this->manager();
            manager && extension.enabled && manager->hasOptionsPage(extension.id)) {
            auto* options = Gtk::make_managed<Gtk::Button>("options");
            options->set_valign(Gtk::Align::CENTER);
            setHelpText(*options, "options of " + extension.name);
            options->signal_clicked().connect([this, id = extension.id] {
                if (auto* manager = this->manager()) manager->openOptionsPage(id);
            });
            actions->append(*options);
        }
        actions->append(*remove);
        details->append(*actions);
        return *details;
    }

    // Setting a row's expansion fires the same signal as a click. The flag holds back the write to
    // the root, which would otherwise change the state while it is being applied here.
    void showExpansion() {
        const auto& open = root().state().expandedExtensions;
        showingExpansion_ = true;
        for (const auto& [id, row] : rows_) row->set_expanded(open.contains(id));
        showingExpansion_ = false;
    }

    // Asks before removing, for the profile the window shows now; the answer removes it from that
    // profile even when the window has switched since, and from none once it was deleted.
    void askToRemove(const InstalledExtension& extension) {
        // A second press is ignored while an alert is open, so the pending extension and profile
        // cannot be replaced under a question already asked.
        if (alert_) return;
        deletion_ = extension;
        deletionProfileID_ = window().selectedProfileID.get();
        deletionProfileName_ = window().selectedProfileRecord().name;
        alert_ = DestructiveAlert::presentAlert(
            dynamic_cast<Gtk::Window*>(get_root()),
            {"remove " + extension.name + "?",
             "This removes the extension and its saved data from " + deletionProfileName_ +
                 ". You can disable it to keep its data.",
             {"remove extension", "cancel"},
             0,
             1,
             std::nullopt},
            lifetime_.guard([](ExtensionsPane& self, int response) {
                // The alert pointer goes first so that a new question can be asked later. The
                // pending record goes last, because the removal reads it, and it is dropped
                // whatever the answer was.
                self.alert_ = nullptr;
                if (response == 1000) self.removePendingExtension();
                self.deletion_.reset();
            }));
    }
    void removePendingExtension() {
        if (!deletion_ || !deletionProfileID_) return;
        // The alert may have stood open for a while, so the profile is looked up again before its
        // runtime is requested.
        if (!window().application.profile(*deletionProfileID_)) return;
        if (auto* runtime = window().application.runtime(*deletionProfileID_))
            runtime->extensions().remove(*deletion_);
    }

    Gtk::Label empty_;
    Gtk::Box list_;
    Gtk::Entry address_;
    SettingsActionButton* folder_ = nullptr;
    SettingsActionButton* install_ = nullptr;
    // Starts with one blank record, so a first refresh with no extensions still differs from it
    // and sets the visibility of the empty text and the list. An empty start would compare equal
    // and skip that.
    std::vector<InstalledExtension> shown_{InstalledExtension{}};
    // Rows in list order with their ids. The pointers are borrowed from the list and valid only
    // until the next rebuild.
    std::vector<std::pair<Uuid, Gtk::Expander*>> rows_;
    bool showingExpansion_ = false;
    // Used only for comparison and never dereferenced.
    ExtensionManager* followed_ = nullptr;
    sigc::connection installingChange_, rootChange_;
    std::optional<InstalledExtension> deletion_;
    std::optional<Uuid> deletionProfileID_;
    std::string deletionProfileName_;
    DestructiveAlert* alert_ = nullptr;
    // The extension chooser while it is up.
    Gtk::FileChooserDialog* chooser_ = nullptr;
    // Declared last and so destroyed first, before the members that guarded callbacks use.
    Lifetime<ExtensionsPane> lifetime_{this};
};

}  // namespace

// Hands the pane out as a plain widget, so its class stays private to these sources.
std::unique_ptr<Gtk::Widget> makeExtensionsPane(WindowContext& window, SettingsRoot& root) {
    return std::make_unique<ExtensionsPane>(window, root);
}

}  // namespace mirl
