#pragma once

// Which addresses from a model, a search or an import may become links.

#include <optional>
#include <string_view>

#include "core/base/Url.h"
#include "core/base/Uuid.h"

namespace mirl {

// The address when it is an http or https address with a host and without a user or
// password; its port, path, query and fragment don't matter.
std::optional<Url> publicWebURL(std::string_view text);

// The page context a page citation names: "mirl://chat-context/" and the context's id.
std::optional<Uuid> chatContextID(std::string_view address);

// What the side chat does with a link clicked in an answer: shows the page the citation names,
// hands the usage page to the desktop, opens a public page in a background tab, or nothing.
enum class SideChatLinkAction { contextPreview, openExternally, openTab, ignore };
SideChatLinkAction sideChatLinkAction(std::string_view address);

}  // namespace mirl
