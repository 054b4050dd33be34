// Widget tests run offscreen. A watchdog fails the test that opens a real modal box (every box
// should go through the fake platform) and closes the box, so that nothing hangs.
#include <gtest/gtest.h>

#include <QDialog>
#include <QFont>
#include <QTimer>

#include "app/quillon_application.h"

namespace {

// The offscreen platform cannot raise windows and says so each time; nothing else is dropped.
QtMessageHandler g_previous_handler = nullptr;

void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QLatin1String("does not support raise()"))) return;
  if (g_previous_handler) g_previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  g_previous_handler = qInstallMessageHandler(QuietMessages);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  quillon::QuillonApplication app(argc, argv);
  QFont font = QApplication::font();
  font.setPixelSize(13);
  QApplication::setFont(font);
  ::testing::InitGoogleTest(&argc, argv);

  QTimer watchdog;
  QObject::connect(&watchdog, &QTimer::timeout, [] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ADD_FAILURE() << "unexpected modal window: " << modal->windowTitle().toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();
      else
        modal->close();
    }
  });
  watchdog.start(200);
  return RUN_ALL_TESTS();
}
