/*
 * Decides at construction whether the terms still need accepting, then holds callers back until
 * the user answers. Callers queue through waitUntilAccepted() or hand showWindow() a completion,
 * and accept() or decline() releases the waiters. isAccepted is the shared state: once it is true,
 * both calls run their callback at once. A failed load leaves the documents empty, which keeps
 * accept() from storing anything.
 */
#include "core/onboarding/LegalAcceptance.h"

#include "core/base/AtomicFile.h"
#include "core/base/Resources.h"

namespace mirl {

namespace {

bool isOfficial(const std::string& identifier) {
    return identifier == regularBundleIdentifier || identifier == vardelBundleIdentifier;
}

}  // namespace

LegalAcceptance::LegalAcceptance(bool accepted) { isAccepted = accepted; }

LegalAcceptance::LegalAcceptance(Options options) : options_(std::move(options)) {
    if (!options_->lookup) options_->lookup = [](std::string_view path) { return resourceBytes(path); };
    // Programs with other identifiers count as accepted straight away, without loading the texts
    // or reading the receipt.
    if (!isOfficial(options_->bundleIdentifier)) {
        isAccepted = true;
        return;
    }
    try {
        documents = loadLegalDocuments(options_->lookup);
    } catch (const LegalDocumentError&) {
        error = std::string(loadFailureMessage);
        return;
    }
    auto record = readStoredRecord();
    // No record, or one that does not match the texts just loaded and this identifier, leaves
    // isAccepted false.
    isAccepted = record && record->matches(requiredLegalDocuments(documents.get()), options_->bundleIdentifier);
}

std::optional<LegalAgreementRecord> LegalAcceptance::readStoredRecord() {
    std::string bytes;
    try {
        bytes = readFile(options_->receipt);
    } catch (const FileError&) {
        // None yet; or one that can't be read now, which the new acceptance replaces like any other.
        return std::nullopt;
    }
    try {
        return LegalAgreementRecord::decode(bytes);
    } catch (const std::exception&) {
        // A damaged record is no acceptance, but the user hears why the terms are asked again, and
        // the record stays for anyone who wants to look at it.
        try {
            auto kept = setAside(options_->receipt, "acceptance-unreadable-", ".json");
            error = std::string(damagedRecordMessage) + "“" + kept.filename().string() + "”.";
        } catch (const FileError&) {
            error = std::string("mirl couldn’t read your earlier agreement, so it asks again.");
        }
        return std::nullopt;
    }
}

LegalAcceptance::~LegalAcceptance() = default;

const std::filesystem::path& LegalAcceptance::receipt() const {
    // A gate built from a bool has no options, so a static empty path gives the returned reference
    // something lasting to refer to.
    static const std::filesystem::path none;
    return options_ ? options_->receipt : none;
}

void LegalAcceptance::waitUntilAccepted(std::function<void(bool)> resume) {
    if (isAccepted.get()) {
        resume(true);
        return;
    }
    waiters_.push_back(std::move(resume));
}

void LegalAcceptance::showWindow(std::function<void()> completion) {
    if (isAccepted.get()) {
        if (completion) completion();
        return;
    }
    if (window_) {
        window_->present();
        return;
    }
    completion_ = std::move(completion);
    if (options_ && options_->makeWindow) window_ = options_->makeWindow(*this);
    if (window_) window_->present();
}

void LegalAcceptance::accept() {
    if (options_) {
        if (documents->empty()) return;
        auto record =
            LegalAgreementRecord::make(requiredLegalDocuments(documents.get()), options_->appVersion,
                                       options_->appBuild, options_->bundleIdentifier, options_->now());
        // The record is written before anything is released. If writing fails, the error is set,
        // the window stays open and the waiters stay queued, so the user can try again.
        try {
            record.write(options_->receipt);
        } catch (const std::exception&) {
            error = std::string(saveFailureMessage);
            return;
        }
    }
    // Set before the callbacks run, so one that calls waitUntilAccepted() or showWindow() again is
    // answered at once. The window, completion and waiters are moved out of the members first, so
    // each is used once even if a callback comes back into the gate.
    isAccepted = true;
    if (auto closing = std::move(window_)) closing->close();
    auto completion = std::exchange(completion_, nullptr);
    auto waiting = std::exchange(waiters_, {});
    for (auto& resume : waiting) resume(true);
    if (completion) completion();
}

void LegalAcceptance::decline() {
    // Taking the list out first gives each waiter a single answer; one added during the loop goes
    // into the fresh list.
    auto waiting = std::exchange(waiters_, {});
    for (auto& resume : waiting) resume(false);
    if (options_ && options_->terminate) options_->terminate();
}

bool LegalAcceptance::windowShouldClose() {
    if (isAccepted.get()) return true;
    decline();
    return false;
}

std::function<void(std::function<void()>)> termsGate(LegalAcceptance& gate) {
    // The returned function holds a reference, so the gate must outlive it.
    return [&gate](std::function<void()> onAccepted) { gate.showWindow(std::move(onAccepted)); };
}

}  // namespace mirl
