#pragma once

#include <optional>
#include <string>

namespace mirl {

// The page side of saved passwords, composed from the program's resources: the library that
// finds login forms, followed by what the page runs. Both run in the password scripts' world.

// The script every page of a profile that saves or suggests passwords runs in its top document:
// it reports submitted logins and focused login fields. None when a resource is missing.
std::optional<std::string> credentialsUserScript();
// The body of the asynchronous function that fills a login, with the arguments "origin",
// "username", "password", "allowPasswordOnly" and "targetID"; it answers whether it filled.
std::optional<std::string> credentialsFillScript();

// The page's hooks for the suggestion card, called with named arguments in the same world:
// "activate" or "deactivate" tracking of a field, whether its card shows, and whether a row of
// it is chosen.
inline constexpr const char* suggestionActionHook = "globalThis.__mirlPasswordSuggestions?.[action](targetID)";
inline constexpr const char* suggestionVisibilityHook =
    "globalThis.__mirlPasswordSuggestions?.visibility(targetID, visible)";
inline constexpr const char* suggestionSelectionHook =
    "globalThis.__mirlPasswordSuggestions?.selection(targetID, selected)";

// Whether a profile's pages get the script: never a private profile's, and only while logins are
// offered for saving or suggested.
bool pagesGetCredentialsScript(bool privateProfile, bool savePasswords, bool autofillPasswords);

}  // namespace mirl
