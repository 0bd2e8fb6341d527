#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mirl {

// The user's languages as the pages hear of them (`navigator.language`, an extension's
// `i18n.getUILanguage()`, the Accept-Language header): BCP 47 tags ("de-DE") made from the
// locale's variables in the order gettext reads them: the LANGUAGE list, then LC_ALL,
// LC_MESSAGES and LANG, the first of those set. The C and POSIX locales, and a locale no tag
// can be made of, speak "en-US"; the list is never empty and holds each tag once.
std::vector<std::string> userLanguageTags(std::string_view language, std::string_view all,
                                          std::string_view messages, std::string_view lang);

// The tag of one locale name ("pt_BR.UTF-8@latin" gives "pt-BR"); empty for C, POSIX and a
// name that is no language.
std::string languageTagOfLocale(std::string_view locale);

}  // namespace mirl
