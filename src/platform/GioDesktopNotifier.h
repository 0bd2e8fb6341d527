#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "core/web/WebNotifications.h"

namespace mirl {

// Pages' notifications as the application's desktop notifications. A click runs the
// application action `clickAction` with the notification's identifier.
class GioDesktopNotifier final : public DesktopNotifier {
public:
    GioDesktopNotifier(GApplication* application, std::string clickAction);

    // The session bus has a notification service: the desktop's, the toolkit's or the portal.
    bool available() const override;
    bool deliver(const std::string& identifier, const Content& content) override;
    void withdraw(const std::vector<std::string>& identifiers) override;

private:
    GApplication* application_;
    std::string clickAction_;
};

}  // namespace mirl
