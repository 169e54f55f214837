#pragma once
// Windows of the test's own on an X server, for a program to draw into
// (Xlib kept out of the test files: its macros clash with GoogleTest's).
#include <memory>
#include <string>

namespace ag::testing {

class TestWindow {
 public:
  // A mapped top-level window of w x h filled with `background`
  // (0xRRGGBB); it lives as long as this object or until destroy().
  // open() is false when Xlib is not built in or the display cannot be
  // opened.
  TestWindow(const std::string& display, int w, int h, unsigned long background);
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  bool open() const { return id_ != 0; }
  unsigned long id() const { return id_; }
  void resize(int w, int h);
  void destroy();
  // Whether the server still has the window, and its size.
  bool exists(int* w = nullptr, int* h = nullptr) const;

 private:
  struct Connection;
  std::unique_ptr<Connection> x_;
  unsigned long id_ = 0;
};

}  // namespace ag::testing
