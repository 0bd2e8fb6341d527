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
    // Its file list also asks the tree view for the rows in sight and drops the two paths it is
    // given, once the list holds rows (the desktop's recent files); our own code has no tree view.
    if (mirl::test::fileChooserShown) return "leak:libgio-2.0.so.0\nleak:gtk_tree_view_get_visible_range\n";
    return "";
}
#endif
