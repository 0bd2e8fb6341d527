/*
 * Builds settings forms whose rows store through the window's preferences and then read them back.
 * A row helper places a control in a group and also queues a refresher; the signals joined by
 * `refreshOn` schedule `update_`, which runs the refreshers in the order they were added. A row
 * therefore needs no link to the others, even where one write alters what several show.
 * `makeSettingsPane` at the end turns a section key into its pane.
 */
#include "gui/settings/SettingsPane.h"

#include "core/app/BrowserApplication.h"
#include "core/settings/SettingsRoot.h"
#include "core/windows/WindowContext.h"
#include "gui/passwords/PasswordSettingsView.h"
#include "gui/settings/AISettingsView.h"
#include "gui/profiles/ProfileEditor.h"

namespace mirl {

SettingsPane::SettingsPane(WindowContext& window, SettingsRoot& root)
    : Gtk::Box(Gtk::Orientation::VERTICAL, 18), window_(window), root_(root) {
    add_css_class("mirl-settings-pane");
    // The rows read the preferences and the profiles, the window's above all; a pane that shows
    // more follows it with `refreshOn`.
    auto& application = window_.application;
    for (auto* changed : {&application.preferencesChanged(), &application.profiles.changed(),
                          &application.busyProfileIDs.changed(), &window_.selectedProfileID.changed()})
        refreshOn(*changed);
}

void SettingsPane::refreshOn(sigc::signal<void()>& changed) {
    connections_.push_back(changed.connect([this] { update_.schedule(); }));
}

// sigc does not track a lambda that captures `this`, and these signals belong to the application
// and the window: a connection left standing would call into a destroyed pane.
SettingsPane::~SettingsPane() {
    for (auto& connection : connections_) connection.disconnect();
}

SettingsGroup& SettingsPane::group(const std::string& header) {
    auto* group = Gtk::make_managed<SettingsGroup>(header);
    append(*group);
    return *group;
}

SettingsSwitchRow& SettingsPane::addSwitch(SettingsGroup& group, const std::string& label,
                                           const std::string& anchor, Read read, Write write) {
    // The handler outlives this call, so it keeps its own copy of `write`; the inner lambda
    // borrows `on` and is valid only while `writePreference` runs.
    auto* row = Gtk::make_managed<SettingsSwitchRow>(label, [this, write](bool on) {
        writePreference(window_, [&](BrowserPreferences& preferences) { write(preferences, on); });
    });
    group.add(*row, anchor);
    row->show(read(window_.preferences()));
    // Holds a bare pointer to a managed row: the row has to stay in its group as long as the pane
    // can refresh.
    refreshers_.push_back([this, row, read] { row->show(read(window_.preferences())); });
    return *row;
}

SettingsPane::Picker& SettingsPane::addPicker(
    SettingsGroup& group, const std::string& label, const std::string& anchor, std::vector<Choice> choices,
    std::function<std::string(const BrowserPreferences&)> read,
    std::function<void(BrowserPreferences&, const std::string&)> write,
    std::function<std::string(const BrowserPreferences&)> shownTitle) {
    std::vector<Picker::Choice> pickerChoices;
    // Copied, not moved, because `titleOf` below needs the same choices to find a title.
    for (auto& choice : choices) pickerChoices.push_back({choice.value, choice.title});
    // The title comes from `shownTitle` if given, else from the matching choice, else it is the
    // stored value itself: with the one choice {"a", "First"}, "a" shows "First" and "b" shows
    // "b".
    auto titleOf = [choices, read, shownTitle](const BrowserPreferences& preferences) {
        if (shownTitle) return shownTitle(preferences);
        const auto value = read(preferences);
        for (const auto& choice : choices)
            if (choice.value == value) return choice.title;
        return value;
    };
    const auto preferences = window_.preferences();
    auto* picker = Gtk::make_managed<Picker>(
        label, std::move(pickerChoices), read(preferences), titleOf(preferences),
        [this, write](const std::string& value) {
            writePreference(window_, [&](BrowserPreferences& stored) { write(stored, value); });
        });
    group.add(*picker, anchor);
    refreshers_.push_back([this, picker, read, titleOf] {
        const auto now = window_.preferences();
        picker->setSelection(read(now), titleOf(now));
    });
    return *picker;
}

void SettingsPane::openProfileEditor(const Uuid& profileID) {
    if (editor_) editor_->hide();
    // A pane outside a window has no root, and the cast then passes a null parent.
    editor_ = std::make_unique<ProfileEditor>(dynamic_cast<Gtk::Window*>(get_root()), window_, profileID);
    editor_->closed = [this] {
        // Freed on a later turn: the editor is still inside its own handler.
        auto done = std::shared_ptr<ProfileEditor>(editor_.release());
        // The idle slot must be copyable, which a lambda holding a `unique_ptr` is not, hence the
        // `shared_ptr`. The editor goes when the slot drops the last copy.
        Glib::signal_idle().connect_once([done] {});
    };
    editor_->present();
}

void SettingsPane::onRefresh(std::function<void()> refresh) {
    // Run once now, so the content is right before the first signal arrives.
    refresh();
    refreshers_.push_back(std::move(refresh));
}

void SettingsPane::refresh() {
    // A refresher must not add rows or call `onRefresh`: growing the vector would invalidate this
    // loop.
    for (const auto& refresher : refreshers_) refresher();
}

std::unique_ptr<Gtk::Widget> makeSettingsPane(const std::string& section, WindowContext& window,
                                              SettingsRoot& root, const WindowActions& actions) {
    if (section == "sync") return makeSyncPane(window, root, actions);
    if (section == "intelligence") {
        // This pane needs the full `BrowserApplication`; a window with another kind of application
        // gets the unavailable caption.
        if (auto* application = dynamic_cast<BrowserApplication*>(&window.application))
            return std::make_unique<AISettingsView>(window, root, *application);
        return makeUnavailablePane(window, root);
    }
    if (section == "general") return makeGeneralPane(window, root);
    if (section == "appearance") return makeAppearancePane(window, root);
    if (section == "sidebar") return makeSidebarPane(window, root);
    if (section == "search") return makeSearchPane(window, root);
    if (section == "profiles") return makeProfilesPane(window, root, actions);
    if (section == "websites") return makeWebsitesPane(window, root);
    if (section == "privacy") return makePrivacyPane(window, root, actions);
    if (section == "passwords") {
        if (auto services = PasswordSettingsView::servicesOf(window)) {
            // Set before the services are moved into the view, since afterwards `services` holds
            // only moved-from values.
            services->reinstallUserScripts = actions.reinstallUserScripts;
            return std::make_unique<PasswordSettingsView>(window, std::move(*services));
        }
        return makeUnavailablePane(window, root);
    }
    if (section == "extensions") return makeExtensionsPane(window, root);
    // Reached by "advanced" too, which has no test of its own.
    return makeAdvancedPane(window, root);
}

std::unique_ptr<Gtk::Widget> makeUnavailablePane(WindowContext& window, SettingsRoot& root) {
    auto pane = std::make_unique<SettingsPane>(window, root);
    auto* caption = Gtk::make_managed<Gtk::Label>("these settings aren’t in this version yet.");
    settingsCaption(*caption);
    caption->set_name("unavailable");
    pane->append(*caption);
    return pane;
}

}  // namespace mirl
