/*
 * Gives the whole process one Desktop, built on the first call.
 */
#include "core/base/Desktop.h"

namespace mirl {

Desktop& Desktop::shared() {
    static Desktop desktop;
    return desktop;
}

}  // namespace mirl
