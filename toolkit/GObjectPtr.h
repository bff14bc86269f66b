// RAII owners for GLib/GObject references, so no path leaks a ref.
#pragma once

#include <glib-object.h>

#include <memory>
#include <string>
#include <utility>

namespace toolkit {

// Owns one strong reference to a GObject (or GObject-derived) instance.
template <typename T>
class GObjectPtr {
public:
    GObjectPtr() noexcept = default;
    // Adopts a reference the caller already owns (a "transfer full" return).
    static GObjectPtr Adopt(T* object) noexcept { return GObjectPtr(object); }
    // Takes a new reference of its own (for "transfer none" returns).
    static GObjectPtr Retain(T* object) noexcept
    {
        if (object) g_object_ref(object);
        return GObjectPtr(object);
    }

    GObjectPtr(const GObjectPtr& other) noexcept : object_(other.object_)
    {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept
    {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() { reset(); }

    void reset() noexcept
    {
        if (auto* old = std::exchange(object_, nullptr)) g_object_unref(old);
    }
    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) noexcept : object_(object) {}
    T* object_ = nullptr;
};

struct GErrorFree {
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFreeDeleter {
    void operator()(void* memory) const noexcept { g_free(memory); }
};
using GCharPtr = std::unique_ptr<char, GFreeDeleter>;

struct GVariantUnref {
    void operator()(GVariant* variant) const noexcept { g_variant_unref(variant); }
};
using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

struct GBytesUnref {
    void operator()(GBytes* bytes) const noexcept { g_bytes_unref(bytes); }
};
using GBytesPtr = std::unique_ptr<GBytes, GBytesUnref>;

struct GUriUnref {
    void operator()(GUri* uri) const noexcept { g_uri_unref(uri); }
};
using GUriPtr = std::unique_ptr<GUri, GUriUnref>;

// Copies a possibly-null C string into UTF-8 std::string.
inline std::string ToString(const char* text) { return text ? std::string(text) : std::string(); }

}  // namespace toolkit
