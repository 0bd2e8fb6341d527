#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/base/Date.h"
#include "core/base/Uuid.h"
#include "core/model/Visit.h"

namespace mirl {

// A copy of a history kept in two blocks of memory: the visits' fixed fields, and all their
// titles and addresses one after another. A long history's copy made on the main thread then
// costs a few allocations instead of two per visit, whose freeing the allocator would make up
// for later, in one main-thread slice far longer than any other.
class PackedVisits {
public:
    PackedVisits() = default;
    explicit PackedVisits(const std::vector<Visit>& visits);

    // Room for `visits` visits and `characters` characters of titles and addresses.
    void reserve(std::size_t visits, std::size_t characters);
    void append(const Visit& visit);
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // The characters of all titles and addresses.
    std::size_t characters() const { return text_.size(); }

    Visit at(std::size_t index) const;
    const Uuid& id(std::size_t index) const { return entries_[index].id; }
    Date date(std::size_t index) const { return entries_[index].date; }
    bool matches(std::size_t index, const Visit& visit) const;
    std::vector<Visit> unpacked() const;
    // The visits at these indices, in this order.
    std::vector<Visit> unpacked(const std::vector<std::size_t>& order) const;
    bool operator==(const std::vector<Visit>& visits) const;

private:
    struct Entry {
        Uuid id;
        Date date;
        std::int64_t count = 1;
        std::optional<Uuid> sessionID;
        std::size_t titleStart = 0;
        std::size_t addressStart = 0;
        std::size_t end = 0;
    };
    std::string_view title(const Entry& entry) const;
    std::string_view address(const Entry& entry) const;

    std::vector<Entry> entries_;
    std::string text_;
};

}  // namespace mirl
