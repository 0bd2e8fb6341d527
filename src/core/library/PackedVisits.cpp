/*
 * Packs visits into one vector of fixed records and one shared string, and rebuilds them when
 * asked. The records hold offsets into the string, not pointers, so they stay right when the
 * string grows and moves. append writes both together, and the two private views are the way back
 * to the texts.
 */
#include "core/library/PackedVisits.h"

namespace mirl {

PackedVisits::PackedVisits(const std::vector<Visit>& visits) {
    // The lengths are summed first so that both blocks are reserved once and the appends below
    // need not regrow them.
    std::size_t characters = 0;
    for (const auto& visit : visits) characters += visit.title.size() + visit.address.size();
    reserve(visits.size(), characters);
    for (const auto& visit : visits) append(visit);
}

void PackedVisits::reserve(std::size_t visits, std::size_t characters) {
    entries_.reserve(visits);
    text_.reserve(characters);
}

void PackedVisits::append(const Visit& visit) {
    Entry entry{visit.id, visit.date, visit.count, visit.sessionID};
    // The offsets are taken between the two writes. For a first visit titled "ab" at "xyz" they
    // are 0, 2 and 5, and the next visit's title starts at 5.
    entry.titleStart = text_.size();
    text_ += visit.title;
    entry.addressStart = text_.size();
    text_ += visit.address;
    entry.end = text_.size();
    entries_.push_back(entry);
}

// The view points into text_, so a later append may leave it dangling; at copies it into a string.
std::string_view PackedVisits::title(const Entry& entry) const {
    return std::string_view(text_).substr(entry.titleStart, entry.addressStart - entry.titleStart);
}

std::string_view PackedVisits::address(const Entry& entry) const {
    return std::string_view(text_).substr(entry.addressStart, entry.end - entry.addressStart);
}

// The index is not checked and must be below size().
Visit PackedVisits::at(std::size_t index) const {
    const Entry& entry = entries_[index];
    // Every field given, so no id or date is made only to be replaced.
    return Visit{
        entry.id,       std::string(title(entry)), std::string(address(entry)), entry.date, entry.count,
        entry.sessionID};
}

bool PackedVisits::matches(std::size_t index, const Visit& visit) const {
    const Entry& entry = entries_[index];
    // The fixed fields are compared before the texts, and no Visit is built for the comparison.
    return entry.id == visit.id && entry.date == visit.date && entry.count == visit.count &&
           entry.sessionID == visit.sessionID && title(entry) == visit.title &&
           address(entry) == visit.address;
}

std::vector<Visit> PackedVisits::unpacked() const {
    std::vector<Visit> visits;
    visits.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) visits.push_back(at(i));
    return visits;
}

// An index may occur twice or not at all; the result has one visit for each element of order.
std::vector<Visit> PackedVisits::unpacked(const std::vector<std::size_t>& order) const {
    std::vector<Visit> visits;
    visits.reserve(order.size());
    for (auto index : order) visits.push_back(at(index));
    return visits;
}

bool PackedVisits::operator==(const std::vector<Visit>& visits) const {
    // Equal sizes keep the indices below within entries_.
    if (visits.size() != entries_.size()) return false;
    for (std::size_t i = 0; i < visits.size(); ++i)
        if (!matches(i, visits[i])) return false;
    return true;
}

}  // namespace mirl
