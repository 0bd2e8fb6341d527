#include "support/ToolkitLeaks.h"

#include <atomic>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace mirl::test {

namespace {

std::atomic<bool> fileChooserShown{false};

}  // namespace

void toolkitFileChooserShown() { fileChooserShown = true; }

void toolkitKeepsForGood([[maybe_unused]] const void* object) {
#if defined(__SANITIZE_ADDRESS__)
    __lsan_ignore_object(object);
#endif
}

}  // namespace mirl::test

#if defined(__SANITIZE_ADDRESS__)
// Asked by LeakSanitizer when it checks at exit, besides the suppression file. It gives nothing
// until a test of this process says it showed the chooser, so no other process's check changes.
extern "C" const char* __lsan_default_suppressions() {
    // GTK 4.8's file chooser: the path bar asks GIO about every folder up to "/" each time the
    // folder changes and never frees the answer about "/". The file information is made wholly
    // in a GIO worker thread, by frames of GIO without symbols, so no frame names GTK or the
    // query; the only name to match is GIO's module, which would hide every leak through GIO.
    // scripts/sanitizer-suppressions/reproductions/file-chooser.c reports the same blocks.
    if (mirl::test::fileChooserShown) return "leak:libgio-2.0.so.0\n";
    return "";
}
#endif
