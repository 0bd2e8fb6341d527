#pragma once

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "core/base/JsonFwd.h"
#include "core/model/Visit.h"

namespace mirl {

// A profile's history, newest first. A copy shares the visits until one side changes them, so
// the snapshot of every session save takes the history without copying up to 50,000 visits;
// and the visits' JSON is made once for all the saves that find the history unchanged.
class VisitHistory {
public:
    using value_type = Visit;
    using size_type = std::size_t;
    using const_iterator = std::vector<Visit>::const_iterator;
    using iterator = const_iterator;
    using const_reference = const Visit&;
    using reference = const Visit&;

    VisitHistory();
    VisitHistory(std::vector<Visit> visits);  // NOLINT: a history is its visits
    VisitHistory(std::initializer_list<Visit> visits) : VisitHistory(std::vector<Visit>(visits)) {}

    const std::vector<Visit>& visits() const { return shared_->visits; }
    operator const std::vector<Visit>&() const { return shared_->visits; }  // NOLINT
    std::size_t size() const { return visits().size(); }
    bool empty() const { return visits().empty(); }
    const_iterator begin() const { return visits().begin(); }
    const_iterator end() const { return visits().end(); }
    const Visit& operator[](std::size_t index) const { return visits()[index]; }
    const Visit& front() const { return visits().front(); }
    const Visit& back() const { return visits().back(); }

    // The visits to change, no longer shared with any copy; their JSON is made again at the
    // next save. Keep the reference only for the change at hand.
    std::vector<Visit>& edit();
    void push_back(Visit visit) { edit().push_back(std::move(visit)); }
    void pop_back() { edit().pop_back(); }
    void clear() { edit().clear(); }
    void reserve(std::size_t size) { edit().reserve(size); }
    void resize(std::size_t size) { edit().resize(size); }
    void insert(const_iterator at, Visit visit);
    template <class Iterator>
    void insert(const_iterator at, Iterator first, Iterator last) {
        auto offset = at - begin();
        auto& visits = edit();
        visits.insert(visits.begin() + offset, first, last);
    }

    // The JSON array of the storable visits, made when first asked for after a change.
    // Safe to call from any thread while no one changes this history.
    std::shared_ptr<const std::string> encoded() const;

    bool operator==(const VisitHistory& other) const;

private:
    struct Shared {
        std::vector<Visit> visits;
        // The visits' JSON once a save made it; the copies sharing the visits may ask from the
        // writer's thread while the main thread asks for a save made at once.
        std::mutex encodingLock;
        std::shared_ptr<const std::string> encoding;
    };
    std::shared_ptr<Shared> shared_;
};

void toJson(JsonWriter& out, const VisitHistory& value);
// At most historyLimit visits are read; those past them cost only their text.
void fromJson(const JsonIn& in, VisitHistory& out);

}  // namespace mirl
