/*
 * Keeps a registry of style sheets by name and puts at most one of them on the default display at
 * a time. Register only records a path; the sheet is loaded when TrySetStyle picks it, so a style
 * has to be registered before it is asked for.
 */
#include "toolkit/Styles.h"

#include "toolkit/Application.h"
#include "toolkit/GObjectPtr.h"
#include "toolkit/MessageBox.h"

#include <gtk/gtk.h>

#include <map>

namespace toolkit {

namespace {

// Makes the map's key, so that "Dark" and "DARK" meet in one entry.
std::string FoldCase(const std::string& name)
{
    GCharPtr folded(g_utf8_casefold(name.c_str(), static_cast<gssize>(name.size())));
    return folded.get();
}

struct Registry {
    struct Entry {
        std::string name;
        std::string resourcePath;
    };
    std::map<std::string, Entry> styles;  // by folded name
    // Spelled as it was registered, not as the caller of TrySetStyle wrote it.
    std::string active;
    GObjectPtr<GtkCssProvider> provider;
};

Registry& registry()
{
    // Built on the first call, so Register works even from another file's static initialisation.
    static Registry instance;
    return instance;
}

}  // namespace

void TStyleManager::Register(const std::string& name, const std::string& resourcePath)
{
    // A name that folds to a known key replaces that entry: "Dark", then "DARK", leaves one style
    // called "DARK".
    registry().styles[FoldCase(name)] = {name, resourcePath};
}

bool TStyleManager::TrySetStyle(const std::string& name, bool showErrorDialog)
{
    auto& reg = registry();
    auto found = reg.styles.find(FoldCase(name));
    if (found == reg.styles.end()) {
        // An unknown name returns before the provider or `active` is touched, so a style applied
        // earlier stays on. The box blocks until it is closed.
        if (showErrorDialog)
            ShowMessageBox(Application.ActiveWindow(), {Application.Title, "Style '" + name + "' not found", "关闭"});
        return false;
    }
    GdkDisplay* display = gdk_display_get_default();
    // The old provider is taken off while the registry still holds it; otherwise its rules would
    // go on applying beneath the new sheet.
    if (reg.provider) gtk_style_context_remove_provider_for_display(display, GTK_STYLE_PROVIDER(reg.provider.get()));
    reg.provider = GObjectPtr<GtkCssProvider>::Adopt(gtk_css_provider_new());
    gtk_css_provider_load_from_resource(reg.provider.get(), found->second.resourcePath.c_str());
    gtk_style_context_add_provider_for_display(display, GTK_STYLE_PROVIDER(reg.provider.get()),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    reg.active = found->second.name;
    return true;
}

std::string TStyleManager::ActiveStyle() { return registry().active; }

}  // namespace toolkit
