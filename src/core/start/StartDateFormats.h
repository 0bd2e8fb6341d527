#pragma once

#include <unicode/locid.h>

#include <string>

#include "core/base/Date.h"

namespace mirl {

// The instant formatted in the zone with the locale's best pattern for `skeleton`, or with
// `skeleton` itself as the pattern when `pattern`; empty when the locale or zone can't format.
// The formatter is made once per thread: the start page's clocks draw every second and build
// several texts per card, and making a pattern generator costs far more than formatting.
std::string startFormattedDate(Date date, const char* skeleton, const icu::Locale& locale,
                               const std::string& zoneID, bool pattern = false);

}  // namespace mirl
