#pragma once

#include <functional>

#include "core/ai/ChatProviders.h"
#include "core/ai/ChatSession.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

// Where an owner's choices come from: the preferences as they are now, none once the owner has
// gone (then nothing is chosen and AI is off).
using PreferencesSource = std::function<const BrowserPreferences*()>;

// The AI search page reads the quick-search choices; the side chat its own, and is enabled only
// while `sideChatUsable` (its tab is there and, when a password guards it, unlocked).
ChatSessionSettings pageChatSettings(PreferencesSource preferences);
ChatSessionSettings sideChatSettings(PreferencesSource preferences, std::function<bool()> sideChatUsable);

// The providers an owner's chat answers with, read fresh at every call (none once it has gone).
using ProvidersSource = std::function<ChatProviders()>;
// Settings whose Claude readiness, models and chosen model come from the owner's Claude
// connection; the other providers keep what `settings` says of them.
ChatSessionSettings withProviderStates(ChatSessionSettings settings, ProvidersSource providers);

}  // namespace mirl
