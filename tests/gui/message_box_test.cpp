// The desktop's message box shows exactly the lines of the program's texts: no word wrap.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include "platform/qt_platform_services.h"

namespace quillon {
namespace {

TEST(PlainMessageBox, ShowsEachLineOfTheTextWhole) {
  const std::string range_warning =
      "INPUT ERROR\r(  Raw score on the Voksian Scale (VOKS):  30.000  )\r"
      "The valid range for raw scores on the Voksian Scale (VOKS) is from  5 to 25  ";
  PlainMessageBox box(QMessageBox::Warning, QStringLiteral("Warning"), range_warning, QMessageBox::Ok);
  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
  ASSERT_NE(label, nullptr);
  EXPECT_FALSE(label->wordWrap());
  const QFontMetrics metrics(label->font());
  const QStringList lines = label->text().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3);  // the three lines of the text, no more
  for (const QString& line : lines)
    EXPECT_LE(metrics.horizontalAdvance(line), label->contentsRect().width()) << line.toStdString();
  EXPECT_LE(label->sizeHint().height(), label->height());
  box.close();
}

}  // namespace
}  // namespace quillon
