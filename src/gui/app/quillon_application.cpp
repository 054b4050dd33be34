/*
 * Keeps an exception thrown in an event handler from leaving the event loop, and hands the
 * system's decimal separator to the number formatting.
 */
#include "app/quillon_application.h"

#include <QLocale>
#include <exception>

#include "text/number_format.h"

namespace quillon {

QuillonApplication::QuillonApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuillonApplication::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& error) {
    if (ui_) ui_->ShowError(error.what());
  } catch (...) {
    if (ui_) ui_->ShowError("Unexpected error");
  }
  return true;
}

void AdoptLocaleDecimalSeparator() {
  const QString point = QLocale::system().decimalPoint();
  // A comma (44) is adopted; the Arabic separator U+066B (1643) is not, and the setting stays
  // unchanged.
  if (point.size() == 1 && point.at(0).unicode() < 128)
    SetDecimalSeparator(static_cast<char>(point.at(0).unicode()));
}

}  // namespace quillon
