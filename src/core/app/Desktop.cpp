/*
 * Holds the process's single Desktop, built on the first call to shared().
 */
#include "core/app/Desktop.h"

namespace mirl {

Desktop& Desktop::shared() {
    static Desktop desktop;
    return desktop;
}

}  // namespace mirl
