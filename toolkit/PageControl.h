// The pages of a GtkNotebook, named as a page control names them: a
// screen reader hears each tab and its page by the tab's caption, not
// GTK's "Tab".
#pragma once

#include <gtk/gtk.h>

namespace toolkit {

// Gives the tabs of `notebook`, and the pages behind them, their captions
// as accessible names, and the tab strip `listName`.
void NamePages(GtkNotebook* notebook, const char* listName);

// Sets the caption of `page`'s tab, and with it the names of both.
void SetPageCaption(GtkNotebook* notebook, GtkWidget* page, const char* caption);

}  // namespace toolkit
