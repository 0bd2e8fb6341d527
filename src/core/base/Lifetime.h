#pragma once

#include <memory>
#include <utility>

namespace mirl {

// Lets work queued for later find out that its owner has gone. The owner keeps a Lifetime as
// its last member, so it ends before anything else the owner holds; callbacks made by
// `guard` run with the owner while it exists and do nothing afterwards.
template <class Owner>
class Lifetime {
public:
    explicit Lifetime(Owner* owner) : alive_(std::make_shared<Owner*>(owner)) {}
    ~Lifetime() { *alive_ = nullptr; }
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // The owner while it exists, else null.
    static Owner* get(const std::weak_ptr<Owner*>& weak) {
        auto alive = weak.lock();
        return alive ? *alive : nullptr;
    }
    std::weak_ptr<Owner*> weak() const { return alive_; }
    // Ends it early, first thing in an owner's destructor that cancels work whose callbacks
    // could still come in while the rest of the owner goes.
    void end() { *alive_ = nullptr; }

    // Wraps `f`, which takes the owner first and then the callback's own arguments.
    template <class F>
    auto guard(F f) const {
        return [weak = weak(), f = std::move(f)](auto&&... args) mutable {
            if (Owner* owner = get(weak)) f(*owner, std::forward<decltype(args)>(args)...);
        };
    }

private:
    std::shared_ptr<Owner*> alive_;
};

}  // namespace mirl
