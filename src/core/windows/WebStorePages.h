#pragma once

#include <string>

#include "core/tabs/PageScriptMessages.h"

namespace mirl {

class BrowserTab;
class WindowContext;

// The extension store's origin for the window's pages, as the settings name it.
std::string webStorePageOrigin(const WindowContext& window);

// A message of the store page script in one of the window's tabs: from a store listing the tab
// shows, "install" installs the listing into the tab's profile, or asks whether to remove it when
// it is installed; afterwards, and for "state", the page hears whether the listing is installed
// and whether an installation runs. Anything else is dropped.
void handleWebStoreMessage(WindowContext& window, BrowserTab& tab, const StoreMessage& message,
                           const ScriptMessageSender& sender);

}  // namespace mirl
