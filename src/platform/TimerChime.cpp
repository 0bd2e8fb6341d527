#include "platform/TimerChime.h"

#include <iostream>

#include "platform/GLibHandle.h"
#include "platform/SoundLibrary.h"

namespace mirl {

TimerChime::TimerChime(GApplication* application) : application_(application) {}

void TimerChime::ring(bool applicationActive) {
    // Made at the first chime: few users set a countdown, and the sound library and its own
    // libraries are not loaded at every start. A failure leaves the chime silent.
    if (!soundsTried_) {
        soundsTried_ = true;
        try {
            library_ = &featureModule<SoundLibrary>("sound", "the timer’s sound");
            sounds_ = GObjectRef<GSoundContext>::adopt(library_->gsound_context_new(nullptr, nullptr));
        } catch (const FeatureUnavailable& missing) {
            std::cerr << "mirl: " << missing.what() << "\n";
        }
    }
    if (sounds_)
        library_->gsound_context_play_simple(sounds_.get(), nullptr, nullptr, GSOUND_ATTR_EVENT_ID, soundName,
                                             GSOUND_ATTR_EVENT_DESCRIPTION, "time’s up", nullptr);
    if (applicationActive || !application_) return;
    auto notification = GObjectRef<GNotification>::adopt(g_notification_new("timer"));
    g_notification_set_body(notification.get(), "time’s up");
    g_application_send_notification(application_, notificationID, notification.get());
}

}  // namespace mirl
