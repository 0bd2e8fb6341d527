/*
 * Rewrites the menu WebKit is about to show on a web page and runs what is chosen from it.
 * onContextMenu() turns the hit test and the engine's items into plain values, has
 * buildPageContextMenu() decide the entries, then empties the menu and fills it again, with the
 * extensions' items last. Each item made here has a GAction whose heap-allocated command holds the
 * tab weakly, so a choice made after the tab is gone does nothing. Selected text is fetched by a
 * script only once an item is chosen. When the popover exists, an idle job styles it and adds
 * icons and search.
 */
#include "gui/page/PageContextMenu.h"

#include <gtkmm.h>

#include <map>
#include <memory>

#include "core/app/BrowserApplication.h"
#include "core/app/ExtensionTabCalls.h"
#include "core/base/UrlValue.h"
#include "core/extensions/ExtensionManager.h"
#include "core/model/SearchEngine.h"
#include "core/profiles/ProfileRuntime.h"
#include "core/tabs/BrowserTab.h"
#include "core/web/PageContextMenu.h"
#include "core/windows/ApplicationState.h"
#include "core/windows/WindowContext.h"
#include "gui/extensions/ExtensionIcon.h"
#include "gui/page/MenuIconRows.h"
#include "gui/page/RecentInput.h"
#include "gui/page/SearchableMenu.h"
#include "gui/ui/ParentWindow.h"
#include "gui/windows/MirlBrowserWindow.h"
#include "web/MirlWebView.h"
#include "web/WebKitPage.h"

namespace mirl {

namespace {

// The engine's stock items by the names the menu builder knows them by.
const std::map<WebKitContextMenuAction, const char*>& stockIdentifiers() {
    // Video and audio share the media names for opening and for downloading, so a name does not
    // lead back to one action. An action missing here leaves its item's identifier at the default.
    static const std::map<WebKitContextMenuAction, const char*> names{
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "WKMenuItemIdentifierOpenLinkInNewWindow"},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "WKMenuItemIdentifierOpenLinkInNewTab"},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "WKMenuItemIdentifierOpenImageInNewWindow"},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_VIDEO_IN_NEW_WINDOW, "WKMenuItemIdentifierOpenMediaInNewWindow"},
        {WEBKIT_CONTEXT_MENU_ACTION_OPEN_AUDIO_IN_NEW_WINDOW, "WKMenuItemIdentifierOpenMediaInNewWindow"},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_LINK_TO_DISK, "WKMenuItemIdentifierDownloadLinkedFile"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD, "WKMenuItemIdentifierCopyLink"},
        {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "WKMenuItemIdentifierReload"},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "WKMenuItemIdentifierGoBack"},
        {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "WKMenuItemIdentifierGoForward"},
        {WEBKIT_CONTEXT_MENU_ACTION_INSPECT_ELEMENT, "WKMenuItemIdentifierInspectElement"},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_IMAGE_TO_DISK, "WKMenuItemIdentifierDownloadImage"},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_VIDEO_TO_DISK, "WKMenuItemIdentifierDownloadMedia"},
        {WEBKIT_CONTEXT_MENU_ACTION_DOWNLOAD_AUDIO_TO_DISK, "WKMenuItemIdentifierDownloadMedia"},
        {WEBKIT_CONTEXT_MENU_ACTION_STOP, "WKMenuItemIdentifierStop"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY, "WKMenuItemIdentifierCopy"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD, "WKMenuItemIdentifierCopyImage"},
        {WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD, "WKMenuItemIdentifierCopyImageURL"},
        {WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN, "WKMenuItemIdentifierEnterVideoFullScreen"},
    };
    return names;
}

// Null when the widget is null, is not in a window, or sits in a window that is not a
// MirlBrowserWindow, so the result has to be tested before use.
MirlBrowserWindow* browserWindowOf(GtkWidget* widget) {
    GtkRoot* root = widget ? gtk_widget_get_root(widget) : nullptr;
    if (!root) return nullptr;
    return dynamic_cast<MirlBrowserWindow*>(Glib::wrap(GTK_WINDOW(root)));
}

// Goes from the view to its owner and, when that is a BrowserTab, on to a shared pointer that
// keeps the tab alive while the caller works. Null when the owner is something else.
std::shared_ptr<BrowserTab> tabOf(GtkWidget* webView) {
    auto* owner = MirlWebViews::owner(MIRL_WEB_VIEW(webView));
    auto* tab = dynamic_cast<BrowserTab*>(owner);
    return tab ? tab->weakHandle().lock() : nullptr;
}

// The page's selected text, with what a password field holds left out.
const char* selectionScript =
    "(() => { const e = document.activeElement;"
    " if (e && e.tagName === 'INPUT' && e.type === 'password') return '';"
    " if (e && (e.tagName === 'INPUT' || e.tagName === 'TEXTAREA') && typeof e.selectionStart === 'number')"
    " return e.value.substring(e.selectionStart, e.selectionEnd).slice(0, 4000);"
    " return String(window.getSelection() || '').slice(0, 4000); })()";

// Runs one of the browser's own commands; a tab that is gone or disposed does nothing. `entry`
// belongs to the action's data, so what a later script answer needs from it is copied.
void run(GtkWidget* webView, const std::weak_ptr<BrowserTab>& handle, const PageMenuEntry& entry) {
    auto tab = handle.lock();
    if (!tab || tab->isDisposed.get()) return;
    using C = PageMenuCommand;
    auto* window = browserWindowOf(webView);
    TabHost* host = tab->store();
    // Opens the entry's address in the tab's own profile and passes the tab along; without a host
    // nothing opens.
    auto open = [&](LinkDisposition disposition) {
        if (host) host->openLink(entry.argument, disposition, tab->profileID, *tab);
    };
    switch (entry.command) {
    case C::engineWindowItem: break;
    case C::openLinkInNewTab: case C::openImageInNewTab: case C::openMediaInNewTab:
        open(LinkDisposition::foregroundTab);
        break;
    case C::openLinkInNewWindow: case C::openImageInNewWindow: case C::openMediaInNewWindow:
        // The engine opens it, so the new window's page knows its opener.
        tab->openInNewWindowFromMenu(entry.argument);
        break;
    case C::copyLink:
        if (auto display = Gdk::Display::get_default()) display->get_clipboard()->set_text(entry.argument);
        break;
    case C::downloadLinkedFile: case C::downloadImage:
        // The engine holds the download while it runs and reports it through the session; the
        // reference it hands back here is ours to give back.
        GObjectRef<WebKitDownload>::adopt(webkit_web_view_download_uri(WEBKIT_WEB_VIEW(webView), entry.argument.c_str()));
        break;
    case C::searchWithGoogle: case C::translateSelection: {
        // The selection as it is now; the menu itself only knew that there was one.
        if (!tab->webView()) break;
        // The script answers later. The navigation id noted here is compared with the tab's id at
        // that time, so text from a page the tab has since left is dropped.
        auto navigation = tab->currentNavigation.id;
        tab->webView()->evaluateScript(
            selectionScript, ScriptWorld::client,
            [handle, navigation, command = entry.command, webView](const ScriptResult& result) {
                auto tab = handle.lock();
                if (!tab || tab->currentNavigation.id != navigation || !result.value ||
                    !result.value->isString())
                    return;
                // At most 4000 UTF-16 units, as selectionScript cuts it, and empty for a focused
                // password field, in which case neither a search nor a translation starts.
                std::string text = result.value->asString();
                if (text.empty()) return;
                if (command == C::translateSelection) {
                    if (auto* window = browserWindowOf(webView)) window->setTranslationText(text);
                    return;
                }
                // Opens in a new foreground tab of the same profile. If no address can be made, or
                // the tab has no host any more, nothing opens.
                auto url = searchURL(SearchEngine::google, text, std::nullopt);
                if (url && tab->store())
                    tab->store()->openLink(url->absoluteString(), LinkDisposition::foregroundTab, tab->profileID,
                                           *tab);
            });
        break;
    }
    case C::pictureInPicture: break;
    case C::toggleFullScreen:
        if (window) window->is_fullscreen() ? window->unfullscreen() : window->fullscreen();
        break;
    case C::back:
        if (tab->webView()) tab->webView()->goBack();
        break;
    case C::forward:
        if (tab->webView()) tab->webView()->goForward();
        break;
    case C::reload: tab->reload(); break;
    case C::saveAs:
        // The two flags are what saveTabPage() cannot work out itself: the application counts as
        // ready, and the menu that led here as closed.
        if (window) saveTabPage(window->context(), *tab, true, false);
        break;
    case C::print: tab->printPage(); break;
    case C::viewPageSource: showPageSource(*tab); break;
    case C::inspect:
        webkit_web_inspector_show(webkit_web_view_get_inspector(WEBKIT_WEB_VIEW(webView)));
        break;
    }
}

// What one of the browser's items does, kept by its action until the menu goes.
struct MenuCommand {
    // Weak, so that an open menu does not keep a closed tab alive.
    std::weak_ptr<BrowserTab> tab;
    PageMenuEntry entry;
};

// Finds the widget again from the tab instead of storing a view pointer, so the command works on
// the view the tab has now. Without a tab or a WebKitPage the choice is ignored.
void runMenuCommand(GSimpleAction*, GVariant*, gpointer data) {
    auto* command = static_cast<MenuCommand*>(data);
    auto tab = command->tab.lock();
    auto* page = tab ? dynamic_cast<WebKitPage*>(tab->existingWebView().get()) : nullptr;
    if (page) run(page->widget(), command->tab, command->entry);
}

// GLib calls this when the signal's closure goes, whether or not the item was chosen, so the
// command is freed once in either case.
void dropMenuCommand(gpointer data, GClosure*) { delete static_cast<MenuCommand*>(data); }

// The extensions of the tab's profile, where it has them.
ExtensionManager* extensionsOf(GtkWidget* webView, const BrowserTab& tab) {
    // Each step can come up empty: a view outside a browser window, an application of another
    // type, a profile without a runtime. The result is then null, which the callers take as having
    // no extensions.
    auto* window = browserWindowOf(webView);
    auto* application = window ? dynamic_cast<BrowserApplication*>(&window->context().application) : nullptr;
    auto* runtime = application ? application->runtime(tab.profileID) : nullptr;
    return runtime ? &runtime->extensions() : nullptr;
}

// What one of an extension's items does, kept by its action until the menu goes.
struct ExtensionMenuCommand {
    std::weak_ptr<BrowserTab> tab;
    Uuid recordID;
    // Filled in for each item by appendExtensionItem(); the command handed down the tree carries
    // an empty value.
    JsonValue itemID;
    // The state when the menu opened. Its selectionText is unset when nothing was selected, and an
    // empty string when there is a selection still to be read.
    MenuContext context;
};

// The manager is looked up again at the click instead of being stored, since the view may have
// left its window since the menu opened.
void clickExtensionItem(GtkWidget* webView, const ExtensionMenuCommand& command, const MenuContext& context) {
    auto tab = command.tab.lock();
    auto* manager = tab ? extensionsOf(webView, *tab) : nullptr;
    if (manager) manager->clickMenuItem(command.recordID, command.itemID, context, *tab);
}

void runExtensionCommand(GSimpleAction*, GVariant*, gpointer data) {
    const auto& command = *static_cast<ExtensionMenuCommand*>(data);
    auto tab = command.tab.lock();
    auto* page = tab ? dynamic_cast<WebKitPage*>(tab->existingWebView().get()) : nullptr;
    if (!page) return;
    GtkWidget* webView = page->widget();
    // Without a selection there is nothing to read, so the click goes out at once. A set text,
    // even an empty one, leads to the script below.
    if (!command.context.selectionText) return clickExtensionItem(webView, command, command.context);
    // The engine tells the selection's text only to a script; the extension hears it as it is now.
    auto held = GObjectRef<GtkWidget>::retain(webView);
    // The lambda has its own copy of the command, because the action's copy may be freed before
    // the script answers, and its reference keeps the view alive for the window lookup. If the
    // answer is not a string, the empty text from the menu's opening is sent.
    page->evaluateScript(selectionScript, ScriptWorld::client, [held, command](const ScriptResult& result) {
        MenuContext context = command.context;
        if (result.value && result.value->isString()) context.selectionText = result.value->asString();
        clickExtensionItem(held.get(), command, context);
    });
}

void dropExtensionCommand(gpointer data, GClosure*) { delete static_cast<ExtensionMenuCommand*>(data); }

// A number must not repeat within one menu, since the actions are told apart by name; 3 gives
// "mirl-extension-item-3".
std::string extensionItemAction(int number) { return "mirl-extension-item-" + std::to_string(number); }

// Adds an extension's item, with the items under it as a submenu.
void appendExtensionItem(WebKitContextMenu* menu, const ShownMenuItem& item,
                         const ExtensionMenuCommand& command, int& number) {
    // A separator has no action and uses up no number.
    if (item.type == "separator") {
        webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
        return;
    }
    // An item with children is just the way into its submenu: it gets no action and uses up no
    // number. The children are numbered depth first through the shared counter, so with `number`
    // at 2, two plain children become 3 and 4.
    if (!item.children.empty()) {
        // The item takes a reference of its own on the submenu.
        auto submenu = GObjectRef<WebKitContextMenu>::adopt(webkit_context_menu_new());
        for (const auto& child : item.children) appendExtensionItem(submenu.get(), child, command, number);
        webkit_context_menu_append(
            menu, webkit_context_menu_item_new_with_submenu(item.title.c_str(), submenu.get()));
        return;
    }
    std::string name = extensionItemAction(++number);
    // The boolean state is what lets the menu show the item as checked or not. Because a handler
    // is connected to "activate", GSimpleAction does not flip that state itself; the next menu
    // takes it from item.checked again.
    bool checkable = item.type == "checkbox" || item.type == "radio";
    auto action = GObjectRef<GSimpleAction>::adopt(
        checkable ? g_simple_action_new_stateful(name.c_str(), nullptr, g_variant_new_boolean(item.checked))
                  : g_simple_action_new(name.c_str(), nullptr));
    g_simple_action_set_enabled(action.get(), item.enabled);
    // Each item has its own copy of the command with its own id. The closure owns the copy, and
    // dropExtensionCommand() frees it.
    auto* held = new ExtensionMenuCommand(command);
    held->itemID = item.id;
    g_signal_connect_data(action.get(), "activate", G_CALLBACK(runExtensionCommand), held,
                          dropExtensionCommand, GConnectFlags(0));
    // The menu item holds a reference of its own on the action, so the local one can go when this
    // function returns.
    webkit_context_menu_append(
        menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()), item.title.c_str(), nullptr));
}

// The extension's icon as its entry in the menu shows it: the image its action shows in the
// strip, in the file that fits 16 points at the view's scale; none without one.
GObjectRef<GdkPaintable> menuIconOf(WebKitWebView* view, const ExtensionManager& manager, const Uuid& recordID,
                                    const BrowserTab& tab) {
    // An extension the manager has no context for gets an empty icon, and the caller's puzzle
    // piece takes its place.
    auto found = manager.contexts->find(recordID);
    if (found == manager.contexts->end()) return {};
    // Stays unset when the window or its tab calls are not found; the icon lookups below then run
    // without a tab number.
    std::optional<std::int64_t> tabNumber;
    if (auto* window = browserWindowOf(GTK_WIDGET(view)))
        if (auto* calls = ExtensionTabCalls::of(window->context().application))
            tabNumber = calls->tabNumber(tab.id);
    // At scale 2 the 16 points become 32 pixels; a scale below 1 is taken as 1.
    const int pixels = 16 * std::max(1, gtk_widget_get_scale_factor(GTK_WIDGET(view)));
    auto images = found->second.action.iconImages(tabNumber);
    // Images the action holds come before icon files: the path lookup further down runs only when
    // no image is picked here.
    if (const auto* image = actionIconImage(images, pixels)) {
        auto texture = extensionIconTexture(*image);
        return GObjectRef<GdkPaintable>::retain(texture ? GDK_PAINTABLE(texture.get()) : nullptr);
    }
    auto path = actionIconPath(found->second.action.icons(tabNumber), pixels);
    if (!path) return {};
    auto texture = readExtensionIcon(found->second.folder, *path);
    return GObjectRef<GdkPaintable>::retain(texture ? GDK_PAINTABLE(texture.get()) : nullptr);
}

// The items the extensions of the tab's profile show here, after a separator: each one's item,
// or its items under its name. Returns the icons of the extensions' entries.
std::vector<MenuItemIcon> appendExtensionItems(WebKitWebView* view, WebKitContextMenu* menu,
                                               const std::shared_ptr<BrowserTab>& tab,
                                               const ContextMenuElement& element, WebKitHitTestResult* hit) {
    std::vector<MenuItemIcon> icons;
    auto* manager = extensionsOf(GTK_WIDGET(view), *tab);
    if (!manager) return icons;
    MenuContext context;
    if (const char* uri = webkit_web_view_get_uri(view)) context.pageURL = uri;
    context.linkURL = element.linkURL;
    // Where the hit is both an image and media, the image wins, since srcURL and mediaType have
    // room for just one.
    if (element.imageURL) {
        context.srcURL = element.imageURL;
        context.mediaType = "image";
    } else if (element.mediaURL) {
        context.srcURL = element.mediaURL;
        context.mediaType = "video";
    }
    // The text itself is read when an item is chosen.
    if (element.selected) context.selectionText = "";
    context.editable = webkit_hit_test_result_context_is_editable(hit);
    auto menus = manager->menuItems(context);
    // The extensions that follow the menu hear it open, with or without items of theirs, and
    // later close.
    manager->menuShown(menus, context, *tab);
    // The mark tells onContextMenuDismissed() that an opening was reported and that a close is
    // due.
    g_object_set_data(G_OBJECT(view), "mirl-extension-menu-shown", GINT_TO_POINTER(1));
    if (menus.empty()) return icons;
    webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
    int number = 0;
    for (auto& extension : menus) {
        auto entry = extensionMenuEntry(extension.name, std::move(extension.items));
        if (!entry) continue;
        // The entry's first action will get the next number, even inside a submenu. With `number`
        // at 2 and three plain items under the extension, `first` is 3 and `number` ends at 5, so
        // the icon is filed under "mirl-extension-item-3". If no action was added, `number` stays
        // at 2, below `first`, and no icon is filed.
        const int first = number + 1;
        appendExtensionItem(menu, *entry, ExtensionMenuCommand{tab, extension.recordID, JsonValue(), context},
                            number);
        // The entry is known in the shown menu by its first action: its own, or its first item's.
        // One without an icon file shows the puzzle piece, as in the strip.
        if (number >= first)
            icons.push_back({extensionItemAction(first), menuIconOf(view, *manager, extension.recordID, *tab),
                             MirlIcon::extensionPuzzle});
    }
    return icons;
}

// The menu's actions by name, to tell which ones can run while the menu is searched.
using MenuActions = std::map<std::string, GObjectRef<GAction>>;

// The engine shows the menu in a popover of the view once the signal returns; it then gets the
// plain look and, when the pop-up qualifies, the search row.
void finishShownMenu(GtkWidget* view, std::shared_ptr<MenuActions> actions, MenuTrigger trigger,
                     std::vector<MenuItemIcon> icons) {
    // The job runs after this function has returned, so it holds its own reference on the view and
    // a share of the actions.
    auto held = GObjectRef<GtkWidget>::retain(view);
    // High priority puts the job ahead of GTK's redraw, so the popover can have its look before it
    // is first drawn.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer data) -> gboolean {
            // g_idle_add_full() takes a plain function and a pointer, so the closure travels on
            // the heap. It runs once, and the notify function given last deletes it.
            auto* job = static_cast<std::function<void()>*>(data);
            (*job)();
            return G_SOURCE_REMOVE;
        },
        new std::function<void()>([held, actions, trigger, icons = std::move(icons)] {
            GtkPopoverMenu* popover = nullptr;
            // Goes through all of the view's children: hidden popovers are passed over, and if
            // several are visible the last one wins.
            for (GtkWidget* child = gtk_widget_get_first_child(held.get()); child;
                 child = gtk_widget_get_next_sibling(child))
                if (GTK_IS_POPOVER_MENU(child) && gtk_widget_get_visible(child)) popover = GTK_POPOVER_MENU(child);
            auto tab = tabOf(held.get());
            // The menu may have closed, or the tab gone, before the job ran; then there is nothing
            // to style.
            if (!popover || !tab || !tab->store()) return;
            const auto& preferences = tab->store()->preferences();
            applyPlainMenuStyle(popover);
            showMenuItemIcons(popover, icons);
            attachMenuSearch(popover, trigger, preferences.effectiveSearchableContextMenus(),
                             [actions](const std::string& name) {
                                 // The menu gives names with their group in front, so
                                 // "group.mirl-page-command-1" is looked up as
                                 // "mirl-page-command-1". Without a dot, find() gives npos, adding
                                 // 1 wraps to 0 and the whole name is kept. A name not in the map
                                 // counts as able to run, which covers the items inside submenus.
                                 auto found = actions->find(name.substr(name.find('.') + 1));
                                 return found == actions->end() || g_action_get_enabled(found->second.get());
                             });
        }),
        [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Returning FALSE lets WebKit show the menu as it stands by then; TRUE would keep it from showing.
// A view without a tab keeps the engine's own menu.
gboolean onContextMenu(WebKitWebView* view, WebKitContextMenu* menu, WebKitHitTestResult* hit, gpointer) {
    auto tab = tabOf(GTK_WIDGET(view));
    if (!tab) return FALSE;
    ContextMenuElement element;
    auto address = [](const char* uri) { return uri ? std::optional<std::string>(uri) : std::nullopt; };
    // The three tests are independent: an image inside a link fills both linkURL and imageURL.
    if (webkit_hit_test_result_context_is_link(hit)) element.linkURL = address(webkit_hit_test_result_get_link_uri(hit));
    if (webkit_hit_test_result_context_is_image(hit))
        element.imageURL = address(webkit_hit_test_result_get_image_uri(hit));
    if (webkit_hit_test_result_context_is_media(hit))
        element.mediaURL = address(webkit_hit_test_result_get_media_uri(hit));
    element.selected = webkit_hit_test_result_context_is_selection(hit);
    // The engine tells no selected text here; the selection items fetch it when chosen.
    if (element.selected) element.lookupText = " ";

    // The two lists run in step: proposed[i] describes items[i], which is how proposedIndex finds
    // the engine's item again. Separators are left out of both, so back, separator, reload become
    // 0 and 1.
    std::vector<ProposedMenuItem> proposed;
    std::vector<GObjectRef<WebKitContextMenuItem>> items;
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next) {
        auto* item = WEBKIT_CONTEXT_MENU_ITEM(node->data);
        if (webkit_context_menu_item_is_separator(item)) continue;
        ProposedMenuItem entry;
        auto stock = webkit_context_menu_item_get_stock_action(item);
        // An action without a known name is still pushed, because leaving it out of one list would
        // shift the indexes.
        if (auto found = stockIdentifiers().find(stock); found != stockIdentifiers().end()) entry.identifier = found->second;
        proposed.push_back(entry);
        // This reference keeps the item alive when remove_all() below drops the menu's own.
        items.push_back(GObjectRef<WebKitContextMenuItem>::retain(item));
    }

    // Read once for this menu: an entry's enabled state does not follow later changes, such as a
    // load that ends while the menu is open.
    ContextMenuTab state;
    state.canGoBack = tab->canGoBack.get();
    state.canGoForward = tab->canGoForward.get();
    state.loading = tab->loading.get();
    state.hasURL = tab->url.get().has_value();
    state.inspectable = webkit_settings_get_enable_developer_extras(webkit_web_view_get_settings(view));
    auto* window = browserWindowOf(GTK_WIDGET(view));
    state.windowInFullScreen = window && window->is_fullscreen();
    // The engine has no picture in picture here.
    state.pictureInPictureAvailable = false;

    auto entries = buildPageContextMenu(proposed, element, state, std::nullopt);
    // Emptied only after the builder has seen the items and `items` holds them. The loop then puts
    // back the engine items the builder chose, in the builder's order, among the browser's own.
    webkit_context_menu_remove_all(menu);
    std::weak_ptr<BrowserTab> handle = tab;
    int number = 0;
    for (const auto& entry : entries) {
        switch (entry.kind) {
        case PageMenuEntry::Kind::separator:
            webkit_context_menu_append(menu, webkit_context_menu_item_new_separator());
            break;
        case PageMenuEntry::Kind::engineItem:
            // The engine's own item, re-run by the engine for its window address.
            webkit_context_menu_append(menu, items[entry.proposedIndex].get());
            break;
        case PageMenuEntry::Kind::command: {
            // The engine gathers the menu's actions in one group by name.
            std::string name = "mirl-page-command-" + std::to_string(++number);
            auto action = GObjectRef<GSimpleAction>::adopt(g_simple_action_new(name.c_str(), nullptr));
            g_simple_action_set_enabled(action.get(), entry.enabled);
            // The command copies the entry, since `entries` goes when this function returns while
            // the action lives on with the menu.
            g_signal_connect_data(action.get(), "activate", G_CALLBACK(runMenuCommand), new MenuCommand{handle, entry},
                                  dropMenuCommand, GConnectFlags(0));
            webkit_context_menu_append(menu, webkit_context_menu_item_new_from_gaction(G_ACTION(action.get()),
                                                                                        entry.title.c_str(), nullptr));
            break;
        }
        }
    }
    // Comes before the actions are collected, so that the extensions' top-level items are in the
    // map too.
    auto icons = appendExtensionItems(view, menu, tab, element, hit);
    auto actions = std::make_shared<MenuActions>();
    for (GList* node = webkit_context_menu_get_items(menu); node; node = node->next)
        if (auto* action = webkit_context_menu_item_get_gaction(WEBKIT_CONTEXT_MENU_ITEM(node->data)))
            (*actions)[g_action_get_name(action)] = GObjectRef<GAction>::retain(action);
    finishShownMenu(GTK_WIDGET(view), actions, menuTriggerOf(webkit_context_menu_get_event(menu)), std::move(icons));
    return FALSE;
}

// The menu closed, chosen from or not: the extensions told of its opening hear that too.
void onContextMenuDismissed(WebKitWebView* view, gpointer) {
    // Without a reported opening there is no close to send. The mark is cleared before the tab is
    // looked up, so one opening leads to at most one menuHidden(), and a vanished tab leaves no
    // stale mark behind.
    if (!g_object_get_data(G_OBJECT(view), "mirl-extension-menu-shown")) return;
    g_object_set_data(G_OBJECT(view), "mirl-extension-menu-shown", nullptr);
    auto tab = tabOf(GTK_WIDGET(view));
    if (!tab) return;
    if (auto* manager = extensionsOf(GTK_WIDGET(view), *tab)) manager->menuHidden(*tab);
}

}  // namespace

// May be called again for the same view: the mark makes later calls do nothing, where a second
// connection would run onContextMenu() twice for one menu. Null and widgets of another type are
// ignored.
void installPageContextMenu(GtkWidget* webView) {
    if (!webView || !MIRL_IS_WEB_VIEW(webView) || g_object_get_data(G_OBJECT(webView), "mirl-page-context-menu"))
        return;
    g_object_set_data(G_OBJECT(webView), "mirl-page-context-menu", GINT_TO_POINTER(1));
    g_signal_connect(webView, "context-menu", G_CALLBACK(onContextMenu), nullptr);
    g_signal_connect(webView, "context-menu-dismissed", G_CALLBACK(onContextMenuDismissed), nullptr);
}

void saveTabPage(WindowContext& window, BrowserTab& tab, bool applicationReady, bool menuOpen) {
    BrowserTab::SaveConditions conditions;
    NativeWindow* native = window.nativeWindow();
    // All five must hold: the caller's word, no onboarding, a native window, that window being the
    // key one, and no sheet attached to it. `native` can be null, so it is tested before its
    // methods are called.
    conditions.windowReady = applicationReady && !window.application.onboardingVisible.get() && native &&
                             native->isKeyWindow() && !native->hasAttachedSheet();
    conditions.assistive = RecentInput::assistiveTechnology();
    conditions.menuOpen = menuOpen;
    // An error may arrive after the window has closed, so the callback holds a weak handle and
    // drops the message when the window is gone.
    tab.savePage(RecentInput::trigger(), conditions, [alive = window.weakHandle()](const std::string& error) {
        if (auto* window = WindowContext::of(alive)) window->error = error;
    });
}

// Shows the document as its DOM stands now, with changes made by scripts, and not the bytes the
// server sent. A tab without a web view shows nothing.
void showPageSource(BrowserTab& tab) {
    PageScripts* page = tab.webView();
    if (!page) return;
    page->evaluateScript(
        "document.documentElement.outerHTML", ScriptWorld::client,
        [handle = tab.weakHandle(), navigation = tab.currentNavigation.id](const ScriptResult& result) {
            // As with the selection, an answer that comes after the tab has closed or navigated is
            // dropped, so no window opens with the source of a page already left.
            auto tab = handle.lock();
            if (!tab || tab->currentNavigation.id != navigation || !tab->store() || !result.value ||
                !result.value->isString())
                return;
            // Nothing else owns this window: it lives until its close handler deletes it, and the
            // managed children go with it.
            auto* window = new Gtk::Window();
            addToApplication(*window);
            window->set_title("source · " + tab->title.get());
            window->set_default_size(840, 640);
            auto* scroller = Gtk::make_managed<Gtk::ScrolledWindow>();
            auto* text = Gtk::make_managed<Gtk::TextView>();
            text->set_editable(false);
            text->set_monospace(true);
            text->set_left_margin(16);
            text->set_right_margin(16);
            text->set_top_margin(16);
            text->set_bottom_margin(16);
            text->get_buffer()->set_text(result.value->asString());
            scroller->set_child(*text);
            window->set_child(*scroller);
            // The window goes when the user closes it; it shows a snapshot, not the live page.
            window->signal_close_request().connect(
                [window] {
                    // Deleting waits for an idle call because the window is still emitting its
                    // close signal here. Returning false lets GTK's own closing go on.
                    Glib::signal_idle().connect_once([window] { delete window; });
                    return false;
                },
                false);
            window->present();
        });
}

}  // namespace mirl
