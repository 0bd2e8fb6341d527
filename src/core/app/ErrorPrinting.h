#pragma once

#include <sigc++/connection.h>

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>

namespace mirl {

class AppPaths;
class BrowserApplication;

// Until the windows show notices, what the user must know about their files goes to standard
// error, one line each, beginning "mirl: ".
void printError(std::ostream& out, const std::string& text);

// The printing of one application's errors, stopped by disconnect().
struct ErrorPrinting {
    sigc::connection errors;
    sigc::connection fileProblems;
    void disconnect() {
        errors.disconnect();
        fileProblems.disconnect();
    }
};

// Prints the application's error now, if it has one, and each new one after (the same text
// twice in a row is printed once), and every problem it notices with its side files.
// Disconnect before the application goes.
ErrorPrinting printErrors(BrowserApplication& application, std::ostream& out);

// Makes the program's data, settings and cache folders, readable by their owner only. None
// when they are ready; otherwise what stops the program from starting, said plainly.
std::optional<std::string> prepareFolders(const AppPaths& paths);

}  // namespace mirl
