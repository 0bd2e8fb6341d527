#include "platform/TimerChime.h"

#include <gsound.h>

#include "platform/GLibHandle.h"

namespace mirl {

TimerChime::TimerChime(GApplication* application) : application_(application) {
    // Made when first needed would delay the first chime; a failure leaves the chime silent.
    sounds_ = GObjectRef<GSoundContext>::adopt(gsound_context_new(nullptr, nullptr));
}

void TimerChime::ring(bool applicationActive) {
    if (sounds_)
        gsound_context_play_simple(sounds_.get(), nullptr, nullptr, GSOUND_ATTR_EVENT_ID, soundName,
                                   GSOUND_ATTR_EVENT_DESCRIPTION, "time’s up", nullptr);
    if (applicationActive || !application_) return;
    auto notification = GObjectRef<GNotification>::adopt(g_notification_new("timer"));
    g_notification_set_body(notification.get(), "time’s up");
    g_application_send_notification(application_, notificationID, notification.get());
}

}  // namespace mirl
