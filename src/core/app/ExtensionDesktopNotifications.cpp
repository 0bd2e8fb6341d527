/*
 * Passes extensions' notifications to the desktop and brings clicks on them back to the extension.
 * One identifier, made of the profile, the extension's record and the extension's own ID, ties
 * both directions together: it is used to deliver, to withdraw, and to find the target of a click.
 * Results are optional texts, where none means success.
 */
#include "core/app/ExtensionDesktopNotifications.h"

#include "core/app/BrowserApplication.h"
#include "core/extensions/ExtensionRuntime.h"
#include "core/model/Profile.h"
#include "core/tabs/WebNotifications.h"

namespace mirl {

std::optional<std::string> showExtensionNotification(BrowserApplication& application, const Uuid& profileID,
                                                     const Uuid& recordID, const std::string& id,
                                                     const std::optional<ExtensionNotice>& notice) {
    DesktopNotifier* notifier = application.notifications().notifier;
    auto identifier = extensionNotificationIdentifier(profileID, recordID, id);
    if (!notice) {
        // Withdrawing without a notifier still counts as success, as there is nothing on show.
        if (notifier) notifier->withdraw({identifier});
        return std::nullopt;
    }
    if (!notifier || !notifier->available()) return std::string(noNotificationService);
    // The extension's name stands where a page's site would.
    std::string name = "extension";
    // A record that is gone or has no name leaves the general word in place.
    if (const auto* stored = application.profile(profileID))
        for (const auto& record : stored->extensions)
            if (record.id == recordID && !record.name.empty()) name = record.name;
    DesktopNotifier::Content content{
        notice->title, notice->context.empty() ? notice->message : notice->message + "\n" + notice->context,
        name, !notice->silent};
    if (!notifier->deliver(identifier, content)) return std::string(notificationRefused);
    return std::nullopt;
}

bool extensionNotificationClicked(BrowserApplication& application, const std::string& identifier) {
    auto target = extensionNotificationTarget(identifier);
    if (!target) return false;
    if (auto* engine = application.extensionRuntime(target->profileID))
        engine->dispatchEvent("notifications.onClicked",
                              [&](const InstalledExtension& record) -> std::optional<JsonValue> {
                                  // The event is offered to each extension of the profile;
                                  // returning none leaves out all but the one that made the
                                  // notification.
                                  if (record.id != target->recordID) return std::nullopt;
                                  return JsonValue::array({JsonValue(target->id)});
                              });
    // True even when the profile has no running engine: the identifier was an extension's, so no
    // other handler should take the click.
    return true;
}

}  // namespace mirl
