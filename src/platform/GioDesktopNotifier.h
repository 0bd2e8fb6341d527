#pragma once

#include <gio/gio.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/tabs/WebNotifications.h"
#include "platform/GLibHandle.h"

namespace mirl {

// Pages' notifications as the application's desktop notifications. A click runs the
// application action `clickAction` with the notification's identifier.
class GioDesktopNotifier final : public DesktopNotifier {
public:
    GioDesktopNotifier(GApplication* application, std::string clickAction);
    ~GioDesktopNotifier() override;
    GioDesktopNotifier(const GioDesktopNotifier&) = delete;
    GioDesktopNotifier& operator=(const GioDesktopNotifier&) = delete;

    // The session bus has a notification service: the desktop's, the toolkit's or the portal.
    // The bus is asked once, as soon as the application is registered on it, without blocking:
    // the answer comes a moment later (until then, none), and the names are watched from then on.
    bool available() const override;
    // Called when `available` changes its answer, once it has been asked or this is set.
    void setAvailabilityChanged(std::function<void()> changed);
    bool deliver(const std::string& identifier, const Content& content) override;
    void withdraw(const std::vector<std::string>& identifiers) override;

private:
    struct Watch {
        guint id = 0;
        bool owned = false;
        const GioDesktopNotifier* notifier = nullptr;
        void set(bool nowOwned);
    };
    bool anyOwned() const;
    void watch(GDBusConnection* bus) const;
    void unwatch() const;

    GApplication* application_;
    std::string clickAction_;
    // The bus whose names are watched, one watch per service name.
    mutable GObjectRef<GDBusConnection> watchedBus_;
    mutable std::array<Watch, 3> watches_;
    std::function<void()> availabilityChanged_;
    gulong registered_ = 0;
};

}  // namespace mirl
