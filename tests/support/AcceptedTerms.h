#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"
#include "core/model/BrowserSnapshot.h"
#include "core/onboarding/LegalDocument.h"
#include "core/session/SessionLoad.h"
#include "core/ui/AboutVersion.h"

namespace mirl::test {

// Accepts the terms that ship with the program for a user whose data folder is `dataHome`,
// through the acceptance record's own code, so tests of the program start past the terms
// window.
inline void acceptShippedTerms(const std::filesystem::path& dataHome,
                               std::string_view bundleIdentifier = regularBundleIdentifier) {
    auto documents = loadLegalDocuments([](std::string_view path) { return resourceBytes(path); });
    LegalAgreementRecord::make(requiredLegalDocuments(documents), appShortVersion(), appBuildNumber(),
                               std::string(bundleIdentifier), std::chrono::system_clock::now())
        .write(legalReceiptPath(dataHome, bundleIdentifier));
}

// A data folder past the first run: the terms accepted and a session of the default profiles
// whose onboarding is complete, for tests of the program that are not about the first run.
inline void pastFirstRun(const std::filesystem::path& dataHome) {
    acceptShippedTerms(dataHome);
    const auto folder = dataHome / "mirl";
    makeDirectory(folder);
    BrowserSnapshot session;
    session.profiles = makeDefaultProfiles();
    session.preferences.onboardingCompleted = true;
    writeFileAtomically(folder / "session.json", encodeSnapshot(session));
}

}  // namespace mirl::test
