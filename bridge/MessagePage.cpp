/*
 * Fills the three placeholders of an HTML template with escaped texts; the template is read from
 * the resources once, at the first page asked for.
 */
#include "bridge/MessagePage.h"

#include "toolkit/GObjectPtr.h"
#include "toolkit/Resources.h"

#include <gio/gio.h>

namespace bridge {

namespace {

const std::string& Template()
{
    static const std::string text = [] {
        GError* raw = nullptr;
        toolkit::GBytesPtr bytes(g_resources_lookup_data(toolkit::ResourcePath("MessagePage.html").c_str(),
                                                         G_RESOURCE_LOOKUP_FLAGS_NONE, &raw));
        toolkit::GErrorPtr error(raw);
        if (!bytes) {
            g_warning("the message page is missing from the resources: %s", error->message);
            // Holds the same three placeholders, so the caller's texts still show; being cached,
            // it serves every later page too.
            return std::string("<!doctype html><meta charset=utf-8><title>{{title}}</title><p>{{text}}<p>{{detail}}");
        }
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        return std::string(data, size);
    }();
    return text;
}

}  // namespace

std::string MessagePage(const char* title, const char* text, const char* detail)
{
    GString* page = g_string_new_len(Template().data(), static_cast<gssize>(Template().size()));
    // The detail last: what it brings in is never read as a placeholder.
    for (const auto& [placeholder, value] : {std::pair{"{{title}}", title}, {"{{text}}", text}, {"{{detail}}", detail}}) {
        // Escaped before it goes in, so angle brackets, ampersands and quotes show as text and add
        // no elements.
        toolkit::GCharPtr escaped(g_markup_escape_text(value, -1));
        g_string_replace(page, placeholder, escaped.get(), 0);
    }
    // FALSE hands the buffer over instead of freeing it; GCharPtr frees it after the copy below.
    toolkit::GCharPtr filled(g_string_free(page, FALSE));
    return filled.get();
}

}  // namespace bridge
