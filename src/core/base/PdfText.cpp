/*
 * Wraps a document handle of the separately loaded reader module, from opening to closing it
 * exactly once.
 */
#include "core/base/PdfText.h"

#include "core/base/FeatureModule.h"

namespace mirl {

std::optional<PdfText> PdfText::open(std::string_view bytes) {
    const auto& functions = featureModule<PdfTextFunctions>("pdf", "the PDF reader");
    void* document = functions.open(bytes.data(), bytes.size());
    if (!document) return std::nullopt;
    return PdfText(functions, document);
}

PdfText::PdfText(PdfText&& other) noexcept : functions_(other.functions_), document_(other.document_) {
    // The emptied source skips close in its destructor, so one handle isn't closed twice.
    other.document_ = nullptr;
}

PdfText::~PdfText() {
    if (document_) functions_->close(document_);
}

}  // namespace mirl
