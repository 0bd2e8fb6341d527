#pragma once

#include <sigc++/signal.h>

#include <utility>

namespace mirl {

// A published property: a value that views read and observe. Every assignment announces
// itself, like a property whose setter always notifies; `setIfChanged` skips equal values.
// A property that belongs to an observable object also fires the owner's objectWillChange,
// once the new value is stored, so that whoever hears either signal reads the new value.
template <class T>
class Published {
public:
    Published() = default;
    explicit Published(T value) : value_(std::move(value)) {}
    Published(sigc::signal<void()>& objectWillChange, T value)
        : value_(std::move(value)), objectWillChange_(&objectWillChange) {}

    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return value_; }
    operator const T&() const { return value_; }
    const T* operator->() const { return &value_; }

    void set(T value) {
        value_ = std::move(value);
        if (objectWillChange_) objectWillChange_->emit();
        changed_.emit();
    }

    Published& operator=(T value) {
        set(std::move(value));
        return *this;
    }

    // Returns true when the value changed (and was announced).
    bool setIfChanged(T value) {
        if (value_ == value) return false;
        set(std::move(value));
        return true;
    }

    // Changes the value in place, then announces it once.
    template <class F>
    void modify(F&& change) {
        std::forward<F>(change)(value_);
        if (objectWillChange_) objectWillChange_->emit();
        changed_.emit();
    }

    sigc::signal<void()>& changed() { return changed_; }

private:
    T value_{};
    sigc::signal<void()>* objectWillChange_ = nullptr;
    sigc::signal<void()> changed_;
};

}  // namespace mirl
