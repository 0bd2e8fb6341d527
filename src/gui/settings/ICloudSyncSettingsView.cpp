/*
 * Builds the settings pane for syncing with a WebDAV server and connects its controls to the
 * application's sync object. The constructor lays out the widgets once; after that, each change
 * signalled by sync runs one refresh closure that sets visibility, sensitivity and text from the
 * current sync state. User actions go the other way: the switch, the buttons and the confirmed
 * alerts call sync, and their results come back through that same refresh. The list of other
 * computers is rebuilt only when its data changes, and a click on one of its tabs is checked again
 * before anything opens.
 */
#include <gtkmm/expander.h>
#include <gtkmm/passwordentry.h>

#include "core/app/ApplicationSync.h"
#include "core/app/BrowserApplication.h"
#include "core/app/SyncPaneRules.h"
#include "core/base/Clock.h"
#include "core/base/UrlValue.h"
#include "core/sync/SyncFields.h"
#include "core/windows/WindowContext.h"
#include "gui/app/DestructiveAlert.h"
#include "gui/settings/SettingsPane.h"
#include "gui/windows/AuxiliaryWindows.h"

namespace mirl {

namespace {

// A column of small lines, each behind a bullet.
Gtk::Box& bulletedNote(std::initializer_list<const char*> lines) {
    // The boxes and labels are managed, so the container that takes the returned column owns them
    // all; the caller has to add it to a parent.
    auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 8);
    for (const char* line : lines) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 7);
        auto* bullet = Gtk::make_managed<Gtk::Label>("•");
        settingsCaption(*bullet);
        // Keeps the bullet beside the first line when the text runs over several.
        bullet->set_valign(Gtk::Align::START);
        auto* text = Gtk::make_managed<Gtk::Label>(line);
        settingsCaption(*text);
        text->set_hexpand(true);
        row->append(*bullet);
        row->append(*text);
        column->append(*row);
    }
    return *column;
}

// Given a timestamp, create_now_local converts that time to the local zone rather than reading the
// clock. %x follows the user's locale for the date, while the time is always in 24-hour form, such
// as 14:07.
std::string lastSyncedText(Date date) {
    auto when = Glib::DateTime::create_now_local(static_cast<gint64>(date.unixSeconds()));
    return "last synced " + when.format("%x %H:%M");
}

// Sync with the user's own server: the account, the switch and its status, what travels, the
// other computers' open tabs and the two repairs. It shows no errors of its own: every outcome
// reaches the status line through sync.
class ICloudSyncSettingsView : public SettingsPane {
public:
    ICloudSyncSettingsView(WindowContext& window, SettingsRoot& root, BrowserApplication& application,
                           WindowActions actions)
        : SettingsPane(window, root),
          application_(application),
          sync_(application.cloudSync()),
          actions_(std::move(actions)) {
        set_name("icloud-sync-pane");
        auto& main = group("sync · experimental");
        auto& account = application.sync().account();
        // The address and user name are filled in here only. Refreshing changes whether these
        // fields can be edited but never their text, so a sync event can't overwrite what the user
        // is typing.
        server_ = field(main, "server address", "https://cloud.example/remote.php/dav/files/you/");
        server_->set_text(account.server());
        user_ = field(main, "user name", "");
        user_->set_text(account.user());
        password_ = secretField(main, "password");
        passphrase_ = secretField(main, "sync passphrase");

        toggle_ =
            Gtk::make_managed<SettingsSwitchRow>("sync with your server", [this](bool on) { flip(on); });
        main.add(*toggle_, "icloud-sync");
        main.add(
            bulletedNote({"turn this on in mirl on each computer that uses the same server account and "
                          "sync passphrase.",
                          "experimental. sync across computers is still being validated."}));

        auto* status = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
        status->set_name("sync-status-row");
        auto* spinner = Gtk::make_managed<Gtk::Spinner>();
        auto* text = Gtk::make_managed<Gtk::Label>();
        settingsCaption(*text);
        // Selectable, so that a reported problem can be copied out of the status line.
        text->set_selectable(true);
        text->set_hexpand(true);
        text->set_name("sync-status");
        auto* now = Gtk::make_managed<Gtk::Button>("sync now");
        setHelpText(*now, "sync now");
        now->signal_clicked().connect([this] { sync_.syncNow(); });
        status->append(*spinner);
        status->append(*text);
        status->append(*now);
        main.add(*status);
        auto* reset = Gtk::make_managed<Gtk::Button>("reset local sync cache…");
        setHelpText(*reset, "reset local sync cache…");
        reset->signal_clicked().connect([this] { confirmCacheReset(); });
        main.add(*reset);
        auto& last = main.addCaption("");
        last.set_name("last-synced");

        auto& syncs = group("what syncs");
        syncs.addCaption(
            "profile names, icons, colors and order; pinned tabs and groups; start-page appearance; and "
            "browser preferences.");
        syncs.add(bulletedNote(
            {"open website tabs appear below under other computers. opening one creates a local tab in its "
             "profile. closing it here leaves the original tab on the other computer.",
             "private profiles, history, bookmarks, passwords, sign-ins, extensions, website permissions, "
             "notes, "
             "checklists, custom background images and local files stay on this computer. network opt-ins, "
             "location access, download locations and device-specific settings also stay local.",
             "sync keeps everything on your own server, sealed with your sync passphrase: the server sees no "
             "names, tabs or settings. mirl has no sync account or developer-operated sync server.",
             "turning sync off keeps your local data and the copy on your server. deleting a synced profile "
             "removes it from your other syncing computers too."}));

        // The group is kept so that its heading can be hidden along with its content. The rows
        // live in a box of their own, which can be emptied without touching the rest of the group.
        others_ = &group("other computers");
        others_->set_name("other-computers");
        othersList_ = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 6);
        others_->add(*othersList_);

        auto& data = group("data on your server");
        auto* remove = Gtk::make_managed<Gtk::Button>("remove mirl data from your server…");
        remove->add_css_class("destructive-action");
        setHelpText(*remove, "remove mirl data from your server…");
        remove->signal_clicked().connect([this] { confirmRemoval(); });
        data.add(*remove);
        data.addCaption(
            "removes synced data from your server and turns sync off. local profiles, tabs and settings are "
            "kept on every computer.");

        // The slot captures this, and the sync object belongs to the application, not to the pane,
        // so the connection is kept for the destructor to cut.
        syncChanged_ = sync_.objectWillChange.connect([this] { refresh(); });
        // The closure outlives the constructor, so it holds the local widget pointers by value.
        // Capturing last by reference is sound too: it names the caption itself, not a local
        // variable.
        onRefresh([this, spinner, text, now, status, reset, &last, remove] {
            // Visibility and sensitivity are decided together from these five facts, so the rows
            // can't disagree with one another within a refresh. The order of the values matters,
            // as they are passed by position.
            auto rows = syncPaneRows({sync_.enabled.get(), sync_.busy.get(), sync_.needsCacheRepair.get(),
                                      sync_.lastSync.get().has_value(),
                                      application_.sync().account().hasRecordKey()});
            toggle_->show(sync_.enabled.get());
            toggle_->setDisabled(!rows.switchSensitive);
            for (auto* entry : {server_, user_, password_}) entry->set_sensitive(rows.accountEditable);
            // The parent is the row that field() made, so the label disappears together with its
            // entry.
            passphrase_->get_parent()->set_visible(rows.passphraseShown);
            passphrase_->set_sensitive(rows.accountEditable);
            spinner->set_visible(sync_.busy.get());
            spinner->set_spinning(sync_.busy.get());
            auto line = sync_.status.get().value_or("");
            text->set_text(line);
            // The spoken label carries a prefix because the row is otherwise announced without
            // context. With no status it is just "sync status: ". The property list passed below
            // must end with -1.
            auto label = "sync status: " + line;
            gtk_accessible_update_property(GTK_ACCESSIBLE(status->gobj()), GTK_ACCESSIBLE_PROPERTY_LABEL,
                                           label.c_str(), -1);
            now->set_visible(rows.syncNowShown);
            now->set_sensitive(rows.syncNowSensitive);
            reset->set_visible(rows.resetShown);
            reset->set_sensitive(rows.resetSensitive);
            last.set_visible(rows.lastSyncShown);
            // The dereference needs a value: lastSyncShown has to stay false whenever lastSync is
            // empty.
            if (rows.lastSyncShown) last.set_text(lastSyncedText(*sync_.lastSync.get()));
            remove->set_sensitive(rows.removeSensitive);
            others_->set_visible(rows.otherComputersShown);
            showOtherComputers();
        });
    }

    // Without this, a later sync event would call refresh() on a destroyed pane.
    ~ICloudSyncSettingsView() override { syncChanged_.disconnect(); }

private:
    // Returns the entry, not the row. The entry must stay a direct child of the row, since the
    // refresh hides the passphrase row through the entry's parent. The fixed label width of 140
    // lines the entries up under each other.
    Gtk::Entry* field(SettingsGroup& group, const std::string& title, const std::string& placeholder) {
        auto* row = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 12);
        auto* label = Gtk::make_managed<Gtk::Label>(title);
        label->set_xalign(0);
        label->set_size_request(140, -1);
        auto* entry = Gtk::make_managed<Gtk::Entry>();
        entry->set_hexpand(true);
        entry->set_placeholder_text(placeholder);
        setHelpText(*entry, title);
        row->append(*label);
        row->append(*entry);
        group.add(*row);
        return entry;
    }

    // Typed secrets are read only when the switch goes on, and never shown back.
    Gtk::Entry* secretField(SettingsGroup& group, const std::string& title) {
        auto* entry = field(group, title, "");
        entry->set_visibility(false);
        entry->set_input_purpose(Gtk::InputPurpose::PASSWORD);
        return entry;
    }

    // Turning off needs nothing from the fields. Turning on gathers the account, takes the secrets
    // out of the widgets and hands everything to turnOn, which gets whatever was typed, including
    // an empty passphrase.
    void flip(bool on) {
        if (!on) return sync_.setEnabled(false);
        WebDAVAccount account{server_->get_text(), user_->get_text(), password_->get_text()};
        // An empty field keeps the password stored for this account.
        auto& store = application_.sync().account();
        // The address and the user must both match, so a stored password never goes to another
        // server or user. With "you" stored, a blank password reuses the saved one; change the
        // name to "me" and the blank is passed on as it is.
        if (account.password.empty() && account.address == store.server() && account.user == store.user())
            account.password = store.account().password;
        // Copied before the fields are cleared, so the secrets don't stay in the widgets however
        // turnOn ends.
        std::string passphrase = passphrase_->get_text();
        password_->set_text("");
        passphrase_->set_text("");
        application_.sync().turnOn(account, passphrase);
        // Brings the switch and the rows in line with the state turnOn left, even if it signalled
        // no change.
        refresh();
    }

    // Runs on every refresh, so it returns early when nothing it draws from has changed. A rebuild
    // makes new expanders, which start closed, and would otherwise fold up the one the user is
    // reading at each status change. The profiles are compared too, because the tab rows are
    // worded from them.
    void showOtherComputers() {
        const auto& macs = sync_.otherMacs.get();
        if (shown_ && *shown_ == macs && shownProfiles_ == application_.profiles.get()) return;
        shown_ = macs;
        shownProfiles_ = application_.profiles.get();
        while (auto* child = othersList_->get_first_child()) othersList_->remove(*child);
        if (macs.empty()) {
            auto* empty =
                Gtk::make_managed<Gtk::Label>("tabs from your other computers appear here once they sync.");
            settingsCaption(*empty);
            othersList_->append(*empty);
            return;
        }
        // Read once, so all the computers' ages are measured from the same moment.
        auto now = application_.environment().clock.now();
        for (const auto& mac : macs) {
            auto* expander = Gtk::make_managed<Gtk::Expander>();
            auto* label = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::HORIZONTAL, 8);
            auto* name = Gtk::make_managed<Gtk::Label>(mac.name);
            name->set_hexpand(true);
            name->set_xalign(0);
            auto* when = Gtk::make_managed<Gtk::Label>(syncRelativeTime(mac.updatedAt, now));
            settingsCaption(*when);
            label->append(*name);
            label->append(*when);
            expander->set_label_widget(*label);
            expander->set_name("computer " + mac.name);
            auto* tabs = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 0);
            if (mac.tabs.empty()) {
                auto* none = Gtk::make_managed<Gtk::Label>("no open website tabs");
                settingsCaption(*none);
                tabs->append(*none);
            }
            for (const auto& tab : mac.tabs) tabs->append(tabButton(tab));
            expander->set_child(*tabs);
            othersList_->append(*expander);
        }
    }

    // The row's text and whether it can be clicked both come from the local profiles, which is why
    // a change in them rebuilds the list.
    Gtk::Button& tabButton(const SyncedTab& tab) {
        auto lines = syncedTabLines(tab, application_.profiles.get());
        auto* button = Gtk::make_managed<Gtk::Button>();
        button->add_css_class("flat");
        button->set_margin_top(3);
        button->set_margin_bottom(3);
        auto* column = Gtk::make_managed<Gtk::Box>(Gtk::Orientation::VERTICAL, 3);
        auto* title = Gtk::make_managed<Gtk::Label>(lines.title);
        title->set_xalign(0);
        title->set_ellipsize(Pango::EllipsizeMode::END);
        title->set_lines(1);
        auto* detail = Gtk::make_managed<Gtk::Label>(lines.detail);
        settingsCaption(*detail);
        // Comes after settingsCaption so that this setting has the last word: the detail stays on
        // one line and is cut with an ellipsis.
        detail->set_wrap(false);
        detail->set_ellipsize(Pango::EllipsizeMode::END);
        column->append(*title);
        column->append(*detail);
        button->set_child(*column);
        setHelpText(*button, lines.title);
        button->set_sensitive(lines.opens);
        // The tab is captured by value, since the list it came from can be replaced while the
        // button still exists.
        button->signal_clicked().connect([this, tab] { openTab(tab); });
        return *button;
    }

    // The tab comes from another computer and the profiles may have changed since the row was
    // drawn, so everything is checked at the click. The address must be one that syncs and must
    // parse, and the profile must exist here and not be private. With no such profile the click
    // does nothing.
    void openTab(const SyncedTab& tab) {
        auto address = syncableAddress(tab.address);
        if (!address) return;
        auto url = Url::parse(*address);
        if (!url) return;
        const auto& profiles = application_.profiles.get();
        bool regular = std::any_of(profiles.begin(), profiles.end(),
                                   [&](const Profile& p) { return p.id == tab.profileID && !p.privateMode; });
        if (!regular) return;
        actions_.openTab(*url, tab.profileID);
    }

    // Outside a window there is nothing to attach the alert to, so nothing is asked and nothing is
    // reset.
    void confirmCacheReset() {
        auto* top = dynamic_cast<Gtk::Window*>(get_root());
        if (!top) return;
        DestructiveAlert::AlertTexts texts;
        texts.message = "reset the local sync cache?";
        texts.informativeText =
            "your local profiles, tabs and settings and the copy on your server are kept. the old cache is "
            "saved as a private backup on this computer. turn sync on again to reconnect.";
        texts.buttons = {"reset cache", "cancel"};
        // Counts from 0 in the buttons above, so 1 is "cancel"; the two must be changed together.
        texts.cancelButton = 1;
        // Captures the sync object instead of this, so an answer that arrives after the pane has
        // gone doesn't touch it. Any response other than 1000 leaves the cache alone.
        DestructiveAlert::presentAlert(top, texts, [&sync = sync_](int response) {
            if (response == 1000) sync.resetLocalCache();
        });
    }

    void confirmRemoval() {
        auto* top = dynamic_cast<Gtk::Window*>(get_root());
        if (!top) return;
        DestructiveAlert::AlertTexts texts;
        texts.message = "remove mirl data from your server?";
        texts.informativeText =
            "this removes the copy on your server for all your computers. each computer keeps its local "
            "data. "
            "turn sync on again on a computer to start a new copy.";
        texts.buttons = {"remove data from your server", "cancel"};
        // Marks the first button as the destructive one, which the cache reset doesn't do: this
        // removal reaches the copy shared by all the user's computers.
        texts.destructiveButton = 0;
        texts.cancelButton = 1;
        DestructiveAlert::presentAlert(top, texts, [&sync = sync_](int response) {
            if (response == 1000) sync.removeCloudData();
        });
    }

    BrowserApplication& application_;
    ICloudSync& sync_;
    // These pointers don't own anything: the widgets are managed and belong to their parents
    // within the pane. The constructor sets them all before the refresh closure that uses them is
    // registered.
    Gtk::Entry* server_ = nullptr;
    Gtk::Entry* user_ = nullptr;
    Gtk::Entry* password_ = nullptr;
    Gtk::Entry* passphrase_ = nullptr;
    SettingsSwitchRow* toggle_ = nullptr;
    SettingsGroup* others_ = nullptr;
    Gtk::Box* othersList_ = nullptr;
    // Empty until the first build. That differs from an empty vector, so the placeholder text is
    // still drawn when no other computer is known.
    std::optional<std::vector<SyncedMac>> shown_;
    std::vector<Profile> shownProfiles_;
    sigc::connection syncChanged_;
    WindowActions actions_;
};

}  // namespace

// Sync needs the full browser application. Under any other kind of application the cast gives null
// and the section shows the unavailable pane instead.
std::unique_ptr<Gtk::Widget> makeSyncPane(WindowContext& window, SettingsRoot& root,
                                          const WindowActions& actions) {
    auto* application = dynamic_cast<BrowserApplication*>(&window.application);
    if (!application) return makeUnavailablePane(window, root);
    return std::make_unique<ICloudSyncSettingsView>(window, root, *application, actions);
}

}  // namespace mirl
