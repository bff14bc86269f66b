// Binds the handler names of a layout file to C callbacks that get the
// object the handlers belong to as their user data, directly: a builder
// scope of our own over GTK's C scope, which still does the type lookups.
#pragma once

#include "toolkit/GObjectPtr.h"

#include <gtk/gtk.h>

#include <initializer_list>

G_BEGIN_DECLS

#define TALVOREN_TYPE_HANDLER_SCOPE (talvoren_handler_scope_get_type())
G_DECLARE_FINAL_TYPE(TalvorenHandlerScope, talvoren_handler_scope, TALVOREN, HANDLER_SCOPE, GtkBuilderCScope)

G_END_DECLS

namespace toolkit {

struct Handler {
    const char* name;  // as the layout names it
    GCallback callback;
};

// A scope in which each of `handlers` is found by its name and called with
// `target` as its user data; a name not among them fails the layout.
GObjectPtr<GtkBuilderScope> NewHandlerScope(gpointer target, std::initializer_list<Handler> handlers);

}  // namespace toolkit
