#pragma once

#include <string>
#include <string_view>

#include <libsecret/secret.h>

namespace mirl {

// The password a Chromium-family browser keeps in the secret service for its protected cookie
// values, found by the item's label (the browser's "… Safe Storage" name) among the items of
// the schemas Chromium stores it under. Unlocking the keyring may prompt; that prompt is the
// user's consent. The password is handed back only, never kept. Throws ProfileImport::Failure
// with the text the import sheet shows. Blocks: call it off the main thread.
std::string readChromiumCookieKey(const std::string& safeStorageService);

// The schemas Chromium stores the password under, newest first, and the one of a name.
inline constexpr const char* chromiumPasswordSchemas[] = {"chrome_libsecret_os_crypt_password_v2",
                                                         "chrome_libsecret_os_crypt_password"};
const SecretSchema* chromiumPasswordSchema(std::string_view name);

// The codes the failure names: no such item, the unlock prompt dismissed.
inline constexpr int cookieKeyMissingCode = -25300;
inline constexpr int cookieKeyDismissedCode = -128;

}  // namespace mirl
