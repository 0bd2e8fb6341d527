#pragma once

#include <string>

namespace mirl {

// The password a Chromium-family browser keeps in the secret service for its protected cookie
// values, found by the item's label (the browser's "… Safe Storage" name) among the items of
// the schemas Chromium stores it under. Unlocking the keyring may prompt; that prompt is the
// user's consent. The password is handed back only, never kept. Throws ProfileImport::Failure
// with the text the import sheet shows. Blocks: call it off the main thread.
std::string readChromiumCookieKey(const std::string& safeStorageService);

// The codes the failure names: no such item, the unlock prompt dismissed.
inline constexpr int cookieKeyMissingCode = -25300;
inline constexpr int cookieKeyDismissedCode = -128;

}  // namespace mirl
