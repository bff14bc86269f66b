/*
 * Copies tab captions into the accessible label property of the widgets GtkNotebook builds around
 * them. Both public functions go through NamePage, which reads the caption back from the notebook
 * and climbs from the caption label to the tab.
 */
#include "toolkit/PageControl.h"

namespace toolkit {

namespace {

void Name(GtkAccessible* accessible, const char* name)
{
    // The -1 ends the variable-length list of property and value pairs.
    if (accessible) gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
}

// The tab is the caption label's parent; the page's accessible is the
// notebook's stack page for it.
void NamePage(GtkNotebook* notebook, GtkWidget* page)
{
    // Null when the tab's label is not a plain GtkLabel; both names then stay as they were.
    const char* caption = gtk_notebook_get_tab_label_text(notebook, page);
    if (!caption) return;
    if (GtkWidget* label = gtk_notebook_get_tab_label(notebook, page))
        if (GtkWidget* tab = gtk_widget_get_parent(label)) Name(GTK_ACCESSIBLE(tab), caption);
    if (GtkWidget* stack = gtk_widget_get_parent(page); stack && GTK_IS_STACK(stack))
        Name(GTK_ACCESSIBLE(gtk_stack_get_page(GTK_STACK(stack), page)), caption);
}

}  // namespace

void NamePages(GtkNotebook* notebook, const char* listName)
{
    for (int i = 0, n = gtk_notebook_get_n_pages(notebook); i < n; ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
        NamePage(notebook, page);
        // The strip is the parent of the tabs, so it is reached once, from the first page. A
        // notebook without pages leaves it unnamed.
        if (i == 0)
            if (GtkWidget* label = gtk_notebook_get_tab_label(notebook, page))
                if (GtkWidget* tab = gtk_widget_get_parent(label)) Name(GTK_ACCESSIBLE(gtk_widget_get_parent(tab)), listName);
    }
}

void SetPageCaption(GtkNotebook* notebook, GtkWidget* page, const char* caption)
{
    // Must come first: NamePage takes the caption from the notebook, not from the argument.
    gtk_notebook_set_tab_label_text(notebook, page, caption);
    NamePage(notebook, page);
}

}  // namespace toolkit
