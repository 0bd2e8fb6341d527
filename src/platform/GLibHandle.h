#pragma once

// The GLib holders live with core's base, whose glib calls use them too.
#include "core/base/GLibHandle.h"
