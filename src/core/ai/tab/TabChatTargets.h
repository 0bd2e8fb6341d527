#pragma once

#include <optional>

#include "core/ai/ChatRecords.h"

namespace mirl {

class BrowserTab;

// The page a tab shows now, as a chat names it for a screenshot: only a live tab showing a web
// page at an "http" or "https" address (the scheme as written) has one.
std::optional<TabChatTarget> tabChatTarget(const BrowserTab& tab);
// Whether the live tab still shows that very page: the same tab, profile and navigation, at the
// same address. A reload is a new navigation, so it no longer matches.
bool tabChatTargetMatches(const TabChatTarget& target, const BrowserTab& tab);

}  // namespace mirl
