#include "platform/qt_platform_services.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>

#include "platform/save_folder.h"

namespace quillon {
namespace {

void ShowBox(QMessageBox::Icon icon, const char* title, const std::string& text) {
  PlainMessageBox box(icon, QString::fromLatin1(title), text, QMessageBox::Ok);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace

PlainMessageBox::PlainMessageBox(Icon icon, const QString& title, const std::string& text,
                                 StandardButtons buttons)
    // The program's texts break lines with a lone carriage return; the box wants a line feed.
    : QMessageBox(icon, title, QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                  buttons) {}

// QMessageBox sizes itself on showing and on every layout request, turning word wrap on for any
// line wider than about 420 pixels. The texts' own line breaks are the only ones wanted, so the
// box is sized to its unwrapped text instead, after QMessageBox and in its place.
void PlainMessageBox::showEvent(QShowEvent* event) {
  QMessageBox::showEvent(event);
  FitUnwrapped();
}

bool PlainMessageBox::event(QEvent* event) {
  if (event->type() != QEvent::LayoutRequest) return QMessageBox::event(event);
  const bool handled = QDialog::event(event);
  FitUnwrapped();
  return handled;
}

void PlainMessageBox::FitUnwrapped() {
  auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  if (label == nullptr || layout() == nullptr) return;
  label->setWordWrap(false);
  layout()->activate();
  setFixedSize(layout()->totalSizeHint().expandedTo(layout()->totalMinimumSize()));
}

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
  PlainMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), text,
                      QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> QtPlatformServices::AskSaveFileName(const std::string& proposal,
                                                               const std::string& filter) {
  QFileDialog dialog(nullptr);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilter(QString::fromStdString(filter));
  dialog.setDefaultSuffix(QString());  // a name typed without an extension is kept as typed
  const std::string folder = ChooseSaveFolder(
      proposal, last_save_folder_,
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString(),
      QDir::homePath().toStdString());
  if (!folder.empty()) dialog.setDirectory(QString::fromStdString(folder));
  dialog.selectFile(QFileInfo(QString::fromStdString(proposal)).fileName());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  const QString chosen = dialog.selectedFiles().first();
  last_save_folder_ = QFileInfo(chosen).absolutePath().toStdString();
  return chosen.toStdString();
}

}  // namespace quillon
