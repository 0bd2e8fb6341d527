#pragma once

#include <optional>
#include <string>

#include "core/web/WebPage.h"

namespace mirl {

// The script that reads a page laid out offline: the shared reading function in main-content
// mode with a limit of 50,000 characters, then the page's title, description and date before
// its text. Made once.
const std::string& pageReadingScript();

// The text of the reading script's answer: a string is the text, any other value the empty
// text; the script's error is thrown as a std::runtime_error with its text.
std::string pageTextOf(const ScriptResult& result);

// What the page-reading script answers for a chat: the page's text, whether it was cut at the
// limit, and what part of the page it covers. A value of another shape reads as no text; the
// script's error is thrown as a std::runtime_error with its text.
struct PageReadingAnswer {
    std::string text;
    bool truncated = false;
    std::optional<std::string> coverage;
};
PageReadingAnswer pageReadingOf(const ScriptResult& result);

}  // namespace mirl
