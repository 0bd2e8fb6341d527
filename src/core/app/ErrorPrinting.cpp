/*
 * Sends the application's errors and file problems to a stream and creates the folders needed at
 * start. Errors are printed once at connection and again on change, while file problems are
 * printed on each signal.
 */
#include "core/app/ErrorPrinting.h"

#include <memory>

#include "core/app/BrowserApplication.h"
#include "core/base/AtomicFile.h"

namespace mirl {

void printError(std::ostream& out, const std::string& text) { out << "mirl: " << text << std::endl; }

ErrorPrinting printErrors(BrowserApplication& application, std::ostream& out) {
    // Shared because connecting copies the lambda: the direct call and the slot must compare with
    // the same last text.
    auto printed = std::make_shared<std::optional<std::string>>();
    auto print = [&application, &out, printed] {
        const auto& error = application.error.get();
        if (!error || error == *printed) return;
        *printed = error;
        printError(out, *error);
    };
    print();
    return {application.error.changed().connect(print),
            application.fileProblem.connect([&out](const std::string& text) { printError(out, text); })};
}

std::optional<std::string> prepareFolders(const AppPaths& paths) {
    try {
        paths.dataDirectory();
        paths.configDirectory();
        paths.programCacheDirectory();
        return std::nullopt;
    } catch (const FileError& e) {
        return std::string("mirl can’t start: ") + e.what();
    }
}

}  // namespace mirl
