#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/JsonValue.h"

namespace mirl {

// Which files of an extension a view may load. A view the browser itself put on the extension's
// address (its pop-up, options page and background, a tab or window the extension or the user
// opened there, a page restored at a relaunch) reads every file while it stays on the
// extension's pages; any other page, also one that navigated to the same address, gets only
// what the extension shares with websites.

// The extension whose page the browser loads at `address` itself (lower-case key), or none for
// any other address.
std::optional<std::string> extensionOfAddress(std::string_view address);

// What a view was opened for once it committed `address`: kept while the address is that
// extension's, dropped when the view went anywhere else.
std::optional<std::string> extensionKeptAfterCommit(const std::optional<std::string>& openedFor,
                                                    std::string_view address);

enum class ExtensionFileAccess { every, shared, refused };

// How a request for `path` (components joined by "/") of extension `key` from a view showing
// `pageURL` is answered; `openedFor` is the extension the browser opened the view for.
ExtensionFileAccess extensionFileAccess(const JsonValue& manifest, std::string_view key,
                                        std::string_view path, const std::optional<std::string>& openedFor,
                                        std::string_view pageURL);

}  // namespace mirl
