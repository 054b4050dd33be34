/*
 * Puts the program's messages and its save prompt into Qt dialogs built on the stack and run with
 * exec(), so a call returns only after the user has closed the dialog. The warning, information
 * and error notices share one helper and differ in icon and title. The yes/no question and the
 * save dialog turn the way they were closed into the return value.
 */
#include "platform/qt_platform_services.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>

namespace quillon {
namespace {

// The program's texts break lines with a lone carriage return; the box wants a line feed.
QString BoxText(const std::string& text) {
  return QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

void ShowBox(QMessageBox::Icon icon, const char* title, const std::string& text) {
  QMessageBox box(icon, QString::fromLatin1(title), BoxText(text), QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace

void QtPlatformServices::Beep() { QApplication::beep(); }

void QtPlatformServices::ShowWarning(const std::string& text) {
  ShowBox(QMessageBox::Warning, "Warning", text);
}

void QtPlatformServices::ShowInformation(const std::string& text) {
  ShowBox(QMessageBox::Information, "Information", text);
}

void QtPlatformServices::ShowError(const std::string& text) {
  ShowBox(QMessageBox::Critical, "Error", text);
}

bool QtPlatformServices::Confirm(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), BoxText(text),
                  QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::Yes);
  // Escape gives No although the default button is Yes, so dismissing the question never counts as
  // consent.
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtPlatformServices::AskSaveFileName(const std::string& proposal) {
  QFileDialog dialog(nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QStringLiteral("*.txt"));
  dialog.setDefaultSuffix(QString());  // a name typed without an extension is kept as typed
  dialog.selectFile(QString::fromStdString(proposal));
  // A cancelled dialog becomes nullopt, which a caller can tell apart from a chosen name.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().first().toStdString();
}

}  // namespace quillon
