/*
 * Holds static tables of scripts, request filters, views and observers, and keeps the content
 * managers of the views in step with them. install enters a view and gives it what the tables hold
 * for its session; set, remove and setFilter change the views already entered and then the table,
 * so a later install sees the same state. The tables have no lock, so calls belong on one thread.
 */
#include "web/extensions/ExtensionContentScripts.h"

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "web/extensions/ExtensionTransport.h"

namespace mirl::ExtensionContentScripts {

namespace {

// Keyed by session and the caller's key. The session pointer serves only for comparison; the table
// holds no reference to it.
std::map<std::pair<WebKitNetworkSession*, std::string>, Scripts>& installed() {
    static std::map<std::pair<WebKitNetworkSession*, std::string>, Scripts> table;
    return table;
}

std::map<std::pair<WebKitNetworkSession*, std::string>, std::shared_ptr<WebKitUserContentFilter>>& filters() {
    static std::map<std::pair<WebKitNetworkSession*, std::string>, std::shared_ptr<WebKitUserContentFilter>>
        table;
    return table;
}

// Bare pointers without a reference: viewGone takes a view out when it is disposed of, so the set
// doesn't keep views alive.
std::set<WebKitWebView*>& views() {
    static std::set<WebKitWebView*> live;
    return live;
}

struct ViewObserver {
    WebKitNetworkSession* session = nullptr;
    // Only an identity for stopObservingViews to compare; it is never dereferenced.
    const void* owner = nullptr;
    std::function<void(WebKitWebView*)> observer;
};

std::vector<ViewObserver>& observers() {
    static std::vector<ViewObserver> list;
    return list;
}

// The view is already being torn down here, so its pointer may serve only as a key.
void viewGone(gpointer, GObject* view) { views().erase(reinterpret_cast<WebKitWebView*>(view)); }

void add(WebKitUserContentManager* manager, const Scripts& scripts) {
    for (const auto& script : scripts.scripts) webkit_user_content_manager_add_script(manager, script.get());
    for (const auto& sheet : scripts.styleSheets)
        webkit_user_content_manager_add_style_sheet(manager, sheet.get());
}

// The manager removes by object, so this needs the very script and sheet objects that add was
// given. That is why the table keeps them.
void take(WebKitUserContentManager* manager, const Scripts& scripts) {
    for (const auto& script : scripts.scripts)
        webkit_user_content_manager_remove_script(manager, script.get());
    for (const auto& sheet : scripts.styleSheets)
        webkit_user_content_manager_remove_style_sheet(manager, sheet.get());
}

}  // namespace

void install(WebKitWebView* view) {
    WebKitNetworkSession* session = webkit_web_view_get_network_session(view);
    // True only on a view's first install, so the weak reference and the observers' call happen
    // once per view. A repeated call just refreshes scripts and filters.
    if (views().insert(view).second) {
        g_object_weak_ref(G_OBJECT(view), viewGone, nullptr);
        // An observer may stop observing while it hears of the view.
        auto heard = observers();
        for (const auto& observer : heard)
            if (observer.session == session) observer.observer(view);
    }
    // Its content scripts call from the view's pages.
    ExtensionTransport::listen(view);
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    for (const auto& [owner, scripts] : installed())
        if (owner.first == session) {
            // Removing first keeps a second call from injecting the scripts twice.
            take(manager, scripts);
            add(manager, scripts);
        }
    // A filter added again replaces the one of its identifier.
    for (const auto& [owner, filter] : filters())
        if (owner.first == session) webkit_user_content_manager_add_filter(manager, filter.get());
}

// The result is a copy, so a caller may install or lose views while walking it.
std::vector<WebKitWebView*> viewsOf(WebKitNetworkSession* session) {
    std::vector<WebKitWebView*> found;
    for (WebKitWebView* view : views())
        if (webkit_web_view_get_network_session(view) == session) found.push_back(view);
    return found;
}

void set(WebKitNetworkSession* session, const std::string& key, Scripts scripts) {
    // Takes the key's old scripts out of the views while the table still holds them; a key without
    // an entry passes straight through.
    remove(session, key);
    for (WebKitWebView* view : views())
        if (webkit_web_view_get_network_session(view) == session)
            add(webkit_web_view_get_user_content_manager(view), scripts);
    // Comes after the loop because the move empties `scripts`.
    installed()[{session, key}] = std::move(scripts);
}

void remove(WebKitNetworkSession* session, const std::string& key) {
    auto found = installed().find({session, key});
    if (found == installed().end()) return;
    for (WebKitWebView* view : views())
        if (webkit_web_view_get_network_session(view) == session)
            take(webkit_web_view_get_user_content_manager(view), found->second);
    // Erased last, since the loop reads the scripts through `found`.
    installed().erase(found);
}

void observeViews(WebKitNetworkSession* session, const void* owner,
                  std::function<void(WebKitWebView*)> observer) {
    // The observer is called for the present views before it is moved into the list, as the move
    // would leave it empty.
    for (WebKitWebView* view : viewsOf(session)) observer(view);
    observers().push_back({session, owner, std::move(observer)});
}

void stopObservingViews(const void* owner) {
    // Drops the owner's observers in all sessions, not just one.
    std::erase_if(observers(), [&](const ViewObserver& observer) { return observer.owner == owner; });
}

void setFilter(WebKitNetworkSession* session, const std::string& key,
               std::shared_ptr<WebKitUserContentFilter> filter) {
    auto found = filters().find({session, key});
    for (WebKitWebView* view : views()) {
        if (webkit_web_view_get_network_session(view) != session) continue;
        auto* manager = webkit_web_view_get_user_content_manager(view);
        // The old filter is removed by hand only when adding won't replace it. From identifier "a"
        // to "a" the add alone is enough; from "a" to "b", or to no filter, "a" has to be removed
        // first. The string_view makes this compare text and not pointers.
        if (found != filters().end() &&
            (!filter || webkit_user_content_filter_get_identifier(filter.get()) !=
                            std::string_view(webkit_user_content_filter_get_identifier(found->second.get()))))
            webkit_user_content_manager_remove_filter(manager, found->second.get());
        if (filter) webkit_user_content_manager_add_filter(manager, filter.get());
    }
    // Clearing a key that has no filter changes nothing.
    if (filter)
        filters()[{session, key}] = std::move(filter);
    else if (found != filters().end())
        filters().erase(found);
}

}  // namespace mirl::ExtensionContentScripts
