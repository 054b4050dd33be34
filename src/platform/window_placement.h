// Where the windows first appear.
#pragma once

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace quillon {

// Centres a top-level window on the primary screen.
inline void CentreOnScreen(QWidget* window) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  QRect frame(QPoint(0, 0), window->size());
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace quillon
