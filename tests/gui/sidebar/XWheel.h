#pragma once

namespace mirl::test {

// Turns the real mouse wheel by one notch, up or down, through the X server's test extension,
// and lets the toolkit take in the events.
void turnWheel(bool up);

}  // namespace mirl::test
