#pragma once

namespace mirl::test {

// Leaks inside GTK 4.8 that only some tests bring about, whose allocating frames have no name the
// leak check's library list (scripts/sanitizer-suppressions/leaks.txt) could take without hiding
// leaks of our own code in every program. A test that brings one about says so, and only a
// process in which one did ignores it when it checks for leaks at exit. Nothing in other builds.

// The toolkit's own file chooser was shown.
void toolkitFileChooserShown();

// `object` (a GObject or other block the toolkit made) is one the toolkit keeps for good: the
// check at exit passes over that block and what it holds, and over nothing else.
void toolkitKeepsForGood(const void* object);

}  // namespace mirl::test
