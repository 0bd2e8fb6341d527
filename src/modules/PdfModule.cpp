// The PDF reader, loaded when the first PDF is read.
#include <poppler/cpp/poppler-document.h>
#include <poppler/cpp/poppler-global.h>
#include <poppler/cpp/poppler-page.h>

#include <climits>
#include <memory>
#include <vector>

#include "core/base/FeatureModule.h"
#include "core/base/PdfText.h"

namespace {

struct Document {
    // The library reads the bytes where they are for as long as the document lives.
    std::vector<char> bytes;
    std::unique_ptr<poppler::document> document;
};

void* open(const char* bytes, std::size_t size) {
    // The library reports damaged files on standard error; the callers say so plainly.
    static const bool quiet = [] {
        poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr);
        return true;
    }();
    (void)quiet;
    if (size > INT_MAX) return nullptr;
    auto opened = std::make_unique<Document>();
    opened->bytes.assign(bytes, bytes + size);
    opened->document.reset(
        poppler::document::load_from_raw_data(opened->bytes.data(), static_cast<int>(opened->bytes.size())));
    if (!opened->document || opened->document->is_locked()) return nullptr;
    return opened.release();
}

void close(void* document) { delete static_cast<Document*>(document); }

int pages(void* document) { return static_cast<Document*>(document)->document->pages(); }

std::string pageText(void* document, int index) {
    std::unique_ptr<poppler::page> page(static_cast<Document*>(document)->document->create_page(index));
    if (!page) return {};
    auto utf8 = page->text().to_utf8();
    return std::string(utf8.begin(), utf8.end());
}

const mirl::PdfTextFunctions table{open, close, pages, pageText};

}  // namespace

MIRL_FEATURE_MODULE_TABLE(table)
