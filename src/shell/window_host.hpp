// The page host with a window: a WebKitGTK 4.1 window "main" that loads the
// bridge address. It serves the native GTK file dialogs, hands the close
// request to the page while the page asks for it, and sends navigation off
// the app's origin to the desktop's opener (xdg-open) instead.
#pragma once

#include <atomic>
#include <expected>
#include <functional>
#include <string>

#include "shell/app_context.hpp"
#include "shell/bridge_server.hpp"
#include "shell/event_hub.hpp"
#include "shell/host_services.hpp"
#include "shell/main_window.hpp"

typedef struct _GtkWidget GtkWidget;
typedef struct _WebKitWebView WebKitWebView;

namespace shell {

class WindowHost : public HostServices, public MainWindow {
 public:
  WindowHost(const AppContext& context, BridgeServer& bridge, EventHub& events);

  // Initialises GTK on this thread (which becomes the GTK thread); fails
  // when no display can be opened.
  std::expected<void, std::string> init();
  // Creates the window, loads the page, calls `ready` from the running
  // loop, and runs the loop until the window is closed.
  void run(std::function<void()> ready);

  // HostServices
  command_layer::Reply open_dialog(const command_layer::Json& options) override;
  command_layer::Reply save_dialog(const command_layer::Json& options) override;
  void set_close_handler(bool enabled) override { close_to_page_.store(enabled); }

  // MainWindow (called on the GTK thread by the set-up hook)
  void show() override;
  void unminimize() override;
  void set_always_on_top(bool on) override;
  void focus() override;
  void hide() override;

  // The visible part of the page as PNG bytes.
  std::expected<std::string, std::string> snapshot_png();

  // Whether a navigation to `uri` stays on the app's origin.
  static bool same_origin(std::string_view uri, std::string_view origin);
  // Whether a navigation to `uri` loads in the window: the app's origin, and
  // the inline document of a frame the page itself wrote (srcdoc); nothing
  // else, not even a blob or data URL.
  static bool loads_in_place(std::string_view uri, std::string_view origin);
  // Schemes handed to the desktop's opener; anything else is dropped.
  static bool opens_externally(std::string_view uri);

 private:
  command_layer::Reply file_dialog(const command_layer::Json& options, bool save);
  static int on_decide_policy(WebKitWebView*, void* decision, int type, void* self);
  static int on_delete(GtkWidget*, void*, void* self);

  const AppContext& context_;
  BridgeServer& bridge_;
  EventHub& events_;
  GtkWidget* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  std::atomic<bool> close_to_page_{false};
};

}  // namespace shell
