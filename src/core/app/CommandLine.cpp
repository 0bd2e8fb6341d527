/*
 * Turns one command-line argument into either an address to open or a printable reason why it
 * cannot be opened, and holds the window options and the help text. The checks run in a fixed
 * order: empty text, then local files, then the address rules, so a file never reaches the search
 * step. Options are matched by a separate function, and the address path does not know them: an
 * option handed to it would be treated as ordinary input.
 */
#include "core/app/CommandLine.h"

#include "core/addresses/AddressRules.h"
#include "core/base/Text.h"
#include "core/model/BrowserPreferences.h"

namespace mirl {

CommandLineRequest commandLineRequest(std::string_view argument, bool namesLocalFile,
                                      const BrowserPreferences& preferences, const TopLevelDomains& domains) {
    std::string text(trimmedWhitespaceAndNewlines(argument));
    // Quotes the argument as it was given, not the trimmed text, so that the user recognises what
    // was typed.
    auto refuse = [&](const std::string& why) {
        return CommandLineRequest{std::nullopt, "mirl: “" + std::string(argument) + "” " + why};
    };
    if (text.empty()) return refuse("is empty; give a web address or words to search for.");
    // A file must never turn into a search that sends its path to a search engine.
    if (namesLocalFile || startsWithIgnoringAsciiCase(text, "file:"))
        return refuse("is a file on this computer; mirl opens only web addresses.");
    auto url = resolveAddressInput(text, preferences.effectiveSearchEngine(), preferences.customSearchTemplate,
                                   domains);
    if (!url) return refuse("couldn’t be turned into a web address or a search.");
    return {url, std::nullopt};
}

std::string commandLineUsage() {
    return "Usage: mirl [ADDRESS…]\n"
           "\n"
           "Opens each web address in a new tab of mirl’s window; other words are searched for.\n"
           "When mirl is running already, its window takes the addresses.\n"
           "\n"
           "  --new-window           open a new window\n"
           "  --new-private-window   open a new private window\n"
           "  --help                 show this text\n";
}

// The match is exact, so "--New-Window" gives none.
std::optional<MenuCommand> launcherCommand(std::string_view argument) {
    if (argument == "--new-window") return MenuCommand::newWindow;
    if (argument == "--new-private-window") return MenuCommand::newPrivateWindow;
    return std::nullopt;
}

}  // namespace mirl
