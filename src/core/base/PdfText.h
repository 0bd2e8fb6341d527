#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mirl {

// What the PDF reader module ("pdf", built on poppler) exports.
struct PdfTextFunctions {
    // An opened document holding its own copy of the bytes; null when unreadable or locked.
    void* (*open)(const char* bytes, std::size_t size);
    void (*close)(void* document);
    int (*pages)(void* document);
    // The page's text in UTF-8; empty for a page that cannot be read.
    std::string (*pageText)(void* document, int index);
};

// A PDF opened for its text. The reader is loaded when the first PDF is read.
class PdfText {
public:
    // None when the bytes are no PDF the reader opens, or the document is password protected;
    // throws FeatureUnavailable when the reader cannot be loaded.
    static std::optional<PdfText> open(std::string_view bytes);

    PdfText(PdfText&& other) noexcept;
    PdfText& operator=(PdfText&&) = delete;
    ~PdfText();

    int pages() const { return functions_->pages(document_); }
    std::string pageText(int index) const { return functions_->pageText(document_, index); }

private:
    PdfText(const PdfTextFunctions& functions, void* document)
        : functions_(&functions), document_(document) {}

    const PdfTextFunctions* functions_;
    void* document_;
};

}  // namespace mirl
