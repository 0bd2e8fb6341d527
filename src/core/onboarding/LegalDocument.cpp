/*
 * Loads the terms texts through a lookup, takes a version token from each and keeps a JSON record
 * of the accepted ones. loadLegalDocuments yields the texts, requiredLegalDocuments narrows them,
 * and that narrowed list goes both into make, when the user accepts, and into matches, when a
 * stored record is judged. write and read wrap encode and decode with file access. Loading throws
 * on bad texts, while read turns a failure into an empty result. The date functions serve the
 * record's acceptedAt member.
 */
#include "core/onboarding/LegalDocument.h"

#include <array>
#include <cstdio>
#include <ctime>
#include <nlohmann/json.hpp>
#include <set>

#include "core/base/AtomicFile.h"
#include "core/base/HexDigest.h"
#include "core/base/Json.h"

namespace mirl {

namespace {

// The resource is a bare name; loadLegalDocument adds the folder and the ".txt" ending.
struct DocumentRow {
    const char* id;
    const char* resource;
    const char* title;
};

// The row order is the order of loadLegalDocuments. The ids end up in stored records and matches
// compares them, so renaming one makes earlier acceptances stop matching; requiredLegalDocuments
// also tests for "privacy" by its text.
constexpr std::array<DocumentRow, 3> documentRows{{
    {"terms", "EULA", "end user license agreement"},
    {"license", "LICENSE", "proprietary license"},
    {"privacy", "PRIVACY", "privacy policy"},
}};

// Decodes one UTF-8 character at `i`; -1 for a malformed sequence.
long decodeCharacter(std::string_view text, std::size_t& i) {
    auto byte = [&](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    unsigned char lead = byte(i);
    // The top bits of the lead byte tell how many bytes follow: 0xC3 >> 5 is 0x6, so one more. A
    // stray continuation byte such as 0x80 fits no case and gives -1.
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    // The sign test has to come first, since adding -1 to the unsigned index would wrap. The
    // second test refuses a character cut off by the end of the text.
    if (extra < 0 || i + extra >= text.size()) return -1;
    // The mask drops the length bits: 0x1F, 0x0F or 0x07 for one, two or three further bytes. For
    // E2 82 AC the value starts as 0x2, becomes 0x82 and ends as 0x20AC.
    long value = extra == 0 ? lead : lead & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
        unsigned char next = byte(i + k);
        if ((next & 0xC0) != 0x80) return -1;
        value = (value << 6) | (next & 0x3F);
    }
    // Each length has a least value, which refuses overlong forms: C0 80 decodes to 0, below 0x80.
    // Surrogates and values past 0x10FFFF are refused too.
    static constexpr long smallest[] = {0, 0x80, 0x800, 0x10000};
    if (value < smallest[extra] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    // The index moves only on success, so a caller has to stop at -1 or it would read the same
    // byte forever.
    i += extra + 1;
    return value;
}

bool isWellFormedLegalText(std::string_view text) {
    // There is no increment because decodeCharacter moves the index. An empty text passes, which
    // is why loadLegalDocument tests for emptiness separately.
    for (std::size_t i = 0; i < text.size();)
        if (decodeCharacter(text, i) < 0) return false;
    return true;
}

// Characters with the Unicode White_Space property.
bool isWhitespace(long c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Builds the error without throwing it; the caller writes the throw.
LegalDocumentError corrupt(const std::string& resource, const char* why) {
    return LegalDocumentError(LegalDocumentError::Kind::corruptFile,
                              "the terms text " + resource + " " + why);
}

}  // namespace

std::optional<std::string> legalVersionToken(std::string_view text) {
    auto marker = text.find("version ");
    if (marker == std::string_view::npos) return std::nullopt;
    // 8 is the length of "version ". The search is case-sensitive, so "Version 2" is passed over.
    std::string_view rest = text.substr(marker + 8);
    std::size_t i = 0, start = std::string_view::npos;
    while (i < rest.size()) {
        // Remembers where the character begins, because decoding moves the index past it. With "
        // 1.2\nText" the token starts at 1 and the newline sits at 4, so three bytes, "1.2", are
        // returned.
        std::size_t at = i;
        long c = decodeCharacter(rest, i);
        if (c < 0) return std::nullopt;
        if (isWhitespace(c)) {
            if (start != std::string_view::npos) return std::string(rest.substr(start, at - start));
        } else if (start == std::string_view::npos) {
            start = at;
        }
    }
    // Nothing but white space followed the marker. Otherwise the token runs to the end of the
    // text.
    if (start == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(start));
}

LegalDocument loadLegalDocument(const ResourceLookup& lookup, const std::string& resource,
                                const std::string& id, const std::string& title) {
    auto bytes = lookup("Legal/" + resource + ".txt");
    // The fallback is tried only when the first lookup finds nothing. An empty file under "Legal/"
    // counts as found and fails below instead of falling back.
    if (!bytes) bytes = lookup(resource + ".txt");
    if (!bytes)
        throw LegalDocumentError(LegalDocumentError::Kind::noSuchFile,
                                 "the terms text " + resource + " is missing");
    // Checked before the version is sought, so that a missing token can only mean that the text
    // has no version.
    if (!isWellFormedLegalText(*bytes))
        throw LegalDocumentError(LegalDocumentError::Kind::notText,
                                 "the terms text " + resource + " is not UTF-8");
    if (bytes->empty()) throw corrupt(resource, "is empty");
    auto version = legalVersionToken(*bytes);
    if (!version) throw corrupt(resource, "has no version");
    // The version is a string of its own, not a view into the bytes, so moving the bytes leaves it
    // intact.
    return LegalDocument{id, title, std::move(*version), std::move(*bytes)};
}

std::vector<LegalDocument> loadLegalDocuments(const ResourceLookup& lookup) {
    std::vector<LegalDocument> documents;
    for (const auto& row : documentRows)
        documents.push_back(loadLegalDocument(lookup, row.resource, row.id, row.title));
    return documents;
}

// Filters by exclusion: a new row in the table becomes a required text unless its id is "privacy".
std::vector<LegalDocument> requiredLegalDocuments(const std::vector<LegalDocument>& documents) {
    std::vector<LegalDocument> required;
    for (const auto& document : documents)
        if (document.id != "privacy") required.push_back(document);
    return required;
}

// ---- dates ----

std::string formatInternetDate(std::chrono::system_clock::time_point time) {
    // Rounding down keeps times before 1970 in the right second: half a second before the epoch
    // gives 23:59:59, not 00:00:00.
    std::time_t seconds =
        std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(time));
    std::tm parts{};
    // Splits the time in UTC, which makes the literal Z in the format true.
    gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<std::chrono::system_clock::time_point> parseInternetDate(std::string_view text) {
    // yyyy-MM-ddTHH:mm:ss followed by Z or ±hh:mm, nothing else.
    auto digits = [&](std::size_t at, std::size_t count, int& out) {
        // The bounds test comes before any character is read. Signs and spaces are refused, so a
        // parsed number is never negative.
        if (at + count > text.size()) return false;
        out = 0;
        for (std::size_t i = at; i < at + count; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            out = out * 10 + (text[i] - '0');
        }
        return true;
    };
    int year, month, day, hour, minute, second;
    // 20 is the shortest form, 19 characters of date and time plus "Z". Testing the length first
    // keeps the fixed indexes inside the text.
    if (text.size() < 20 || !digits(0, 4, year) || text[4] != '-' || !digits(5, 2, month) || text[7] != '-' ||
        !digits(8, 2, day) || text[10] != 'T' || !digits(11, 2, hour) || text[13] != ':' ||
        !digits(14, 2, minute) || text[16] != ':' || !digits(17, 2, second))
        return std::nullopt;
    int offsetMinutes = 0;
    std::string_view zone = text.substr(19);
    if (zone == "Z") {
    } else if (zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':') {
        int hours, minutes;
        // The positions count from the start of the whole text, not of the zone: the sign is at
        // 19, the hours at 20 and the minutes at 23.
        if (!digits(20, 2, hours) || !digits(23, 2, minutes) || hours > 23 || minutes > 59)
            return std::nullopt;
        // The offset is subtracted later to reach UTC: "+02:00" gives 120, so 11:00 becomes 09:00.
        offsetMinutes = (zone[0] == '+' ? 1 : -1) * (hours * 60 + minutes);
    } else {
        return std::nullopt;
    }
    // Second 60 is allowed for leap seconds and rolls over, so 23:59:60 becomes midnight of the
    // next day.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(month),
                                     std::chrono::day(day)};
    // Catches days that the month lacks, such as 30 February, or 29 February outside a leap year.
    if (!date.ok()) return std::nullopt;
    // Whole seconds hold any four-digit year; the clock's finer ticks reach only about 1678 to
    // 2262, and a date past that would wrap around into another one.
    std::chrono::sys_seconds time = std::chrono::sys_days(date) + std::chrono::hours(hour) +
                                    std::chrono::minutes(minute) + std::chrono::seconds(second) -
                                    std::chrono::minutes(offsetMinutes);
    using Clock = std::chrono::system_clock;
    // The clock's limits are rounded inwards to whole seconds, so a time that passes also fits
    // once cast to the finer ticks.
    if (time < std::chrono::ceil<std::chrono::seconds>(Clock::time_point::min()) ||
        time > std::chrono::floor<std::chrono::seconds>(Clock::time_point::max()))
        return std::nullopt;
    return std::chrono::time_point_cast<Clock::duration>(time);
}

// ---- the record ----

LegalAgreementRecord LegalAgreementRecord::make(const std::vector<LegalDocument>& required,
                                                std::string appVersion, std::string appBuild,
                                                std::string bundleIdentifier,
                                                std::chrono::system_clock::time_point acceptedAt) {
    LegalAgreementRecord record;
    // Fractions of a second are lost in encode, so a record read back can hold a slightly earlier
    // time. matches doesn't look at it.
    record.acceptedAt = acceptedAt;
    record.appVersion = std::move(appVersion);
    record.appBuild = std::move(appBuild);
    record.bundleIdentifier = std::move(bundleIdentifier);
    // Keeps the full text beside its digest, and matches demands that both agree.
    for (const auto& document : required)
        record.documents.push_back({document.id, document.version, hexDigest(document.body), document.body});
    return record;
}

std::string LegalAgreementRecord::encode() const {
    // nlohmann's plain object keeps its keys sorted, which is the file's order.
    nlohmann::json documentsJson = nlohmann::json::array();
    for (const auto& document : documents)
        documentsJson.push_back({{"id", document.id},
                                 {"version", document.version},
                                 {"sha256", document.sha256},
                                 {"text", document.text}});
    nlohmann::json object{
        {"schema", schema},     {"acceptedAt", formatInternetDate(acceptedAt)}, {"appVersion", appVersion},
        {"appBuild", appBuild}, {"bundleIdentifier", bundleIdentifier},         {"documents", documentsJson}};
    // dump throws on strings that aren't UTF-8; texts from loadLegalDocument have already passed
    // that check.
    return object.dump(2);
}

LegalAgreementRecord LegalAgreementRecord::decode(std::string_view bytes) {
    // The shared reader, so a record nested beyond the program's depth limit is refused like
    // any other damaged file instead of being walked level by level.
    JsonDocument document(bytes);
    JsonIn object = document.root();
    object.requireObject();
    LegalAgreementRecord record;
    // Any integer is accepted here; matches is what insists on 1.
    record.schema = object.get<int>("schema");
    // The member is kept as a reader so that a bad date can be reported against it. The
    // dereference below relies on failCorrupt not returning.
    auto acceptedAt = object.member("acceptedAt");
    auto date = parseInternetDate(decodeJson<std::string>(acceptedAt));
    if (!date) acceptedAt.failCorrupt("isn’t an internet date");
    record.acceptedAt = *date;
    record.appVersion = object.get<std::string>("appVersion");
    record.appBuild = object.get<std::string>("appBuild");
    record.bundleIdentifier = object.get<std::string>("bundleIdentifier");
    object.member("documents").forEachElement([&](const JsonIn& entry) {
        entry.requireObject();
        record.documents.push_back({entry.get<std::string>("id"), entry.get<std::string>("version"),
                                    entry.get<std::string>("sha256"), entry.get<std::string>("text")});
    });
    return record;
}

void LegalAgreementRecord::write(const std::filesystem::path& file) const {
    // On the main thread only at start (the first), which waits for the terms to be accepted.
    // Only the folders made here get 0700; one that exists keeps its mode.
    std::vector<std::filesystem::path> missing;
    std::error_code ignored;
    // Climbs from the file's folder to the nearest existing one, collecting the missing folders
    // deepest first. A bare file name has an empty parent and collects none.
    for (auto folder = file.parent_path(); !folder.empty() && !std::filesystem::exists(folder, ignored);
         folder = folder.parent_path()) {
        missing.push_back(folder);
        // A root is its own parent, so without this the climb would never end.
        if (folder == folder.parent_path()) break;
    }
    // Goes backwards so that a parent is made before its child.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) makeDirectory(*it, 0700);
    writeFileAtomically(file, encode(), 0600);
}

std::optional<LegalAgreementRecord> LegalAgreementRecord::read(const std::filesystem::path& file) {
    try {
        // A missing file and a damaged one look the same to the caller.
        return decode(readFile(file));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool LegalAgreementRecord::matches(const std::vector<LegalDocument>& required,
                                   const std::string& identifier) const {
    // An empty list of required texts never matches, so it can't pass as acceptance.
    if (schema != 1 || bundleIdentifier != identifier || required.empty()) return false;
    std::set<std::string> requiredIDs, storedIDs;
    for (const auto& document : required) requiredIDs.insert(document.id);
    for (const auto& stored : documents) storedIDs.insert(stored.id);
    // A set smaller than its list means repeated ids. Stored "terms" twice against "terms" and
    // "license" has equal counts, but storedIDs holds one id for two entries and fails.
    if (requiredIDs.size() != required.size() || documents.size() != required.size() ||
        storedIDs.size() != documents.size())
        return false;
    // With equal counts and no repeats, finding each required text proves that the two lists pair
    // up, in whatever order. The program's version and build aren't compared, so an update with
    // unchanged texts keeps the acceptance.
    for (const auto& document : required) {
        std::string digest = hexDigest(document.body);
        bool found = false;
        for (const auto& stored : documents)
            if (stored.id == document.id && stored.version == document.version && stored.sha256 == digest &&
                stored.text == document.body)
                found = true;
        if (!found) return false;
    }
    return true;
}

std::filesystem::path legalReceiptPath(const std::filesystem::path& dataHome,
                                       std::string_view bundleIdentifier) {
    auto folder = dataHome / "mirl";
    if (isVardelIdentifier(bundleIdentifier)) folder /= "Vardel";
    return folder / "Legal" / "acceptance.json";
}

}  // namespace mirl
