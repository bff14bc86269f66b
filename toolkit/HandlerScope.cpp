/*
 * Makes GtkBuilder closures that all carry one fixed pointer as user data. NewHandlerScope stores
 * the target and fills the callback table inherited from GtkBuilderCScope. While the builder reads
 * a layout it calls create_closure for a signal, which finds the name in that table and wraps the
 * callback with the target. The names must therefore be in the table before the builder loads
 * anything with this scope.
 */
#include "toolkit/HandlerScope.h"

struct _TalvorenHandlerScope {
    GtkBuilderCScope parent_instance;
    // Borrowed, with no reference taken: it must outlive the closures, or their handlers must be
    // disconnected first.
    gpointer target;
};

static void talvoren_handler_scope_scope_init(GtkBuilderScopeInterface* iface);

G_DEFINE_FINAL_TYPE_WITH_CODE(TalvorenHandlerScope, talvoren_handler_scope, GTK_TYPE_BUILDER_CSCOPE,
                              G_IMPLEMENT_INTERFACE(GTK_TYPE_BUILDER_SCOPE, talvoren_handler_scope_scope_init))

static GtkBuilderScopeInterface* parent_scope_iface;

static GClosure* talvoren_handler_scope_create_closure(GtkBuilderScope* scope, GtkBuilder* builder, const char* name,
                                                       GtkBuilderClosureFlags flags, GObject* object, GError** error)
{
    // A signal that names an object of its own keeps GTK's rules.
    if (object) return parent_scope_iface->create_closure(scope, builder, name, flags, object, error);
    // Finds only names added to this scope, not symbols the program exports, so a handler left out
    // of the list ends in the error below.
    GCallback callback = gtk_builder_cscope_lookup_callback_symbol(GTK_BUILDER_CSCOPE(scope), name);
    if (!callback) {
        g_set_error(error, GTK_BUILDER_ERROR, GTK_BUILDER_ERROR_INVALID_FUNCTION, "No handler named “%s”", name);
        return nullptr;
    }
    gpointer target = TALVOREN_HANDLER_SCOPE(scope)->target;
    // A swapped closure passes the target as the first argument, a plain one passes it last, after
    // the signal's own arguments.
    return (flags & GTK_BUILDER_CLOSURE_SWAPPED) ? g_cclosure_new_swap(callback, target, nullptr)
                                                 : g_cclosure_new(callback, target, nullptr);
}

static void talvoren_handler_scope_scope_init(GtkBuilderScopeInterface* iface)
{
    // The parent's table is kept for the fallback above. Only create_closure is replaced; the
    // other entries stay inherited.
    parent_scope_iface = static_cast<GtkBuilderScopeInterface*>(g_type_interface_peek_parent(iface));
    iface->create_closure = talvoren_handler_scope_create_closure;
}

static void talvoren_handler_scope_class_init(TalvorenHandlerScopeClass*) {}

static void talvoren_handler_scope_init(TalvorenHandlerScope*) {}

namespace toolkit {

GObjectPtr<GtkBuilderScope> NewHandlerScope(gpointer target, std::initializer_list<Handler> handlers)
{
    auto* scope = TALVOREN_HANDLER_SCOPE(g_object_new(TALVOREN_TYPE_HANDLER_SCOPE, nullptr));
    scope->target = target;
    for (const auto& [name, callback] : handlers)
        gtk_builder_cscope_add_callback_symbol(GTK_BUILDER_CSCOPE(scope), name, callback);
    return GObjectPtr<GtkBuilderScope>::Adopt(GTK_BUILDER_SCOPE(scope));
}

}  // namespace toolkit
