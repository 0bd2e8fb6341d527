/*
 * Puts a password on the clipboard in two text formats plus a hint, and keeps the provider it
 * wrote so that clearing can tell its own content from a later copy.
 */
#include "gui/passwords/GdkPasswordClipboard.h"

namespace mirl {

namespace {

GdkContentProvider* textProvider(const char* mimeType, const std::string& text) {
    GLibHandle<GBytes, g_bytes_unref> bytes(g_bytes_new(text.data(), text.size()));
    return gdk_content_provider_new_for_bytes(mimeType, bytes.get());
}

}  // namespace

GdkPasswordClipboard::GdkPasswordClipboard()
    : GdkPasswordClipboard(gdk_display_get_default() ? gdk_display_get_clipboard(gdk_display_get_default()) : nullptr) {}

GdkPasswordClipboard::GdkPasswordClipboard(GdkClipboard* clipboard) {
    clipboard_ = GObjectRef<GdkClipboard>::retain(clipboard);
}

void GdkPasswordClipboard::writeConcealed(const std::string& text) {
    if (!clipboard_) return;
    GdkContentProvider* parts[] = {
        textProvider("text/plain;charset=utf-8", text),
        textProvider("text/plain", text),
        textProvider(secretHintType, secretHint),
    };
    // The union takes over the three providers, and `adopt` takes the union's own reference, so
    // nothing is released here.
    written_ = GObjectRef<GdkContentProvider>::adopt(gdk_content_provider_new_union(parts, 3));
    gdk_clipboard_set_content(clipboard_.get(), written_.get());
}

bool GdkPasswordClipboard::holdsWrittenText() {
    // Compares providers, not text: the same password copied elsewhere doesn't count.
    return clipboard_ && written_ && gdk_clipboard_get_content(clipboard_.get()) == written_.get();
}

void GdkPasswordClipboard::clear() {
    if (holdsWrittenText()) gdk_clipboard_set_content(clipboard_.get(), nullptr);
    // Forgotten even when the clipboard has moved on, so a second clear does nothing.
    written_ = {};
}

}  // namespace mirl
