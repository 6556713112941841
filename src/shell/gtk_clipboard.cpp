#include "shell/gtk_clipboard.hpp"

#include <gtk/gtk.h>

#include "shell/gtk_thread.hpp"

namespace shell {

namespace {

struct HtmlData {
  std::string html;
  std::string text;
};

enum Target : guint { kHtml = 1, kText = 2 };

void provide(::GtkClipboard*, GtkSelectionData* selection, guint info, gpointer data) {
  auto* d = static_cast<HtmlData*>(data);
  if (info == kHtml) {
    gtk_selection_data_set(selection, gdk_atom_intern_static_string("text/html"), 8,
                           reinterpret_cast<const guchar*>(d->html.data()), static_cast<gint>(d->html.size()));
  } else {
    gtk_selection_data_set_text(selection, d->text.data(), static_cast<gint>(d->text.size()));
  }
}

void release(::GtkClipboard*, gpointer data) { delete static_cast<HtmlData*>(data); }

::GtkClipboard* system_clipboard() { return gtk_clipboard_get(GDK_SELECTION_CLIPBOARD); }

}  // namespace

std::expected<void, std::string> WindowClipboard::write_text(std::string_view text) {
  std::string copy(text);
  return gtk_thread::run([&]() -> std::expected<void, std::string> {
    auto* cb = system_clipboard();
    if (!cb) return std::unexpected(std::string("the system clipboard is not available"));
    gtk_clipboard_set_text(cb, copy.data(), static_cast<gint>(copy.size()));
    gtk_clipboard_store(cb);
    return {};
  });
}

std::expected<void, std::string> WindowClipboard::write_html(std::string_view html, std::string_view alt_text) {
  auto* data = new HtmlData{std::string(html), std::string(alt_text)};
  return gtk_thread::run([&]() -> std::expected<void, std::string> {
    auto* cb = system_clipboard();
    if (!cb) {
      delete data;
      return std::unexpected(std::string("the system clipboard is not available"));
    }
    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add(list, gdk_atom_intern_static_string("text/html"), 0, kHtml);
    gtk_target_list_add_text_targets(list, kText);
    gint n = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &n);
    gboolean ok = gtk_clipboard_set_with_data(cb, targets, static_cast<guint>(n), provide, release, data);
    gtk_target_table_free(targets, n);
    gtk_target_list_unref(list);
    if (!ok) {
      delete data;
      return std::unexpected(std::string("the system clipboard refused the data"));
    }
    gtk_clipboard_set_can_store(cb, nullptr, 0);
    gtk_clipboard_store(cb);
    return {};
  });
}

}  // namespace shell
