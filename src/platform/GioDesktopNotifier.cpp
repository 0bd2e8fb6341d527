/*
 * Sends notifications through GApplication and tracks whether a service on the session bus can
 * show them. Once the application is registered, available starts one name watch per known
 * service, and each watch records whether its name has an owner. The notifier counts as available
 * while at least one name is owned, and the change callback runs when that overall answer flips.
 * The application is held without a reference, so a non-null one must outlive the notifier.
 */
#include "platform/GioDesktopNotifier.h"

#include <utility>

namespace mirl {

namespace {

// Entry i is watched by watches_[i], so this array and that one must keep the same size.
constexpr std::array<const char*, 3> serviceNames = {"org.freedesktop.Notifications", "org.gtk.Notifications",
                                                     "org.freedesktop.portal.Desktop"};

}  // namespace

GioDesktopNotifier::GioDesktopNotifier(GApplication* application, std::string clickAction)
    : application_(application), clickAction_(std::move(clickAction)) {
    if (!application_) return;
    // The bus is asked as soon as the application is on it, so the answer is there by the time a
    // page asks.
    registered_ =
        g_signal_connect_swapped(application_, "notify::is-registered",
                                 G_CALLBACK(+[](GioDesktopNotifier* self) { self->available(); }), this);
    // Covers an application that was registered earlier, for which no further notify signal would
    // come.
    available();
}

GioDesktopNotifier::~GioDesktopNotifier() {
    if (registered_) g_signal_handler_disconnect(application_, registered_);
    unwatch();
}

void GioDesktopNotifier::unwatch() const {
    for (auto& watch : watches_) {
        if (watch.id) g_bus_unwatch_name(watch.id);
        // Clearing the id keeps a second call from unwatching the same name twice.
        watch = {};
    }
    watchedBus_.reset();
}

void GioDesktopNotifier::watch(GDBusConnection* bus) const {
    unwatch();
    watchedBus_ = GObjectRef<GDBusConnection>::retain(bus);
    for (std::size_t i = 0; i < serviceNames.size(); ++i) {
        auto& watch = watches_[i];
        // The watch asks the bus once, without waiting for the answer, and keeps it current from
        // then on; until it comes the service counts as absent.
        watch.owned = false;
        watch.notifier = this;
        // The callbacks keep the address of this array element, so the notifier must stay where it
        // is in memory while names are watched.
        watch.id = g_bus_watch_name_on_connection(
            bus, serviceNames[i], G_BUS_NAME_WATCHER_FLAGS_NONE,
            +[](GDBusConnection*, const char*, const char*, gpointer data) { static_cast<Watch*>(data)->set(true); },
            +[](GDBusConnection*, const char*, gpointer data) { static_cast<Watch*>(data)->set(false); }, &watch,
            nullptr);
    }
}

void GioDesktopNotifier::Watch::set(bool nowOwned) {
    if (owned == nowOwned) return;
    // Compared around the change, so only the overall answer counts: if one service is owned and a
    // second appears, it is true before and after and nobody is called.
    bool before = notifier->anyOwned();
    owned = nowOwned;
    if (notifier->anyOwned() != before && notifier->availabilityChanged_) notifier->availabilityChanged_();
}

bool GioDesktopNotifier::anyOwned() const {
    for (const auto& watch : watches_)
        if (watch.owned) return true;
    return false;
}

void GioDesktopNotifier::setAvailabilityChanged(std::function<void()> changed) {
    availabilityChanged_ = std::move(changed);
    // Watching starts with the first question.
    if (availabilityChanged_) available();
}

bool GioDesktopNotifier::available() const {
    if (!application_ || !g_application_get_is_registered(application_)) return false;
    GDBusConnection* bus = g_application_get_dbus_connection(application_);
    if (!bus) return false;
    // Repeated calls on the same bus keep the running watches; another connection replaces them.
    if (bus != watchedBus_.get()) watch(bus);
    return anyOwned();
}

bool GioDesktopNotifier::deliver(const std::string& identifier, const Content& content) {
    // Also refuses while the first answer from the bus is still on its way.
    if (!available()) return false;
    auto held = GObjectRef<GNotification>::adopt(g_notification_new(content.title.c_str()));
    GNotification* notification = held.get();
    // The desktop's notifications have no subtitle: the site leads the body.
    std::string body = content.subtitle;
    // "example.org" and "Hello" become two lines; without a subtitle the body is "Hello" alone,
    // with no empty line before it.
    if (!content.body.empty()) body += (body.empty() ? "" : "\n") + content.body;
    g_notification_set_body(notification, body.c_str());
    g_notification_set_default_action_and_target(notification, clickAction_.c_str(), "s", identifier.c_str());
    if (!content.sound) g_notification_set_priority(notification, G_NOTIFICATION_PRIORITY_LOW);
    // The identifier is also the notification's id: sending it again replaces the earlier one, and
    // withdraw finds it by the same text.
    g_application_send_notification(application_, identifier.c_str(), notification);
    return true;
}

void GioDesktopNotifier::withdraw(const std::vector<std::string>& identifiers) {
    if (!application_) return;
    for (const auto& identifier : identifiers) g_application_withdraw_notification(application_, identifier.c_str());
}

}  // namespace mirl
