/*
 * Owns the GTK window and its WebKit view, and decides where the page may navigate. init comes
 * first, on the thread that then calls run; run builds the widgets, connects the signal handlers
 * and blocks in the GTK loop until the window is destroyed. window_ and view_ are set only while
 * run is active, so the other methods that use them test for null. File dialogs and snapshots are
 * passed to the GTK thread with gtk_thread::run. The close button depends on the atomic
 * close_to_page_, which set_close_handler sets and the page's load and termination signals clear.
 */
#include "shell/window_host.hpp"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <future>

#include <fmt/format.h>

#include "shell/gtk_thread.hpp"

namespace shell {

namespace {

// The text is an argument, not the format, so a percent sign in a logged URI prints as it is.
void line(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
}

std::string text_option(const command_layer::Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a JSON true counts: the number 1 or the string "true" gives false, as does a missing key.
bool bool_option(const command_layer::Json& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->is_boolean() && it->get<bool>();
}

// Opens the chooser at `path`: a folder opens as itself; otherwise at its
// folder, with its name filled in (save) or selected when it exists (open).
void start_at(GtkFileChooser* chooser, const std::string& path, bool save) {
  // With no path the chooser keeps the folder GTK picks for it.
  if (path.empty()) return;
  if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR)) {
    gtk_file_chooser_set_current_folder(chooser, path.c_str());
    return;
  }
  // For "/home/u/out.csv" dir is "/home/u" and base is "out.csv"; a bare "out.csv" gives "." as
  // its folder. Both strings are allocated by GLib and freed below.
  gchar* dir = g_path_get_dirname(path.c_str());
  gchar* base = g_path_get_basename(path.c_str());
  // If the folder is missing, the chooser keeps its default one, but a save still gets its name
  // filled in.
  if (g_file_test(dir, G_FILE_TEST_IS_DIR)) gtk_file_chooser_set_current_folder(chooser, dir);
  if (save) gtk_file_chooser_set_current_name(chooser, base);
  else if (g_file_test(path.c_str(), G_FILE_TEST_EXISTS)) gtk_file_chooser_set_filename(chooser, path.c_str());
  g_free(dir);
  g_free(base);
}

// One filter per {name, extensions} entry; the extension "*" matches every file.
void add_filters(GtkFileChooser* chooser, const command_layer::Json& filters) {
  for (auto& entry : filters) {
    // Entries that are not objects are skipped, so one malformed filter does not lose the others.
    if (!entry.is_object()) continue;
    GtkFileFilter* filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, text_option(entry, "name").c_str());
    if (auto ex = entry.find("extensions"); ex != entry.end() && ex->is_array()) {
      for (auto& e : *ex) {
        if (!e.is_string()) continue;
        std::string ext = e.get<std::string>();
        // "csv" becomes the pattern "*.csv", so extensions are given without their dot.
        gtk_file_filter_add_pattern(filter, ext == "*" ? "*" : ("*." + ext).c_str());
      }
    }
    // The new filter has a floating reference that the chooser takes over here, so it is not
    // released in this function.
    gtk_file_chooser_add_filter(chooser, filter);
  }
}

// The accepted choice: a list of paths (multiple) or one path, null for none.
command_layer::Json chosen(GtkFileChooser* chooser, bool multiple) {
  // With multiple set the result is a list even for a single file; null is left only when the
  // chooser has no filename to give.
  command_layer::Json answer = nullptr;
  if (multiple) {
    answer = command_layer::Json::array();
    // GTK hands over both the list and its strings: each string is freed in the loop, the nodes
    // afterwards.
    GSList* names = gtk_file_chooser_get_filenames(chooser);
    for (GSList* n = names; n; n = n->next) {
      answer.push_back(static_cast<const char*>(n->data));
      g_free(n->data);
    }
    g_slist_free(names);
  } else if (gchar* name = gtk_file_chooser_get_filename(chooser)) {
    answer = name;
    g_free(name);
  }
  return answer;
}

// The scheme is checked before any process starts; a "file:" URI, for example, is logged and goes
// no further.
void open_externally(const std::string& uri) {
  if (!WindowHost::opens_externally(uri)) {
    line(fmt::format("[shell] navigation to {} was dropped", uri));
    return;
  }
  // The URI is a single argument of its own, so no shell interprets characters such as "&" in it.
  // A successful spawn says only that xdg-open was started, not that it found a program for the
  // URI.
  const gchar* argv[] = {"xdg-open", uri.c_str(), nullptr};
  GError* error = nullptr;
  if (!g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_SEARCH_PATH, nullptr, nullptr, nullptr,
                     &error)) {
    line(fmt::format("[shell] could not open {}: {}", uri, error ? error->message : "unknown error"));
    if (error) g_error_free(error);
  }
}

}  // namespace

// Only references are kept, so the context, the bridge and the event hub must outlive this object.
WindowHost::WindowHost(const AppContext& context, BridgeServer& bridge, EventHub& events)
    : context_(context), bridge_(bridge), events_(events) {}

bool WindowHost::same_origin(std::string_view uri, std::string_view origin) {
  if (!uri.starts_with(origin)) return false;
  std::string_view rest = uri.substr(origin.size());
  return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

bool WindowHost::loads_in_place(std::string_view uri, std::string_view origin) {
  // An inline frame's document (a report preview) comes from the page itself.
  return same_origin(uri, origin) || uri == "about:srcdoc";
}

bool WindowHost::opens_externally(std::string_view uri) {
  return uri.starts_with("https://") || uri.starts_with("http://") || uri.starts_with("mailto:");
}

std::expected<void, std::string> WindowHost::init() {
  // gtk_init_check reports a missing display by its result, where gtk_init would end the process.
  if (!gtk_init_check(nullptr, nullptr)) return std::unexpected(std::string("cannot open the display for the window"));
  gtk_thread::mark_main_thread();
  return {};
}

// Handler of "decide-policy": FALSE leaves the decision to WebKit, TRUE says it was made here.
int WindowHost::on_decide_policy(WebKitWebView*, void* decision_ptr, int type, void* self_ptr) {
  auto* self = static_cast<WindowHost*>(self_ptr);
  auto* decision = static_cast<WebKitPolicyDecision*>(decision_ptr);
  // Other decisions, such as those about a response, keep WebKit's default treatment.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
    return FALSE;
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  // Only a plain navigation may load in place. A new-window request for the app's own origin
  // passes this test by, is ignored below and is not sent to the opener either.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && loads_in_place(uri, self->bridge_.origin()))
    return FALSE;  // the app's own pages and inline frames load as usual
  // Returning TRUE alone would leave the request undecided, so it is refused explicitly first.
  webkit_policy_decision_ignore(decision);
  if (!same_origin(uri, self->bridge_.origin())) open_externally(uri);
  return TRUE;
}

// FALSE lets GTK destroy the window, which ends the loop through the "destroy" handler. TRUE keeps
// the window open, and the page learns of the attempt from the event.
int WindowHost::on_delete(GtkWidget*, void*, void* self_ptr) {
  auto* self = static_cast<WindowHost*>(self_ptr);
  if (!self->close_to_page_.load()) return FALSE;  // nobody holds it back: the window closes
  self->events_.emit("shell://close-requested", nullptr);
  return TRUE;
}

void WindowHost::run(std::function<void()> ready) {
  const WindowConfig& w = context_.window;
  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), w.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), w.width, w.height);
  gtk_widget_set_name(window_, w.label.c_str());

  view_ = WEBKIT_WEB_VIEW(webkit_web_view_new());
  // The minimum size is requested for the view; the window cannot be made smaller than its child
  // asks for.
  gtk_widget_set_size_request(GTK_WIDGET(view_), w.min_width, w.min_height);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // window.open reaches the policy check below, which never opens a second
  // window: other origins go to the desktop's opener.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  // The handlers are connected before the address is loaded, so the first navigation passes
  // through them too.
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "permission-request",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPermissionRequest* request, gpointer) -> gboolean {
                     // Every permission the page asks for, such as location or camera, is denied
                     // without asking the user.
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  // window.open: no second window ever opens; other origins go out.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction* action, gpointer self) -> GtkWidget* {
                     WebKitURIRequest* request = webkit_navigation_action_get_request(action);
                     std::string uri = request ? webkit_uri_request_get_uri(request) : "";
                     if (!uri.empty() && !same_origin(uri, static_cast<WindowHost*>(self)->bridge_.origin()))
                       open_externally(uri);
                     // A null widget tells WebKit that no view was created for the request.
                     return nullptr;
                   }),
                   this);
  // A page that reloads or dies no longer holds the close request back, so
  // the window can always be closed.
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // This fires for every load, the first included, so each newly loaded page
                     // has to ask for the close request again.
                     if (event == WEBKIT_LOAD_STARTED) static_cast<WindowHost*>(self)->close_to_page_.store(false);
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason, gpointer self) {
                     static_cast<WindowHost*>(self)->close_to_page_.store(false);
                   }),
                   this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  // Destroying the window makes gtk_main return, and with it run.
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  webkit_web_view_load_uri(view_, bridge_.page_url().c_str());
  // A window configured as not visible still loads its page and waits for show.
  if (w.visible) gtk_widget_show_all(window_);

  // GLib carries only a plain pointer, so the callable moves to the heap; the destroy notifier at
  // the end of the call deletes it once the source is gone.
  auto* job = new std::function<void()>(std::move(ready));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        // Removing the source makes `ready` run just once.
        return G_SOURCE_REMOVE;
      },
      job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  gtk_main();
  // The widgets are destroyed by now; with null pointers later requests do nothing or answer an
  // error.
  window_ = nullptr;
  view_ = nullptr;
}

void WindowHost::show() {
  // The view inside must be shown as well, since run does not show it when the window starts
  // hidden.
  if (window_) gtk_widget_show_all(window_);
}
void WindowHost::unminimize() {
  if (window_) gtk_window_deiconify(GTK_WINDOW(window_));
}
void WindowHost::set_always_on_top(bool on) {
  if (window_) gtk_window_set_keep_above(GTK_WINDOW(window_), on);
}
// Presenting raises the window and also shows it if it was hidden.
void WindowHost::focus() {
  if (window_) gtk_window_present(GTK_WINDOW(window_));
}
void WindowHost::hide() {
  if (window_) gtk_widget_hide(window_);
}

command_layer::Reply WindowHost::open_dialog(const command_layer::Json& options) { return file_dialog(options, false); }
command_layer::Reply WindowHost::save_dialog(const command_layer::Json& options) { return file_dialog(options, true); }

// Runs the whole dialog on the GTK thread while the caller waits for the reply, which is why the
// lambda may capture by reference. gtk_dialog_run runs a nested loop, so the window's events are
// still handled meanwhile.
command_layer::Reply WindowHost::file_dialog(const command_layer::Json& options, bool save) {
  return gtk_thread::run([&]() -> command_layer::Reply {
    // Tested inside the lambda because run sets and clears window_ on the GTK thread.
    if (!window_) return std::unexpected(std::string(kNoDialog));
    // A save names one file, so "directory" and "multiple" are ignored for it.
    const bool directory = !save && bool_option(options, "directory");
    const bool multiple = !save && bool_option(options, "multiple");
    std::string title = text_option(options, "title");
    if (title.empty()) title = save ? "Save" : (directory ? "Choose a folder" : "Open");
    GtkFileChooserAction action = save ? GTK_FILE_CHOOSER_ACTION_SAVE
                                       : (directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN);
    GtkWidget* dialog = gtk_file_chooser_dialog_new(title.c_str(), GTK_WINDOW(window_), action, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, save ? "_Save" : "_Open",
                                                    GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
    gtk_file_chooser_set_select_multiple(chooser, multiple);
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, save);
    start_at(chooser, text_option(options, "defaultPath"), save);
    if (auto f = options.find("filters"); f != options.end() && f->is_array()) add_filters(chooser, *f);
    // Cancelling is a successful reply holding null, not an error.
    command_layer::Json answer = nullptr;
    if (gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_ACCEPT) answer = chosen(chooser, multiple);
    // The chooser is the dialog itself, so the choice has to be read before this.
    gtk_widget_destroy(dialog);
    return answer;
  });
}

// Starts the snapshot on the GTK thread and waits for it on the calling one. The callback needs
// the running loop, so a call from the GTK thread itself would wait forever.
std::expected<std::string, std::string> WindowHost::snapshot_png() {
  struct Wait {
    std::promise<std::expected<std::string, std::string>> promise;
  };
  auto wait = std::make_shared<Wait>();
  auto future = wait->promise.get_future();
  bool started = gtk_thread::run([&]() -> bool {
    if (!view_) return false;
    // A heap copy of the shared pointer travels through the C callback's data argument; the
    // callback takes it back into a unique_ptr, which frees it on each return path.
    auto* keep = new std::shared_ptr<Wait>(wait);
    webkit_web_view_get_snapshot(
        view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          std::unique_ptr<std::shared_ptr<Wait>> w(static_cast<std::shared_ptr<Wait>*>(data));
          GError* error = nullptr;
          cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (!surface) {
            (*w)->promise.set_value(std::unexpected(std::string(error ? error->message : "snapshot failed")));
            if (error) g_error_free(error);
            return;
          }
          std::string png;
          cairo_surface_write_to_png_stream(
              surface,
              +[](void* closure, const unsigned char* data, unsigned int length) -> cairo_status_t {
                // Cairo delivers the PNG in pieces, appended here in order.
                static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
                return CAIRO_STATUS_SUCCESS;
              },
              &png);
          cairo_surface_destroy(surface);
          (*w)->promise.set_value(std::move(png));
        },
        keep);
    return true;
  });
  // No callback is pending in this case, so waiting on the future would never end.
  if (!started) return std::unexpected(std::string("the window is not open"));
  return future.get();
}

}  // namespace shell
