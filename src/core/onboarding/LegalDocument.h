#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Edition.h"

namespace mirl {

// A terms text shipped with the program.
struct LegalDocument {
    std::string id;       // "terms", "license" or "privacy"
    std::string title;    // fixed, not read from the file
    std::string version;  // the token after the first "version "
    std::string body;     // the whole file, unchanged

    bool operator==(const LegalDocument&) const = default;
};

// A terms text that is missing or unusable.
class LegalDocumentError : public std::runtime_error {
public:
    enum class Kind { noSuchFile, corruptFile, notText };
    LegalDocumentError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Finds a resource by its path ("Legal/EULA.txt"); none when there is no such resource.
using ResourceLookup = std::function<std::optional<std::string>(std::string_view path)>;

// Loads one text: "Legal/<resource>.txt", else "<resource>.txt". Throws LegalDocumentError.
LegalDocument loadLegalDocument(const ResourceLookup& lookup, const std::string& resource, const std::string& id,
                                const std::string& title);
// The three texts in their fixed order, or the first failure; never a partial list.
std::vector<LegalDocument> loadLegalDocuments(const ResourceLookup& lookup);
// The texts that the user accepts: all but the privacy policy, in order.
std::vector<LegalDocument> requiredLegalDocuments(const std::vector<LegalDocument>& documents);

// The first whitespace-separated token after the first "version "; none without one.
std::optional<std::string> legalVersionToken(std::string_view text);

// What the user agreed to, kept in "Legal/acceptance.json".
struct LegalAgreementRecord {
    struct AcceptedDocument {
        std::string id;
        std::string version;
        std::string sha256;  // lower-case hex digest of the accepted text
        std::string text;
        bool operator==(const AcceptedDocument&) const = default;
    };

    int schema = 1;
    std::chrono::system_clock::time_point acceptedAt;
    std::string appVersion;
    std::string appBuild;
    std::string bundleIdentifier;
    std::vector<AcceptedDocument> documents;

    static LegalAgreementRecord make(const std::vector<LegalDocument>& required, std::string appVersion,
                                     std::string appBuild, std::string bundleIdentifier,
                                     std::chrono::system_clock::time_point acceptedAt);
    // Creates missing folders with 0700, writes atomically with 0600. Throws FileError.
    void write(const std::filesystem::path& file) const;
    // None when the file is missing, unreadable or not a record.
    static std::optional<LegalAgreementRecord> read(const std::filesystem::path& file);
    // Whether this record still covers the shipped required texts for this program.
    bool matches(const std::vector<LegalDocument>& required, const std::string& bundleIdentifier) const;

    std::string encode() const;
    // Throws JsonError, naming the member, for anything that is not a whole record or that nests
    // beyond jsonDepthLimit.
    static LegalAgreementRecord decode(std::string_view bytes);
};

// The official program identifiers (core/base/Edition.h) are the ones with the terms gate; any
// other runs without it.

// "Legal/acceptance.json" in the program's folder under the user's data folder ("mirl/Vardel"
// for the Vardel edition).
std::filesystem::path legalReceiptPath(const std::filesystem::path& dataHome, std::string_view bundleIdentifier);

// "2026-12-16T11:00:00Z"; reading accepts whole seconds with "Z" or a "+hh:mm" offset only.
std::string formatInternetDate(std::chrono::system_clock::time_point time);
std::optional<std::chrono::system_clock::time_point> parseInternetDate(std::string_view text);

}  // namespace mirl
