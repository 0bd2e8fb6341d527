#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>

namespace mirl {

// Where the browser's web-process extension is loaded from: the build folder's copy when the
// running program lies in the build tree it was built in, otherwise only the library folder beside
// the installed executable (bin/../lib/mirl/web-process-extensions). Nothing at run time (no
// variable, no setting) can point it elsewhere.
std::filesystem::path webProcessExtensionsDirectory();

// Where the content rule lists the program comes with, compiled at build time, are read from:
// the build folder's when the running program lies in its build tree, otherwise the data folder
// beside the installed executable (bin/../share/mirl/content-rules), like the extensions' folder.
std::filesystem::path shippedContentRulesDirectory();

// Readies the default web context before its first web process: the browser's extension, with
// the sandbox left on (a folder outside /usr, the build tree's or an installed copy's, is added to
// it read-only; one under /usr is visible already). Idempotent; every page calls it before it
// makes its view.
void prepareDefaultWebContext();

// What each new web process is told, before its pages ask, of sites' notification permissions:
// origin key to allowed. Sites left out are asked about; none leaves every site to ask. A web
// process started earlier has them from the browser's extension when `updateNotificationPermissions`
// runs; the browser still checks each notification.
void setNotificationPermissionSource(std::function<std::map<std::string, bool>()> source);
// Hands the source's answers to the engine and to the running web processes, after they changed.
void updateNotificationPermissions();

// Spell checking of editable text in every page, in the languages of the user's locale.
bool spellCheckingEnabled();
void setSpellCheckingEnabled(bool enabled);

}  // namespace mirl
