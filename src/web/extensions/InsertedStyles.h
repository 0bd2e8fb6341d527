#pragma once

#include <webkit/webkit.h>

#include <cstdint>
#include <string>

#include "core/extensions/ExtensionTabs.h"

namespace mirl {

// The style sheets extensions' `insertCSS` put into a tab's frames. Each is one of the view's user
// style sheets, which the engine keeps beside the document's own: no script of the page finds it
// in `document.styleSheets`, among the document's elements or in its adopted style sheets, nor can
// remove it. The engine names a frame's document by its address only: a style for a frame other
// than the main one reaches every frame of the view at that address. Each goes when its frame
// shows another document, or when the extension is taken away.
namespace InsertedStyles {

// Puts `style` of `key` (an extension of one profile) into the frame of the view, named by `pattern` (see
// insertedStylePattern).
void insert(WebKitWebView* view, const std::string& key, const InjectionFrame& frame,
            const std::string& pattern, const ExtensionInjection::Style& style);

// Takes out the latest style of the extension `key` put into the frame with the same text and
// origin; nothing where there is none.
void remove(WebKitWebView* view, const std::string& key, const InjectionFrame& frame,
            const ExtensionInjection::Style& style);

// The frame of the view (by the engine's id; the main frame: every frame) shows another document:
// the styles put into the one it showed go.
void documentChanged(WebKitWebView* view, std::uint64_t engineFrameID, bool mainFrame,
                     const std::string& documentID);

// The extension's styles go from every view.
void removeAll(const std::string& key);

}  // namespace InsertedStyles

}  // namespace mirl
