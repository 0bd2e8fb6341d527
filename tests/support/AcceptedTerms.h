#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/base/Resources.h"
#include "core/onboarding/LegalDocument.h"
#include "core/ui/AboutVersion.h"

namespace mirl::test {

// Accepts the terms that ship with the program for a user whose data folder is `dataHome`,
// through the acceptance record's own code, so tests of the program start past the terms
// window.
inline void acceptShippedTerms(const std::filesystem::path& dataHome) {
    auto documents = loadLegalDocuments([](std::string_view path) { return resourceBytes(path); });
    LegalAgreementRecord::make(requiredLegalDocuments(documents), appShortVersion(), appBuildNumber(),
                               std::string(regularBundleIdentifier), std::chrono::system_clock::now())
        .write(legalReceiptPath(dataHome, regularBundleIdentifier));
}

}  // namespace mirl::test
