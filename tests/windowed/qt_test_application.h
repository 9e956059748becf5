// The one QApplication of the windowed edition's test program, on Qt's offscreen
// platform so that no display is needed. Made on first use and kept to the end (taking it
// down among the static destructors would outlive the windows' own teardown order).
#pragma once

#include <QApplication>

namespace quillet::windowed::testing {

inline QApplication& TestApplication() {
  static QApplication* application = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "windowed_tests";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  return *application;
}

}  // namespace quillet::windowed::testing
