// The text of an edit box without GTK's 64 KiB cap: a page value or a
// place name of any length is held and copied whole. The box itself shows
// and lays out only the first kShownCharacters of it: Pango shapes a line
// whole on every change (more than a second a megabyte), and the box is a
// hundred pixels wide.
#pragma once

#include <gtk/gtk.h>

G_BEGIN_DECLS

#define TALVOREN_TYPE_EDIT_BUFFER (talvoren_edit_buffer_get_type())
G_DECLARE_FINAL_TYPE(TalvorenEditBuffer, talvoren_edit_buffer, TALVOREN, EDIT_BUFFER, GtkEntryBuffer)

GtkEntryBuffer* talvoren_edit_buffer_new(void);

// The whole text, of which the buffer's own text is the shown beginning.
const char* talvoren_edit_buffer_get_value(TalvorenEditBuffer* buffer, gsize* n_bytes);

G_END_DECLS

#ifdef __cplusplus
namespace toolkit {
inline constexpr guint kShownCharacters = 65536;
}
#endif
