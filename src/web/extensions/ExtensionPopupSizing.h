#pragma once

#include <webkit/webkit.h>

#include <optional>

#include "core/extensions/ExtensionPopupSize.h"

namespace mirl {

// How a pop-up page's view tells the size its page needs as its layout changes.
namespace ExtensionPopupSizing {

// Makes the view's main frame report its page's size after every change of its layout.
void watch(WebKitWebView* view);

// The size a message of the view's "user-message-received" reports; none for any other message.
std::optional<PopupSize> reportedSize(WebKitUserMessage* message);

}  // namespace ExtensionPopupSizing

}  // namespace mirl
