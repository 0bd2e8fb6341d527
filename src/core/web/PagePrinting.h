#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace mirl {

// A page as a document: its own bytes, printed as PDF, or saved with its resources.
class PagePrinting {
public:
    virtual ~PagePrinting() = default;

    // The main document's bytes as the engine keeps them (a PDF tab's own file), none when it keeps
    // none or they pass `limit`.
    virtual void mainDocumentData(std::size_t limit, std::function<void(std::optional<std::string>)> done) {
        (void)limit;
        done(std::nullopt);
    }
    // The page as the engine prints it, as PDF bytes, for a document whose own bytes it doesn't
    // keep; none and the engine's error text when it can't, or when the PDF passes `limit`.
    virtual void printedDocumentData(std::size_t limit,
                                     std::function<void(std::optional<std::string>, std::string)> done) {
        (void)limit;
        done(std::nullopt, "this page can’t be printed here.");
    }
    // Writes the page with its resources into one file at `path`; `done` gets the error text, or
    // none once the file is written.
    virtual void saveArchive(const std::string& /*path*/,
                             std::function<void(std::optional<std::string> error)> done) {
        done(std::string("This page can’t be saved as an archive."));
    }
};

}  // namespace mirl
