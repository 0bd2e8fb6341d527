#include <gtest/gtest.h>

#include "core/web/LanguageTags.h"

namespace mirl {
namespace {

TEST(LanguageTags, MakesATagOfEachLocaleName) {
    struct Case {
        const char* locale;
        const char* tag;
    };
    const Case cases[] = {
        {"de_DE.UTF-8", "de-DE"},
        {"pt_BR.UTF-8@latin", "pt-BR"},
        {"en_GB", "en-GB"},
        {"fr", "fr"},
        {"sr@latin", "sr"},
        {"es_419.UTF-8", "es-419"},
        {"EN_us", "en-US"},
        {"ast_ES", "ast-ES"},
        {"de_DEU", "de"},
        {"C", ""},
        {"C.UTF-8", ""},
        {"POSIX", ""},
        {"", ""},
        {"x", ""},
        {"12_34", ""},
        {"de-DE", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(languageTagOfLocale(c.locale), c.tag) << c.locale;
}

TEST(LanguageTags, ReadsTheUsersLanguagesAsGettextDoes) {
    struct Case {
        const char* language;
        const char* all;
        const char* messages;
        const char* lang;
        std::vector<std::string> tags;
    };
    const Case cases[] = {
        // C and POSIX speak American English, whatever LANGUAGE lists.
        {"", "", "", "C.UTF-8", {"en-US"}},
        {"", "", "", "POSIX", {"en-US"}},
        {"", "", "", "", {"en-US"}},
        {"de:fr", "", "", "C.UTF-8", {"en-US"}},
        {"", "", "", "de_DE.UTF-8", {"de-DE"}},
        // LANGUAGE comes first, then the locale of the messages.
        {"fr_CA:fr:en", "", "", "de_DE.UTF-8", {"fr-CA", "fr", "en", "de-DE"}},
        {"de_DE:de", "", "", "de_DE.UTF-8", {"de-DE", "de"}},
        {"", "", "it_IT.UTF-8", "de_DE.UTF-8", {"it-IT"}},
        {"", "nl_NL", "it_IT.UTF-8", "de_DE.UTF-8", {"nl-NL"}},
        {"", "C", "it_IT.UTF-8", "de_DE.UTF-8", {"en-US"}},
        {"::C:", "", "", "sv_SE.UTF-8", {"sv-SE"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(userLanguageTags(c.language, c.all, c.messages, c.lang), c.tags)
            << c.language << " " << c.all << " " << c.messages << " " << c.lang;
}

}  // namespace
}  // namespace mirl
