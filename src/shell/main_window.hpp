// The window "main" as the start-up code sees it: the few requests the
// set-up hook makes of it. Each request may fail, and failures are ignored;
// a host without a window has none.
#pragma once

namespace shell {

class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual void show() = 0;
  virtual void unminimize() = 0;
  virtual void set_always_on_top(bool on) = 0;
  virtual void focus() = 0;
  virtual void hide() = 0;
};

}  // namespace shell
