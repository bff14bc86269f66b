// The text of an edit box without GTK's 64 KiB cap: a page value or a
// place name of any length is held, shown and copied whole.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define TALVOREN_TYPE_EDIT_BUFFER (talvoren_edit_buffer_get_type())
G_DECLARE_FINAL_TYPE(TalvorenEditBuffer, talvoren_edit_buffer, TALVOREN, EDIT_BUFFER, GtkEntryBuffer)

GtkEntryBuffer* talvoren_edit_buffer_new(void);

G_END_DECLS
