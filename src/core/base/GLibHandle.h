#pragma once

#include <glib-object.h>

#include <memory>
#include <utility>

namespace mirl {

// The one ownership convention for GLib and GObject handles: every allocation or reference the
// program holds lives in one of these holders and is given back in its destructor.

// Gives a GLib allocation back with the function it belongs to (g_free, g_error_free,
// g_uri_unref...).
template <auto release>
struct GLibRelease {
    template <class T>
    void operator()(T* handle) const {
        release(handle);
    }
};

// One GLib allocation or reference with a single owner.
template <class T, auto release>
using GLibHandle = std::unique_ptr<T, GLibRelease<release>>;

using GCharHandle = GLibHandle<gchar, g_free>;
using GErrorHandle = GLibHandle<GError, g_error_free>;
using GVariantHandle = GLibHandle<GVariant, g_variant_unref>;

// One reference to a GObject: a copy takes another reference, the destructor gives its own
// back.
template <class T>
class GObjectRef {
public:
    GObjectRef() = default;
    // Takes over a reference the caller owns: a "transfer full" result.
    static GObjectRef adopt(T* object) {
        GObjectRef ref;
        ref.object_ = object;
        return ref;
    }
    // Takes a reference of its own: a "transfer none" result that is kept.
    static GObjectRef retain(T* object) {
        if (object) g_object_ref(object);
        return adopt(object);
    }
    // Takes over a new object's floating reference (a widget before it has a parent).
    static GObjectRef sink(T* object) {
        if (object) g_object_ref_sink(object);
        return adopt(object);
    }

    GObjectRef(const GObjectRef& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectRef& operator=(GObjectRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectRef() { reset(); }

    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }
    bool operator==(const GObjectRef& other) const { return object_ == other.object_; }

    void reset() {
        if (auto* object = std::exchange(object_, nullptr)) g_object_unref(object);
    }
    // Hands the reference to the caller, which gives it back.
    [[nodiscard]] T* release() { return std::exchange(object_, nullptr); }

private:
    T* object_ = nullptr;
};

}  // namespace mirl
