// The windows' fixed sizes and where they first appear.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QSize>
#include <QWidget>

namespace quillon {

// In device-independent pixels. The results window's size is that of its client area: the menu
// bar comes on top.
inline constexpr QSize kWorksheetSize{792, 573};
inline constexpr QSize kResultsClientSize{792, 554};

// Centres a top-level window on the primary screen.
inline void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame(QPoint(0, 0), window->size());
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace quillon
