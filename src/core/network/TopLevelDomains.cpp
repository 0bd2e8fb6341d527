#include "core/network/TopLevelDomains.h"

#include <system_error>

#include "core/base/AtomicFile.h"
#include "core/base/Json.h"
#include "core/base/Resources.h"
#include "core/base/Text.h"
#include "core/base/UrlValue.h"

namespace mirl {

namespace {

constexpr double fetchTimeout = 8;

// When a download that brought no list began; kept apart from the snapshot, whose form is fixed.
struct FailedAttempt {
    Date attempted;
};

constexpr auto failedAttemptFields = [](auto& field, auto& attempt) {
    field("attempted", attempt.attempted);
};

void toJson(JsonWriter& out, const FailedAttempt& value) { writeFields(out, value, failedAttemptFields); }
void fromJson(const JsonIn& in, FailedAttempt& out) { readFields(in, out, failedAttemptFields); }

// Lines cut at every line break (LF, CR, CR LF, VT, FF, NEL, LS, PS), empty ones dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t lineStart = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t start = i;
        char32_t c = nextScalar(text, i);
        bool lineBreak =
            c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029;
        if (!lineBreak) continue;
        if (start > lineStart) lines.push_back(text.substr(lineStart, start - lineStart));
        lineStart = i;
    }
    if (text.size() > lineStart) lines.push_back(text.substr(lineStart));
    return lines;
}

bool isVersionLine(std::string_view line) {
    constexpr std::string_view prefix = "# Version ";
    if (!line.starts_with(prefix)) return false;
    std::string_view rest = line.substr(prefix.size());
    // The first non-empty piece before a comma is the ten-digit version.
    std::size_t start = rest.find_first_not_of(',');
    if (start == std::string_view::npos) return false;
    std::size_t end = rest.find(',', start);
    std::string_view version =
        rest.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (version.size() != 10) return false;
    for (char c : version)
        if (c < '0' || c > '9') return false;
    return true;
}

bool isLabel(std::string_view label) {
    if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
    for (char c : label)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// Shared with every instance until a downloaded list replaces it there.
const std::shared_ptr<const TopLevelDomains::DomainSet>& builtInTopLevelDomains() {
    static const auto known = std::make_shared<const TopLevelDomains::DomainSet>([] {
        TopLevelDomains::DomainSet set;
        std::string text = resourceBytes("top-level-domains.txt").value_or("");
        // The file starts with lines of "#" that say where the list comes from.
        std::string labels;
        for (std::string_view line : nonEmptyLines(text))
            if (!line.starts_with("#")) labels.append(line).append("\n");
        for (auto& word : whitespaceSeparatedWords(labels)) set.insert(std::move(word));
        return set;
    }());
    return known;
}

}  // namespace

const TopLevelDomains::DomainSet& knownTopLevelDomains() { return *builtInTopLevelDomains(); }

TopLevelDomains::TopLevelDomains(Fetch fetch)
    : fetch_(std::move(fetch)), domains_(builtInTopLevelDomains()) {}

TopLevelDomains::~TopLevelDomains() {
    lifetime_.end();
    if (queue_ && timer_) queue_->cancel(*timer_);
    // A list still on its way is dropped unheard: nothing of this object is left to take it.
    if (download_) download_->abandon();
}

std::shared_ptr<const TopLevelDomains::DomainSet> TopLevelDomains::domains() const {
    std::lock_guard guard(domainsLock_);
    return domains_;
}

bool TopLevelDomains::contains(std::string_view label) const {
    std::lock_guard guard(domainsLock_);
    return domains_->find(label) != domains_->end();
}

void TopLevelDomains::replaceDomains(DomainSet domains) {
    {
        std::lock_guard guard(domainsLock_);
        if (*domains_ == domains) return;
        domains_ = std::make_shared<const DomainSet>(std::move(domains));
    }
    changes_.emit();
}

void TopLevelDomains::refresh(const std::filesystem::path& directory, MainQueue& queue, const Clock& clock) {
    if (started_) return;
    started_ = true;
    directory_ = directory;
    queue_ = &queue;
    clock_ = &clock;
    auto alive = lifetime_.weak();
    timer_ = queue.post([this, alive] {
        if (Lifetime<TopLevelDomains>::get(alive)) step();
    });
}

void TopLevelDomains::step() {
    auto alive = lifetime_.weak();
    refreshIfNeeded(directory_, clock_->now(), [this, alive] {
        if (!Lifetime<TopLevelDomains>::get(alive)) return;
        timer_ = queue_->postAfter(refreshInterval, [this, alive] {
            if (Lifetime<TopLevelDomains>::get(alive)) step();
        });
    });
}

void TopLevelDomains::refreshIfNeeded(const std::filesystem::path& directory, Date now,
                                      std::function<void()> done) {
    std::filesystem::path file = directory / snapshotFileName;
    if (loadedFile_ != file) {
        load(file, now);
        loadFailedAttempt(directory, now);
    }
    // A download that failed less than an hour ago, in this run or an earlier one, waits for the
    // next hourly step: a browser started again and again without a way out asks once an hour.
    const double retryAfter = std::chrono::duration<double>(refreshInterval).count();
    bool failedRecently = failedAttempt_ && now.secondsSince(*failedAttempt_) < retryAfter;
    if (refreshing_ || (updated_ && now.secondsSince(*updated_) < refreshAge) || failedRecently) {
        done();
        return;
    }
    refreshing_ = true;
    auto alive = lifetime_.weak();
    auto adopt = [this, alive, directory, file, now, done = std::move(done)](AssetResult result) {
        if (!Lifetime<TopLevelDomains>::get(alive)) return;  // the bytes of a cancelled refresh are dropped
        refreshing_ = false;
        download_.reset();
        std::optional<DomainSet> set;
        if (result.succeeded()) set = parse(result.value());
        if (set) {
            replaceDomains(std::move(*set));
            updated_ = now;
            save(file, Snapshot{now, result.value()});
            noteFailedAttempt(directory, std::nullopt);
        } else {
            noteFailedAttempt(directory, now);
        }
        done();
    };
    Url url = Url::parse(listAddress).value();
    if (fetch_)
        fetch_(url, std::move(adopt));
    else if (queue_)
        download_ =
            data(url, static_cast<std::int64_t>(listLimit), fetchTimeout, false, *queue_, std::move(adopt));
    else
        adopt(AssetResult::failure(
            std::make_exception_ptr(std::logic_error("no download without a main queue"))));
}

void TopLevelDomains::load(const std::filesystem::path& file, Date now) {
    loadedFile_ = file;
    updated_.reset();
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > snapshotLimit) return;
    try {
        std::string bytes = readFile(file);
        if (bytes.size() > snapshotLimit) return;
        auto snapshot = decodeDocument<Snapshot>(bytes);
        if (snapshot.updated > now) return;
        auto set = parse(snapshot.text);
        if (!set) return;
        replaceDomains(std::move(*set));
        updated_ = snapshot.updated;
    } catch (const std::exception&) {
        // An unreadable or undecodable snapshot is ignored; the next download replaces it.
    }
}

void TopLevelDomains::loadFailedAttempt(const std::filesystem::path& directory, Date now) {
    failedAttempt_.reset();
    std::filesystem::path file = directory / attemptFileName;
    std::error_code error;
    auto size = std::filesystem::file_size(file, error);
    if (error || size > 1000) return;
    try {
        auto attempt = decodeDocument<FailedAttempt>(readFile(file));
        // A date after now comes from a clock set back since: it holds nothing back.
        if (attempt.attempted <= now) failedAttempt_ = attempt.attempted;
    } catch (const std::exception&) {
        // An unreadable note holds nothing back.
    }
}

void TopLevelDomains::noteFailedAttempt(const std::filesystem::path& directory, std::optional<Date> attempt) {
    failedAttempt_ = attempt;
    std::filesystem::path file = directory / attemptFileName;
    try {
        if (attempt) {
            writeFileAtomically(file, encodeDocument(FailedAttempt{*attempt}), 0600);
        } else {
            std::error_code ignored;
            std::filesystem::remove(file, ignored);
        }
    } catch (const std::exception&) {
        // Without the note a later start only asks sooner.
    }
}

void TopLevelDomains::save(const std::filesystem::path& file, const Snapshot& snapshot) {
    try {
        writeFileAtomically(file, encodeDocument(snapshot), 0600);
    } catch (const std::exception&) {
        // The list stays in use; the next start downloads it again.
    }
}

std::optional<TopLevelDomains::DomainSet> TopLevelDomains::parse(std::string_view bytes) {
    if (bytes.size() > listLimit || !isValidUtf8(bytes)) return std::nullopt;
    auto lines = nonEmptyLines(bytes);
    if (lines.empty() || !isVersionLine(lines.front())) return std::nullopt;
    DomainSet set;
    std::size_t labelLines = 0;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].starts_with("#")) continue;
        std::string label = asciiLowercased(lines[i]);
        if (!isLabel(label)) return std::nullopt;
        set.insert(std::move(label));
        ++labelLines;
    }
    if (set.size() < 1000 || set.size() != labelLines) return std::nullopt;
    for (std::string_view required : {"com", "org", "net", "edu", "uk", "de"})
        if (!set.contains(required)) return std::nullopt;
    return set;
}

constexpr auto snapshotFields = [](auto& field, auto& snapshot) {
    field("updated", snapshot.updated);
    field("text", snapshot.text);
};

void toJson(JsonWriter& out, const TopLevelDomains::Snapshot& value) {
    writeFields(out, value, snapshotFields);
}
void fromJson(const JsonIn& in, TopLevelDomains::Snapshot& out) { readFields(in, out, snapshotFields); }

}  // namespace mirl
