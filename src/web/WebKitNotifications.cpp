/*
 * Holds a reference to each remembered notification in one table keyed by page and engine id, so
 * that a click that brings only an id can find its object again.
 */
#include "web/WebKitNotifications.h"

#include <map>
#include <memory>
#include <utility>

#include "core/base/GLibHandle.h"

namespace mirl::WebKitNotifications {

namespace {

using Held = GObjectRef<WebKitNotification>;

std::map<std::pair<const WebPage*, std::string>, Held>& shown() {
    static std::map<std::pair<const WebPage*, std::string>, Held> table;
    return table;
}

}  // namespace

std::string pageID(WebKitNotification* notification) {
    return std::to_string(webkit_notification_get_id(notification));
}

void remember(const WebPage& page, WebKitNotification* notification) {
    // Remembering the same id again replaces the entry and releases the reference it held.
    shown()[{&page, pageID(notification)}] = Held::retain(notification);
}

void forget(const WebPage& page, const std::string& id) { shown().erase({&page, id}); }

bool click(const WebPage& page, const std::string& id) {
    auto it = shown().find({&page, id});
    if (it == shown().end()) return false;
    webkit_notification_clicked(it->second.get());
    return true;
}

void forgetPage(const WebPage& page, gpointer handlerData) {
    std::erase_if(shown(), [&](const auto& entry) {
        if (entry.first.first != &page) return false;
        // Disconnected before the entry is erased: the engine may keep the object longer than the
        // table, and its handlers would then run with stale data.
        g_signal_handlers_disconnect_by_data(entry.second.get(), handlerData);
        return true;
    });
}

}  // namespace mirl::WebKitNotifications
