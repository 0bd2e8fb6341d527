#include "core/passwords/CredentialScripts.h"

#include "core/base/Resources.h"

namespace mirl {

std::optional<std::string> credentialsUserScript() {
    auto library = resourceBytes("scripts/credentials/library.js");
    auto capture = resourceBytes("scripts/credentials/capture.js");
    if (!library || !capture) return std::nullopt;
    // One function scope: the library's names stay out of the world's global scope, where a
    // second script would clash with them.
    return "(() => {\n" + *library + "\n" + *capture + "\n})();\n";
}

std::optional<std::string> credentialsFillScript() {
    auto library = resourceBytes("scripts/credentials/library.js");
    if (!library) return std::nullopt;
    return *library +
           "\nreturn mirlForms.fill(origin, username, password, typeof allowPasswordOnly === 'boolean' ? "
           "allowPasswordOnly : false, typeof targetID === 'string' ? targetID : '');\n";
}

bool pagesGetCredentialsScript(bool privateProfile, bool savePasswords, bool autofillPasswords) {
    return !privateProfile && (savePasswords || autofillPasswords);
}

}  // namespace mirl
