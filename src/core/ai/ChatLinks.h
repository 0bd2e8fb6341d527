#pragma once

// Which addresses from a model, a search or an import may become links.

#include <optional>
#include <string_view>

#include "core/ai/ChatRecords.h"
#include "core/base/Url.h"
#include "core/base/Uuid.h"

namespace mirl {

// The address when it is an http or https address with a host and without a user or
// password; its port, path, query and fragment don't matter.
std::optional<Url> publicWebURL(std::string_view text);
// The page context or capture a "mirl://chat-context/<id>" link names; nothing for any other
// address, or one with a query, fragment, port, user or a second path piece.
std::optional<Uuid> chatContextID(const Url& url);
// A web citation links to a public web address, a page citation to its own context.
bool isLinkable(const ChatGPTCitation& citation);

// The same for an address not yet parsed.
std::optional<Uuid> chatContextID(std::string_view address);

// What the side chat does with a link clicked in an answer: shows the page the citation names,
// hands the usage page to the desktop, opens a public page in a background tab, or nothing.
enum class SideChatLinkAction { contextPreview, openExternally, openTab, ignore };
SideChatLinkAction sideChatLinkAction(std::string_view address);

}  // namespace mirl
