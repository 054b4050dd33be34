/*
 * Gives windows a font, colours and Enter key handling that do not follow the desktop. The font
 * and palette functions take the current value, change it and set it on the widget. The push
 * buttons of one window share a single event filter, which belongs to that window, so
 * PressFocusedButtonsWithEnter has to run after the buttons have been made.
 */
#include "platform/window_look.h"

#include <QApplication>
#include <QIcon>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>

// The icons are compiled into this static library; a program that links it must register them.
static void InitIconResources() { Q_INIT_RESOURCE(quillon); }

namespace quillon {
namespace {

class EnterPressesButton : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const auto* key = static_cast<QKeyEvent*>(event);
      if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
          key->modifiers() == Qt::NoModifier && !key->isAutoRepeat()) {
        // The cast holds because the filter is installed on push buttons only. animateClick()
        // emits clicked a moment later, so the button's handler runs after this filter has
        // returned.
        static_cast<QPushButton*>(watched)->animateClick();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }
};

}  // namespace

void PinWindowFont(QWidget* window) {
  QFont font = QApplication::font();
  font.setFamily(font.family());  // marks the family as set, not inherited
  font.setPixelSize(13);
  window->setFont(font);
}

void BlackOnWhite(QPlainTextEdit* box) {
  QPalette palette = box->palette();
  // A palette keeps separate colours for each group; a box that is disabled or in an inactive
  // window would otherwise fall back to the desktop's.
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
    palette.setColor(group, QPalette::Window, Qt::white);
    palette.setColor(group, QPalette::WindowText, Qt::black);
  }
  box->setPalette(palette);
}

void PressFocusedButtonsWithEnter(QWidget* window) {
  auto* filter = new EnterPressesButton(window);
  for (QPushButton* button : window->findChildren<QPushButton*>()) {
    button->setAutoDefault(false);
    button->setDefault(false);
    button->installEventFilter(filter);
  }
}

QIcon ProgramIcon() {
  // The resources must be registered before the first ":/icons" path is read; doing it again on
  // later calls is harmless.
  InitIconResources();
  QIcon icon;
  for (int size : {16, 32, 48, 64, 128, 256})
    icon.addFile(QStringLiteral(":/icons/quillon-%1.png").arg(size), QSize(size, size));
  return icon;
}

}  // namespace quillon
