/*
 * Connects the application's notifications to the desktop: it installs the notifier, routes clicks
 * back to the extension or page concerned, and keeps the pages' permissions current. The
 * constructor hooks into shared objects with callbacks that mostly capture this, and the
 * destructor takes those hooks out again.
 */
#include "gui/page/DesktopNotifications.h"

#include <giomm/simpleaction.h>

#include "core/app/BrowserApplication.h"
#include "core/app/ExtensionDesktopNotifications.h"
#include "core/tabs/BrowserTab.h"
#include "core/tabs/WebNotifications.h"
#include "platform/GioDesktopNotifier.h"
#include "web/WebContextSetup.h"
#include "web/WebKitNotifications.h"

namespace mirl {

DesktopNotifications::DesktopNotifications(Glib::RefPtr<Gtk::Application> gtkApplication,
                                           BrowserApplication& application)
    : gtkApplication_(std::move(gtkApplication)), application_(application) {
    notifier_ = std::make_unique<GioDesktopNotifier>(G_APPLICATION(gtkApplication_->gobj()),
                                                     qualifiedClickAction);
    application_.notifications().notifier = notifier_.get();
    auto action = Gio::SimpleAction::create(clickAction, Glib::VARIANT_TYPE_STRING);
    action->signal_activate().connect([this](const Glib::VariantBase& parameter) {
        // A parameter of another type is ignored, so the cast below sees strings only.
        if (parameter.is_of_type(Glib::VARIANT_TYPE_STRING))
            clicked(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(parameter).get());
    });
    gtkApplication_->add_action(action);
    // Pages of allowed sites read "granted" before they ask.
    setNotificationPermissionSource([this] {
        // Worked out anew on every call from the current preferences, profiles and availability,
        // so no copy is kept here that could go stale.
        return sharedNotificationPermissions(application_.preferences(), application_.profiles.get(),
                                             notifier_->available());
    });
    // A changed choice reaches the pages' processes once it is stored.
    profilesChanged_ = application_.profiles.changed().connect([] { updateNotificationPermissions(); });
    // So does a site that can be granted only now, or no longer, and the preference switch.
    preferencesChanged_ = application_.preferencesChanged().connect([] { updateNotificationPermissions(); });
    notifier_->setAvailabilityChanged([] { updateNotificationPermissions(); });
}

DesktopNotifications::~DesktopNotifications() {
    profilesChanged_.disconnect();
    preferencesChanged_.disconnect();
    // The callbacks are cleared while notifier_ still exists, because the permission source reads
    // both it and this object.
    notifier_->setAvailabilityChanged(nullptr);
    setNotificationPermissionSource(nullptr);
    // The pointer is cleared only if it is still ours, so a notifier installed by someone else
    // since then stays in place.
    if (application_.notifications().notifier == notifier_.get()) application_.notifications().notifier = nullptr;
    gtkApplication_->remove_action(clickAction);
}

void DesktopNotifications::clicked(const std::string& identifier) {
    // Extensions get the identifier first; only one they do not claim goes on to the pages'
    // notifications.
    if (extensionNotificationClicked(application_, identifier)) return;
    application_.notifications().activate(identifier, [](BrowserTab& tab, const std::string& pageID) {
        // A tab without a web view is skipped, and none is created for the click.
        if (const auto& page = tab.existingWebView()) WebKitNotifications::click(*page, pageID);
    });
}

}  // namespace mirl
