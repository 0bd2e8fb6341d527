#include "core/model/VisitHistory.h"

#include <atomic>

#include "core/base/Json.h"

namespace mirl {

VisitHistory::VisitHistory() : shared_(std::make_shared<Shared>()) {}

VisitHistory::VisitHistory(std::vector<Visit> visits) : VisitHistory() {
    shared_->visits = std::move(visits);
}

std::vector<Visit>& VisitHistory::edit() {
    if (shared_.use_count() == 1) {
        // The last copy is gone: whatever it read of the visits happened before this change.
        std::atomic_thread_fence(std::memory_order_acquire);
        std::lock_guard guard(shared_->encodingLock);
        shared_->encoding.reset();
    } else {
        auto own = std::make_shared<Shared>();
        own->visits = shared_->visits;
        shared_ = std::move(own);
    }
    return shared_->visits;
}

void VisitHistory::insert(const_iterator at, Visit visit) {
    auto offset = at - begin();
    auto& visits = edit();
    visits.insert(visits.begin() + offset, std::move(visit));
}

std::shared_ptr<const std::string> VisitHistory::encoded() const {
    std::lock_guard guard(shared_->encodingLock);
    if (!shared_->encoding) {
        JsonWriter out;
        putArrayWhere(out, shared_->visits, isStorableVisit);
        shared_->encoding = std::make_shared<const std::string>(out.take());
    }
    return shared_->encoding;
}

bool VisitHistory::operator==(const VisitHistory& other) const {
    return shared_ == other.shared_ || visits() == other.visits();
}

void toJson(JsonWriter& out, const VisitHistory& value) { out.encoded(*value.encoded()); }

void fromJson(const JsonIn& in, VisitHistory& out) {
    out = VisitHistory(decodeFirstElements<Visit>(in, historyLimit));
}

}  // namespace mirl
