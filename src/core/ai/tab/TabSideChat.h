#pragma once

#include <memory>

#include "core/ai/SideChatState.h"

namespace mirl {

class BrowserTab;
class Clock;

// The side chat of `tab`, asking the tab, its window and the application through the tab's
// window port; its conversation answers with the program's providers.
std::unique_ptr<SideChatState> makeTabSideChat(BrowserTab& tab, MainQueue& queue, const Clock& clock);

}  // namespace mirl
