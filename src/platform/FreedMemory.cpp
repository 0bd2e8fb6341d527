#include "platform/FreedMemory.h"

#include <malloc.h>

namespace mirl {

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace mirl
