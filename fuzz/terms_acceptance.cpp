// "Legal/acceptance.json" and the terms texts: read, and a record that reads is written back
// and read again unchanged.
#include "FuzzSupport.h"
#include "core/onboarding/LegalDocument.h"

using namespace mirl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto bytes = fuzz::text(data, size);
    auto file = fuzz::scratchFile("acceptance.json", bytes);
    if (auto record = LegalAgreementRecord::read(file)) {
        record->write(file);
        auto again = LegalAgreementRecord::read(file);
        fuzz::require(again && again->documents == record->documents && again->acceptedAt == record->acceptedAt &&
                      again->bundleIdentifier == record->bundleIdentifier);
        record->matches(std::vector<LegalDocument>{{"terms", "t", "1", std::string(bytes)}}, "app.quorvel.mirl");
    }
    // The same bytes as a terms text.
    try {
        auto document = loadLegalDocument([&](std::string_view) { return std::string(bytes); }, "EULA", "terms", "t");
        fuzz::require(!document.version.empty() && document.body == bytes);
    } catch (const LegalDocumentError&) {
    }
    return 0;
}
