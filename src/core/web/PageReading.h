#pragma once

#include <string>

#include "core/web/PageScripts.h"

namespace mirl {

// The script that reads a page laid out offline: the shared reading function in main-content
// mode with a limit of 50,000 characters, then the page's title, description and date before
// its text. Made once.
const std::string& pageReadingScript();

// The text of the reading script's answer: a string is the text, any other value the empty
// text; the script's error is thrown as a std::runtime_error with its text.
std::string pageTextOf(const ScriptResult& result);

}  // namespace mirl
