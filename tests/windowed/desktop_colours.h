// Desktop colours for the window's tests: the light and the dark scheme of the Fusion
// style, and contrast as the accessibility guidelines measure it.
#pragma once

#include <QColor>
#include <QPalette>
#include <QStyle>
#include <QStyleFactory>
#include <algorithm>
#include <cmath>
#include <memory>

namespace quillet::windowed::testing {

// From 1 (the same) to 21 (black on white).

inline double Contrast(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto linear = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Fusion's own light scheme (the default desktop's), and a dark one as desktops give it.
inline QPalette LightPalette() {
  std::unique_ptr<QStyle> fusion(QStyleFactory::create("Fusion"));
  return fusion ? fusion->standardPalette() : QPalette();
}

inline QPalette DarkPalette() {
  QPalette dark = LightPalette();
  for (auto group : {QPalette::Active, QPalette::Inactive}) {
    dark.setColor(group, QPalette::Window, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::WindowText, QColor(0xF9, 0xF9, 0xF9));
    dark.setColor(group, QPalette::Base, QColor(0x2A, 0x2A, 0x2A));
    dark.setColor(group, QPalette::Text, QColor(0xF9, 0xF9, 0xF9));
    dark.setColor(group, QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(group, QPalette::ButtonText, QColor(0xF9, 0xF9, 0xF9));
    dark.setColor(group, QPalette::Highlight, QColor(0x2A, 0x82, 0xDA));
    dark.setColor(group, QPalette::HighlightedText, QColor(0xFF, 0xFF, 0xFF));
  }
  return dark;
}

}  // namespace quillet::windowed::testing
