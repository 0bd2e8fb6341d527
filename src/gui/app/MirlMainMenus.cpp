/*
 * Gives the application its actions, keys and menu bar, and keeps them in step with a model. Setup
 * registers the actions, then runs refreshNow, which reads the model, adjusts the actions and
 * decides whether the bar is rebuilt or its dynamic sections are refilled in place. Later signals
 * go through scheduleMenuRefresh, which folds them into one refresh. Labels and dynamic contents
 * are made from the snapshot in builtFrom_, so it has to be stored before anything is built.
 * Changes to an open menu wait, either in staleSections_ or by leaving the snapshot old, until a
 * later refresh.
 */
#include "gui/app/MirlMainMenus.h"

#include <glibmm/main.h>
#include <gtkmm/window.h>
#include <webkit/webkit.h>

#include <algorithm>

#include "core/app/BrowserApplication.h"
#include "core/app/MenuLayout.h"
#include "core/app/MenuTitles.h"
#include "core/base/JsonValue.h"
#include "core/base/UserDefaults.h"
#include "core/library/HistoryMenuSections.h"
#include "core/monitor/ResourceMonitor.h"
#include "gui/app/ApplicationKeyMonitor.h"
#include "gui/ui/ViewUpdate.h"
#include "gui/windows/GtkWindowCoordinator.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "web/WebContextSetup.h"

namespace mirl {

namespace {

// The user's choice of checking spelling while typing, in the settings.
constexpr const char* spellCheckingKey = "continuousSpellCheckingEnabled";

// Menu labels treat "_" as a mnemonic mark; names and titles show it as written.
Glib::ustring escaped(const std::string& text) {
    // Walking bytes is enough for UTF-8, since no byte of a multibyte character equals "_". A
    // title such as "my_page" becomes "my__page", which the menu shows with one underscore; left
    // single, the mark would vanish and the next letter become a mnemonic.
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '_') out += '_';
    }
    return out;
}

Glib::VariantBase stringVariant(const std::string& text) {
    return Glib::Variant<Glib::ustring>::create(text);
}

std::string stringParameter(const Glib::VariantBase& parameter) {
    // The null test comes first, as the type can be asked only of a real variant. cast_dynamic
    // throws on a wrong type, which the second test rules out. A missing or differently typed
    // parameter gives an empty string.
    if (!parameter.gobj() || !parameter.is_of_type(Glib::VARIANT_TYPE_STRING)) return {};
    return Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get();
}

}  // namespace

// Members are initialised in the order the class declares them, and measure_ stands before the two
// width caches there, so it already holds the measuring function when they are built from it.
MirlMainMenus::MirlMainMenus(Glib::RefPtr<Gtk::Application> gtkApplication, BrowserApplication& application,
                             ApplicationMenuModel& model, TextMeasure measure, Actions actions)
    : gtkApplication_(std::move(gtkApplication)),
      application_(application),
      model_(model),
      measure_(std::move(measure)),
      bookmarkWidths_(measure_),
      historyWidths_(measure_),
      actions_(std::move(actions)),
      bar_(Gio::Menu::create()) {}

MirlMainMenus::~MirlMainMenus() {
    // Ended first, so a refresh still queued by scheduleMenuRefresh finds no object and does
    // nothing.
    lifetime_.end();
    // These slots are lambdas holding a bare this pointer, which sigc::trackable cannot see into,
    // so they are disconnected by hand; a later signal would otherwise call into a destroyed
    // object.
    for (auto& connection : connections_) connection.disconnect();
}

void MirlMainMenus::buildMainMenu() {
    if (built_) {
        refreshNow();
        return;
    }
    // The order matters: refreshNow dereferences switchProfile_ and changeUserAgent_, which
    // addDynamicActions creates, and it fills the bar before set_menubar hands it over. The flag
    // keeps a second call from registering the actions and connecting the signals twice.
    built_ = true;
    addCommandActions();
    addResponderActions();
    addDynamicActions();
    setAccelerators();
    refreshNow();
    gtkApplication_->set_menubar(bar_);

    // The focused window and its selected tab reach the menus through the coordinator's
    // snapshot, which announces only what changes them; of the application, the menus show the
    // preferences, the profiles (their favorites and history too) and whether onboarding is up,
    // and of the monitor its power state.
    auto schedule = [this] { scheduleMenuRefresh(); };
    connections_.push_back(application_.preferencesChanged().connect(schedule));
    connections_.push_back(application_.profiles.changed().connect(schedule));
    connections_.push_back(application_.onboardingVisible.changed().connect(schedule));
    connections_.push_back(application_.makeResourceMonitor().powerChanged.connect(schedule));
    connections_.push_back(model_.coordinator().objectWillChange.connect(schedule));
    connections_.push_back(gtkApplication_->property_active_window().signal_changed().connect(schedule));
    // A change held back by an open menu is taken up by the refresh this signal asks for; without
    // it the change would wait for the next unrelated signal.
    connections_.push_back(ApplicationKeyMonitor::menuBarMenuClosed().connect(schedule));
}

void MirlMainMenus::addCommandActions() {
    for (auto command : allMenuCommands()) {
        const std::string name = toString(command);
        // gameMode and powerSaver carry a boolean state, shown as a check mark. GSimpleAction
        // flips such a state by itself only when no activate handler is connected, so here the
        // mark changes when refreshNow reads it from the model. Another command with a check mark
        // has to be added to this test.
        auto action = command == MenuCommand::gameMode || command == MenuCommand::powerSaver
                          ? Gio::SimpleAction::create_bool(name, false)
                          : Gio::SimpleAction::create(name);
        action->signal_activate().connect([this, command](const Glib::VariantBase&) {
            runMenuCommand(command, model_);
            scheduleMenuRefresh();
        });
        gtkApplication_->add_action(action);
        // This reference outlives the action's stay in the application: refreshNow takes hidden
        // actions out and later puts the same object back.
        commandActions_[command] = action;
    }
}

void MirlMainMenus::addResponderActions() {
    auto add = [this](const char* name, std::function<void()> run) {
        gtkApplication_->add_action(name, [run = std::move(run)] { run(); });
    };
    // Looked up when an action runs, not when it is added, because the active window changes and
    // may be null.
    auto active = [this] { return gtkApplication_->get_active_window(); };
    add("quit", [this] { actions_.quit(); });
    add("hide", [this] {
        for (auto* window : gtkApplication_->get_windows()) window->minimize();
    });
    add("showAll", [this] {
        for (auto* window : gtkApplication_->get_windows()) window->present();
    });
    add("bringAllToFront", [this] {
        for (auto* window : gtkApplication_->get_windows()) window->present();
    });
    add("closeWindow", [active] {
        if (auto* window = active()) window->close();
    });
    add("minimize", [active] {
        if (auto* window = active()) window->minimize();
    });
    add("zoom", [active] {
        if (auto* window = active()) window->is_maximized() ? window->unmaximize() : window->maximize();
    });
    add("fullScreen", [active] {
        if (auto* window = active()) window->is_fullscreen() ? window->unfullscreen() : window->fullscreen();
    });
    add("undo", [this] { editAction("text.undo", "Undo"); });
    add("redo", [this] { editAction("text.redo", "Redo"); });
    add("cut", [this] { editAction("clipboard.cut", WEBKIT_EDITING_COMMAND_CUT); });
    add("copy", [this] { editAction("clipboard.copy", WEBKIT_EDITING_COMMAND_COPY); });
    add("paste", [this] { editAction("clipboard.paste", WEBKIT_EDITING_COMMAND_PASTE); });
    // A GTK text widget gets the same action as for paste; only the command for web views differs.
    add("pastePlain", [this] { editAction("clipboard.paste", WEBKIT_EDITING_COMMAND_PASTE_AS_PLAIN_TEXT); });
    add("delete", [this] { editAction("selection.delete", "Delete"); });
    add("selectAll", [this] { editAction("selection.select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL); });
    add("emoji", [this] { editAction("misc.insert-emoji", nullptr); });
    // Spell checking belongs to every page at once: the engine checks all editable text or none.
    // The choice outlives the run.
    UserDefaults& defaults = application_.environment().defaults;
    // A saved value is applied only if it is a boolean that differs from the engine's present
    // setting; with nothing saved the engine keeps its own. This runs before the action is
    // created, so the first check mark already shows the result.
    if (auto saved = defaults.value(spellCheckingKey);
        saved && saved->isBool() && saved->asBool() != spellCheckingEnabled())
        setSpellCheckingEnabled(saved->asBool());
    auto spelling = Gio::SimpleAction::create_bool("spellChecking", spellCheckingEnabled());
    // The handler holds a plain pointer to its own action: a counted reference would make the
    // action own itself through its handler and never be freed. The setting is read back after the
    // change, so the stored value and the mark both show what the engine reports.
    spelling->signal_activate().connect([action = spelling.get(), &defaults](const Glib::VariantBase&) {
        setSpellCheckingEnabled(!spellCheckingEnabled());
        defaults.set(spellCheckingKey, JsonValue(spellCheckingEnabled()));
        action->set_state(Glib::Variant<bool>::create(spellCheckingEnabled()));
    });
    gtkApplication_->add_action(spelling);
}

// Climbs from the focused widget through its parents to find an enclosing web view. If there is
// one, the web command goes to it and the search ends, even when webCommand is null, as for emoji,
// where nothing happens. Otherwise the widget action is activated on the focused widget, and GTK
// looks for it there and in the ancestors. Without a window or a focused widget the call does
// nothing.
void MirlMainMenus::editAction(const char* widgetAction, const char* webCommand) {
    auto* window = gtkApplication_->get_active_window();
    auto* focus = window ? window->get_focus() : nullptr;
    if (!focus) return;
    for (GtkWidget* widget = focus->gobj(); widget; widget = gtk_widget_get_parent(widget))
        if (WEBKIT_IS_WEB_VIEW(widget)) {
            if (webCommand) webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(widget), webCommand);
            return;
        }
    gtk_widget_activate_action(focus->gobj(), widgetAction, nullptr);
}

void MirlMainMenus::addDynamicActions() {
    // This action serves the history's pages as well as the bookmarks: appendPageItems points both
    // at it, with the page's target as the parameter.
    auto openFavorite = Gio::SimpleAction::create("openFavorite", Glib::VARIANT_TYPE_STRING);
    openFavorite->signal_activate().connect(
        [this](const Glib::VariantBase& p) { openMenuFavorite(stringParameter(p), model_); });
    gtkApplication_->add_action(openFavorite);

    // A string state beside a string target makes the items radio items: the one whose target
    // equals the state is marked. refreshNow sets the state to the selected profile's id, so the
    // mark follows the model and not the click.
    switchProfile_ = Gio::SimpleAction::create("switchProfile", Glib::VARIANT_TYPE_STRING, stringVariant(""));
    switchProfile_->signal_activate().connect([this](const Glib::VariantBase& p) {
        switchMenuProfile(stringParameter(p), model_);
        scheduleMenuRefresh();
    });
    gtkApplication_->add_action(switchProfile_);

    auto newProfileWindow = Gio::SimpleAction::create("newProfileWindow", Glib::VARIANT_TYPE_STRING);
    newProfileWindow->signal_activate().connect(
        [this](const Glib::VariantBase& p) { openMenuProfileWindow(stringParameter(p), model_); });
    gtkApplication_->add_action(newProfileWindow);

    // Marked in the same way as the profiles, with the name of the user agent mode as both state
    // and target.
    changeUserAgent_ =
        Gio::SimpleAction::create("changeUserAgent", Glib::VARIANT_TYPE_STRING, stringVariant(""));
    changeUserAgent_->signal_activate().connect([this](const Glib::VariantBase& p) {
        changeMenuUserAgent(stringParameter(p), model_);
        scheduleMenuRefresh();
    });
    gtkApplication_->add_action(changeUserAgent_);
}

void MirlMainMenus::setAccelerators() {
    auto layout = menuBarLayout();
    // The Develop layout comes from a function of its own and is added here whether or not that
    // menu shows, so its keys are set once and rebuildBar has no keys of its own to set for it.
    layout.push_back(developMenuLayout());
    // set_accels_for_action replaces an action's whole list, so an item without keys is skipped;
    // passing its empty list would clear keys that another item had given the same action.
    for (const auto& menu : layout)
        for (const auto& section : menu.sections)
            for (const auto& item : section)
                if (!item.accels.empty())
                    gtkApplication_->set_accels_for_action(
                        item.action, std::vector<Glib::ustring>(item.accels.begin(), item.accels.end()));
}

void MirlMainMenus::scheduleMenuRefresh() {
    // If three signals arrive before the callback runs, the first sets the flag and queues it, the
    // other two return here, and refreshNow runs once for them.
    if (refreshPending_) return;
    refreshPending_ = true;
    // The callback may run after this object is gone, so it carries a weak handle and looks the
    // object up before using it.
    beforeNextFrame([this, alive = lifetime_.weak()] {
        if (Lifetime<MirlMainMenus>::get(alive)) refreshNow();
    });
}

void MirlMainMenus::refreshNow() {
    // Cleared before the work, so a change announced during the refresh queues another one instead
    // of being lost. After a direct call, a callback queued earlier still runs and simply
    // refreshes once more.
    refreshPending_ = false;
    ++refreshCount_;
    const MenuState state = model_.menuState();
    for (const auto& [command, action] : commandActions_) {
        const auto item = validateMenuCommand(command, state);
        if (action->get_enabled() != item.enabled) action->set_enabled(item.enabled);
        if (item.checked) action->set_state(Glib::Variant<bool>::create(*item.checked));
        // A hidden item's action is taken away, which hides the item and silences its key.
        const bool present = static_cast<bool>(gtkApplication_->lookup_action(action->get_name()));
        // Presence is asked of the application itself, so repeated refreshes neither remove nor
        // add an action twice.
        if (!item.visible && present)
            gtkApplication_->remove_action(action->get_name());
        else if (item.visible && !present)
            gtkApplication_->add_action(action);
    }
    const bool dynamicEnabled = validateDynamicMenuItem(state);
    for (const char* name : {"openFavorite", "switchProfile", "newProfileWindow", "changeUserAgent"})
        if (auto action = std::dynamic_pointer_cast<Gio::SimpleAction>(gtkApplication_->lookup_action(name)))
            action->set_enabled(dynamicEnabled);
    // These states carry the radio marks. They are set before the early returns below, so the
    // marks stay right even while an open menu makes a rebuild wait.
    switchProfile_->set_state(stringVariant(state.window ? state.window->selectedProfileID.toString() : ""));
    changeUserAgent_->set_state(stringVariant(
        state.window && state.window->siteUserAgentMode ? toString(*state.window->siteUserAgentMode) : ""));

    auto data = model_.dynamicMenuData();
    auto powerSaver = validateMenuCommand(MenuCommand::powerSaver, state);
    // On the first refresh builtFrom_ is empty, so the comparison fails and the bar is built.
    // Later, turning the developer menu on changes the set of menus and asks for a rebuild, while
    // a changed favorite leaves the set alone and only makes the dynamic sections stale.
    if (!(builtFrom_ == data && builtPowerSaver_ == powerSaver)) {
        // The bar itself is made again only when its menus' titles or their set change, and
        // never while one of its menus is open; otherwise the dynamic sections take the new
        // entries in place.
        const bool sameMenus = builtFrom_ && builtFrom_->developerMenu == data.developerMenu &&
                               builtFrom_->capitalizeMenus == data.capitalizeMenus &&
                               builtPowerSaver_ == powerSaver;
        if (!sameMenus && openMenus().empty()) {
            // Both snapshots are stored before the build, because label, makeItem and
            // dynamicContents read them.
            builtFrom_ = std::move(data);
            builtPowerSaver_ = powerSaver;
            rebuildBar();
            return;
        }
        // The set has changed while a menu is open: the snapshots stay as they were, so the next
        // refresh finds the same difference and tries again.
        if (!sameMenus) return;
        builtFrom_ = std::move(data);
        builtPowerSaver_ = powerSaver;
        // Every dynamic name is marked, not just those affected; fillDynamicSectionsNow compares
        // the contents and leaves unchanged sections alone.
        for (const auto& [name, sections] : dynamicSections_) staleSections_.insert(name);
    }
    // A menu changed while it is open stops following the pointer (the toolkit keeps its old
    // size for it): its entries change once it has closed.
    const auto open = openMenus();
    // The name of an open menu stays in the set for a later refresh. Models are compared by
    // address, which works because makeMenu stored the very object the bar's popover shows. erase
    // returns the next position, so the iterator is stepped by hand only when a name is skipped.
    for (auto it = staleSections_.begin(); it != staleSections_.end();) {
        auto menu = dynamicMenus_.find(*it);
        if (menu != dynamicMenus_.end() && open.count(G_MENU_MODEL(menu->second->gobj()))) {
            ++it;
            continue;
        }
        fillDynamicSections(*it);
        it = staleSections_.erase(it);
    }
}

// Walks GTK's widget tree from window to popover menu bar to bar item to popover, and takes a
// mapped popover as an open menu. The pointers are not owned and serve for comparing within one
// refresh; a later rebuild can free the menus behind them.
std::set<GMenuModel*> MirlMainMenus::openMenus() const {
    std::set<GMenuModel*> open;
    for (auto* window : gtkApplication_->get_windows()) {
        if (!ApplicationKeyMonitor::menuBarMenuOpen(*window)) continue;
        for (GtkWidget* child = gtk_widget_get_first_child(GTK_WIDGET(window->gobj())); child;
             child = gtk_widget_get_next_sibling(child)) {
            if (!GTK_IS_POPOVER_MENU_BAR(child)) continue;
            for (GtkWidget* item = gtk_widget_get_first_child(child); item;
                 item = gtk_widget_get_next_sibling(item))
                for (GtkWidget* popover = gtk_widget_get_first_child(item); popover;
                     popover = gtk_widget_get_next_sibling(popover))
                    if (GTK_IS_POPOVER_MENU(popover) && gtk_widget_get_mapped(popover))
                        open.insert(gtk_popover_menu_get_menu_model(GTK_POPOVER_MENU(popover)));
        }
    }
    return open;
}

std::string MirlMainMenus::label(const std::string& written) const {
    // Until a snapshot exists, titles are capitalized. Styling works on the title as written, and
    // underscores are doubled last.
    bool capitalize = builtFrom_ ? builtFrom_->capitalizeMenus : true;
    return escaped(styledMenuTitle(written, menuTitleStyle(capitalize)));
}

Glib::RefPtr<Gio::MenuItem> MirlMainMenus::makeItem(const MenuItemDefinition& definition) {
    std::string title = definition.title;
    // This title comes from the model's validation, not from the layout, and is fixed when the
    // item is made. That is why refreshNow treats a different builtPowerSaver_ as a different set
    // of menus and rebuilds the bar.
    if (definition.command == MenuCommand::powerSaver && builtPowerSaver_ && builtPowerSaver_->title)
        title = *builtPowerSaver_->title;
    auto item = Gio::MenuItem::create(label(title), definition.action);
    // An item whose action is missing stays visible but insensitive unless this attribute asks to
    // hide it. It is the other half of remove_action in refreshNow: a further command that can
    // become invisible has to be named here too.
    if (definition.command == MenuCommand::sideChat || definition.command == MenuCommand::summarize ||
        definition.command == MenuCommand::powerSaver)
        item->set_attribute_value("hidden-when", stringVariant("action-missing"));
    return item;
}

Glib::RefPtr<Gio::Menu> MirlMainMenus::makeMenu(const MenuDefinition& definition) {
    auto menu = Gio::Menu::create();
    for (std::size_t i = 0; i < definition.sections.size(); ++i) {
        auto section = Gio::Menu::create();
        for (const auto& item : definition.sections[i]) section->append_item(makeItem(item));
        if (definition.dynamic == "history" && i == 0)
            menu->append_section(label("navigation"), section);
        else
            menu->append_section(section);
        // The engine's text checking, after the address commands: only what the engine offers.
        if (definition.title == "Edit" && i + 2 == definition.sections.size()) {
            // The test holds after the last section but one: of five sections that is i = 3, so
            // spelling lands between the fourth and the fifth. With fewer than two sections it
            // never holds.
            auto spelling = Gio::Menu::create();
            spelling->append(label("Check Spelling While Typing"), "app.spellChecking");
            auto spellingSection = Gio::Menu::create();
            spellingSection->append_submenu(label("Spelling and Grammar"), spelling);
            menu->append_section(spellingSection);
        }
        // The profile entries stand between the stepping items and the editing items.
        if (definition.dynamic == "profiles" && i == 0) appendDynamicSections(definition.dynamic, menu);
    }
    if (definition.dynamic != "profiles" && !definition.dynamic.empty())
        appendDynamicSections(definition.dynamic, menu);
    // Kept so refreshNow can tell whether this menu is open: a popover of the bar reports the
    // whole menu as its model, not one of its sections.
    if (!definition.dynamic.empty()) dynamicMenus_[definition.dynamic] = menu;
    return menu;
}

void MirlMainMenus::appendPageItems(const Glib::RefPtr<Gio::Menu>& menu,
                                    const std::vector<PageMenuItem>& items) {
    for (const auto& page : items) {
        auto item = Gio::MenuItem::create(escaped(page.title), "");
        // The target travels as a variant of its own rather than inside an action string, so an
        // address needs no quoting or parsing.
        item->set_action_and_target("app.openFavorite", stringVariant(page.target));
        menu->append_item(item);
    }
}

void MirlMainMenus::appendDynamicSections(const std::string& name, const Glib::RefPtr<Gio::Menu>& menu) {
    // Stable sections, refilled in place as what they list changes: a menu of the bar that is
    // open meanwhile stays open and shows the new entries.
    auto& sections = dynamicSections_[name];
    sections.clear();
    if (name == "bookmarks" || name == "history" || name == "profiles") {
        const char* title = name == "bookmarks" ? "saved bookmarks"
                            : name == "history" ? "recent pages"
                                                : "profiles";
        if (name == "history") {
            // The history's groups of earlier pages follow in a section of their own.
            for (int part = 0; part < 2; ++part) {
                // Recent pages come first and the groups second. dynamicContents returns its menus
                // in the same order, and fillDynamicSectionsNow pairs the two by index.
                auto demand = std::make_unique<DemandMenuModel>();
                auto shown = demand->model();
                // Braced initializers are evaluated left to right, so contents() is read before
                // demand is moved away. The bar is given model(), while filling writes to
                // contents().
                sections.push_back({demand->contents(), {}, std::move(demand)});
                if (part == 0)
                    menu->append_section(label(title), shown);
                else
                    menu->append_section(shown);
            }
        } else {
            sections.push_back({Gio::Menu::create(), {}});
            menu->append_section(label(title), sections.back().menu);
        }
    } else if (name == "develop") {
        sections.push_back({Gio::Menu::create(), {}});
        menu->append_submenu(label("User Agent"), sections.back().menu);
    }
    // Comes last, since filling looks the name up in dynamicSections_ and works on the sections
    // made above.
    fillDynamicSections(name);
}

namespace {

// What a menu model lists, entries and links down to the last submenu, as one text to compare.
void describeMenu(GMenuModel* model, std::string& out) {
    // The marks keep the structure in the text. Taking labels alone, an entry A with a submenu
    // holding B reads {label='A';submenu[{label='B';}]}, so moving B out of the submenu changes
    // the text although the labels stay the same.
    const int count = g_menu_model_get_n_items(model);
    for (int i = 0; i < count; ++i) {
        out += '{';
        GMenuAttributeIter* attributes = g_menu_model_iterate_item_attributes(model, i);
        const char* name = nullptr;
        GVariant* value = nullptr;
        // The iterator keeps the name but hands out a reference to the value, which has to be
        // released here; the linked menus below are handed out the same way.
        while (g_menu_attribute_iter_get_next(attributes, &name, &value)) {
            gchar* printed = g_variant_print(value, TRUE);
            out.append(name).append("=").append(printed).append(";");
            g_free(printed);
            g_variant_unref(value);
        }
        g_object_unref(attributes);
        GMenuLinkIter* links = g_menu_model_iterate_item_links(model, i);
        GMenuModel* linked = nullptr;
        while (g_menu_link_iter_get_next(links, &name, &linked)) {
            out.append(name).append("[");
            describeMenu(linked, out);
            out += ']';
            g_object_unref(linked);
        }
        g_object_unref(links);
        out += '}';
    }
}

}  // namespace

void MirlMainMenus::fillDynamicSections(const std::string& name) {
    auto found = dynamicSections_.find(name);
    if (found == dynamicSections_.end()) return;
    // A long history's menu lists hundreds of titles, each measured: they are made when the
    // menu is built for showing, not at the start and at every visit while nobody looks. A
    // built menu (the bar shown) follows the sections' changes, so it gets them at once.
    auto& sections = found->second;
    // The history's two sections are treated as one: if either is watched, both are filled at
    // once. If neither is, both get the same callback, and whichever is read first fills the pair.
    const bool demanded = std::any_of(sections.begin(), sections.end(), [](const DynamicSection& section) {
        return section.demand && section.demand->watched();
    });
    if (!demanded && std::any_of(sections.begin(), sections.end(),
                                 [](const DynamicSection& section) { return section.demand != nullptr; })) {
        for (auto& section : sections)
            if (section.demand) section.demand->fillOnRead([this, name] { fillDynamicSectionsNow(name); });
        return;
    }
    fillDynamicSectionsNow(name);
}

void MirlMainMenus::fillDynamicSectionsNow(const std::string& name) {
    auto found = dynamicSections_.find(name);
    if (found == dynamicSections_.end()) return;
    // One pass fills all sections of this name, so the callbacks waiting on them are dropped first
    // and a second reader does not start the work again.
    for (auto& section : found->second)
        if (section.demand) section.demand->fillOnRead({});
    auto contents = dynamicContents(name);
    // The index stops at the shorter list, so a name for which dynamicContents returns no menus
    // changes nothing.
    for (std::size_t i = 0; i < found->second.size() && i < contents.size(); ++i) {
        auto& section = found->second[i];
        std::string shown;
        describeMenu(G_MENU_MODEL(contents[i]->gobj()), shown);
        // Emptying and refilling a section announces changes to whatever shows it, so equal text
        // ends the work here.
        if (shown == section.shown) continue;
        section.shown = std::move(shown);
        section.menu->remove_all();
        const int count = contents[i]->get_n_items();
        for (int item = 0; item < count; ++item) {
            // The new item takes over the entry's attributes and holds references to its submenus,
            // so the groups' menus live on after contents is gone. Appending copies the item,
            // hence the unref.
            GMenuItem* copy = g_menu_item_new_from_model(G_MENU_MODEL(contents[i]->gobj()), item);
            g_menu_append_item(section.menu->gobj(), copy);
            g_object_unref(copy);
        }
    }
}

std::vector<Glib::RefPtr<Gio::Menu>> MirlMainMenus::dynamicContents(const std::string& name) {
    // The snapshot is read without a test: refreshNow stores it before anything leads here.
    const auto& data = *builtFrom_;
    if (name == "bookmarks") {
        auto section = Gio::Menu::create();
        bookmarkWidths_.newRound();
        // The lambda calls the member, so measured widths stay in the cache this object keeps from
        // one making to the next.
        TextMeasure measure = [this](const std::string& text) { return bookmarkWidths_(text); };
        if (data.selectedProfileID && !data.favorites.empty())
            appendPageItems(section, bookmarkMenuItems(data.favorites, *data.selectedProfileID, measure));
        return {section};
    }
    if (name == "history") {
        auto recent = Gio::Menu::create(), groups = Gio::Menu::create();
        // A private profile's history is never listed.
        const auto* history = data.selectedProfileID && !data.selectedProfilePrivate
                                  ? model_.history(*data.selectedProfileID)
                                  : nullptr;
        // Two empty menus and not an empty list: the sections are then cleared, whereas no menus
        // at all would leave the former profile's pages standing.
        if (!history) return {recent, groups};
        // The grouping takes the present time, so sections filled on reading are grouped as of
        // that moment and not as of the last change of the history.
        HistoryMenuSections sections(*history, data.browsingSessionID,
                                     Date::fromSystemTime(std::chrono::system_clock::now()),
                                     HistoryCalendar::current(), historyGroupLimit);
        historyWidths_.newRound();
        TextMeasure measure = [this](const std::string& text) { return historyWidths_(text); };
        auto pages = [&](const std::vector<Visit>& visits) {
            std::vector<PageMenuItem> items;
            for (const auto& visit : visits)
                items.push_back(pageMenuItem(visit.title, visit.address, visit.address, measure));
            return items;
        };
        appendPageItems(recent, pages(sections.recent));
        for (const auto& [title, list] :
             {std::pair{"previous sessions", &sections.sessions}, std::pair{"previous days", &sections.days},
              std::pair{"previous weeks", &sections.weeks}}) {
            // A kind without groups gets no submenu: with two sessions, no days and one week, two
            // submenus appear, the first holding two groups.
            if (list->empty()) continue;
            auto submenu = Gio::Menu::create();
            for (const auto& group : *list) {
                auto groupMenu = Gio::Menu::create();
                appendPageItems(groupMenu, pages(historyGroupPages(group.visits)));
                submenu->append_submenu(
                    escaped(styledComputedMenuTitle(group.title, menuTitleStyle(data.capitalizeMenus))),
                    groupMenu);
            }
            groups->append_submenu(label(title), submenu);
        }
        return {recent, groups};
    }
    if (name == "profiles") {
        // Keys belong to the application and not to the menu items, so emptying the section does
        // not remove them. Those set last time are taken back first; otherwise a deleted profile's
        // key would stay bound.
        for (const auto& action : profileAccelActions_) gtkApplication_->unset_accels_for_action(action);
        profileAccelActions_.clear();
        auto section = Gio::Menu::create();
        const auto style = menuTitleStyle(data.capitalizeMenus);
        for (const auto& profile : profileMenuItems(data.profiles, data.selectedProfileID)) {
            auto item = Gio::MenuItem::create(escaped(profile.title), "");
            item->set_action_and_target("app.switchProfile", stringVariant(profile.profileID.toString()));
            section->append_item(item);
            if (profile.accel) {
                // The form action::target ties the key to this one profile. The same string is
                // remembered, because the key is unset by exactly this name.
                const std::string detailed = "app.switchProfile::" + profile.profileID.toString();
                gtkApplication_->set_accels_for_action(detailed, {*profile.accel});
                profileAccelActions_.push_back(detailed);
            }
            auto windowItem =
                Gio::MenuItem::create(escaped(styledProfileWindowTitle(profile.windowTitle, style)), "");
            windowItem->set_action_and_target("app.newProfileWindow",
                                              stringVariant(profile.profileID.toString()));
            section->append_item(windowItem);
        }
        return {section};
    }
    if (name == "develop") {
        auto agents = Gio::Menu::create();
        for (const auto& agent : userAgentMenuItems(data.siteUserAgentMode)) {
            auto item = Gio::MenuItem::create(label(agent.title), "");
            // The target is the same text that refreshNow sets as the action's state, which is
            // what marks the current agent.
            item->set_action_and_target("app.changeUserAgent", stringVariant(toString(agent.mode)));
            agents->append_item(item);
        }
        return {agents};
    }
    return {};
}

void MirlMainMenus::rebuildBar() {
    // bar_ itself is kept, as buildMainMenu hands it to the application once; its contents are
    // replaced. The maps and the stale names are cleared before the loop, because makeMenu enters
    // the new menus and fills their sections.
    bar_->remove_all();
    dynamicSections_.clear();
    dynamicMenus_.clear();
    staleSections_.clear();
    for (const auto& definition : menuBarLayout()) {
        // Develop stands before Window while the developer menu is on.
        if (definition.title == "Window" && builtFrom_->developerMenu)
            bar_->append_submenu(label("develop"), makeMenu(developMenuLayout()));
        // The application menu keeps the product's name as it is written.
        bar_->append_submenu(
            definition.title == "mirl" ? Glib::ustring("mirl") : Glib::ustring(label(definition.title)),
            makeMenu(definition));
    }
}

}  // namespace mirl
