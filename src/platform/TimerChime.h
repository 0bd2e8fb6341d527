#pragma once

#include <gio/gio.h>

#include "core/base/GLibHandle.h"

typedef struct _GSoundContext GSoundContext;

namespace mirl {

struct SoundLibrary;

// What a start-page countdown does when it runs out: the sound theme's "complete" sound, and,
// when none of the program's windows is active, a notification in place of asking for attention.
// Without a sound server, theme or the sound module the sound is left out.
class TimerChime {
public:
    static constexpr const char* soundName = "complete";
    static constexpr const char* notificationID = "start-timer";

    explicit TimerChime(GApplication* application);
    TimerChime(const TimerChime&) = delete;
    TimerChime& operator=(const TimerChime&) = delete;

    void ring(bool applicationActive);

private:
    GApplication* application_;
    bool soundsTried_ = false;
    const SoundLibrary* library_ = nullptr;
    GObjectRef<GSoundContext> sounds_;
};

}  // namespace mirl
