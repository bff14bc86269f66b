#include "toolkit/Resources.h"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace toolkit {

namespace {

// The free function of the bytes handed out: drops the process's mapping of
// the whole pages inside the data, then lets the resource's own bytes go.
void HandBackPages(gpointer resourceBytes) noexcept
{
    auto* bytes = static_cast<GBytes*>(resourceBytes);
    gsize size = 0;
    const auto start = reinterpret_cast<std::uintptr_t>(g_bytes_get_data(bytes, &size));
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const std::uintptr_t from = (start + page - 1) & ~(page - 1);
    const std::uintptr_t to = (start + size) & ~(page - 1);
    if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
    g_bytes_unref(bytes);
}

// Whether `data` lies in a file the loader mapped (the program or a library):
// read-only pages there come back from the file after MADV_DONTNEED, where a
// copy on the heap would come back as zeros.
bool InLoadedFile(const void* data)
{
    Dl_info info{};
    return dladdr(data, &info) != 0 && info.dli_fname;
}

}  // namespace

GBytesPtr ServedResource(const std::string& path, GError** error)
{
    guint32 flags = 0;
    GBytesPtr bytes(g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, error));
    if (!bytes || !g_resources_get_info(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr, &flags, nullptr) ||
        (flags & G_RESOURCE_FLAGS_COMPRESSED) || !InLoadedFile(g_bytes_get_data(bytes.get(), nullptr)))
        return bytes;
    gsize size = 0;
    gconstpointer data = g_bytes_get_data(bytes.get(), &size);
    return GBytesPtr(g_bytes_new_with_free_func(data, size, HandBackPages, bytes.release()));
}

}  // namespace toolkit
