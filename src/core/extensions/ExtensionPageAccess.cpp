/*
 * Decides how much of an extension's files a view may read, from the extension it was opened for
 * and the address it shows now. Keys are compared in lower case throughout, so an opened-for key
 * has to be stored as extensionOfAddress returns it.
 */
#include "core/extensions/ExtensionPageAccess.h"

#include "core/base/Text.h"
#include "core/extensions/ExtensionResources.h"

namespace mirl {

std::optional<std::string> extensionOfAddress(std::string_view address) {
    if (asciiLowercased(address.substr(0, extensionSchemePrefix.size())) != extensionSchemePrefix)
        return std::nullopt;
    // The comparison above has shown that the address is at least as long as the prefix, so this
    // can't throw.
    std::string_view rest = address.substr(extensionSchemePrefix.size());
    // The key ends at the first slash, question mark or hash, or at the address's end:
    // "ABC/page.html?x" after the prefix gives "abc".
    std::string key = asciiLowercased(rest.substr(0, rest.find_first_of("/?#")));
    if (key.empty()) return std::nullopt;
    return key;
}

std::optional<std::string> extensionKeptAfterCommit(const std::optional<std::string>& openedFor,
                                                    std::string_view address) {
    // Once dropped, the mark can't come back through here: with no openedFor the answer is none
    // for every address.
    if (openedFor && extensionOfAddress(address) == *openedFor) return openedFor;
    return std::nullopt;
}

ExtensionFileAccess extensionFileAccess(const JsonValue& manifest, std::string_view key,
                                        std::string_view path, const std::optional<std::string>& openedFor,
                                        std::string_view pageURL) {
    const std::string lowered = asciiLowercased(key);
    // The view must still show the extension it was opened for: a request of a frame or a
    // worker its page started counts as the page's.
    if (openedFor && *openedFor == lowered && extensionOfAddress(pageURL) == lowered)
        return ExtensionFileAccess::every;
    if (isWebAccessibleResource(manifest, path, pageURL)) return ExtensionFileAccess::shared;
    return ExtensionFileAccess::refused;
}

}  // namespace mirl
