// The windows on any desktop: a dark colour scheme, a larger desktop font set after start, a
// screen reader, Enter on a focused button, the icon.
#include <QAccessible>
#include <QGroupBox>
#include <QLabel>

#include "gui/gui_fixture.h"

namespace quillon::testing {
namespace {

// Relative luminance as WCAG 2 defines it: each sRGB channel, from 0 to 1, is made linear, then
// weighted by how bright the eye finds it. The weights add up to 1, so white gives 1 and black 0.
double Luminance(const QColor& c) {
  auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// WCAG 2 contrast ratio.
double Contrast(const QColor& a, const QColor& b) {
  // The lighter colour goes on top whichever argument it is, so the order does not matter. Black
  // and white give 1.05 / 0.05 = 21, the highest ratio there is.
  const double la = Luminance(a), lb = Luminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Palette and font belong to the whole application, so a change made by one test would reach every
// later one. The fixture keeps both as they were when it was constructed, before the test body
// runs, and puts them back in TearDown.
class DesktopLookTest : public WindowsTest {
 protected:
  void TearDown() override {
    QApplication::setPalette(saved_palette_);
    QApplication::setFont(saved_font_);
    WindowsTest::TearDown();
  }
  QPalette saved_palette_ = QApplication::palette();
  QFont saved_font_ = QApplication::font();
};

TEST_F(DesktopLookTest, TextBoxesStayBlackOnWhiteUnderADarkScheme) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  QPalette dark;
  dark.setColor(QPalette::Window, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::WindowText, Qt::white);
  dark.setColor(QPalette::Base, QColor(0x2a, 0x2a, 0x2a));
  dark.setColor(QPalette::Text, Qt::white);
  dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
  dark.setColor(QPalette::ButtonText, Qt::white);
  QApplication::setPalette(dark);
  QApplication::processEvents();
  for (QPlainTextEdit* box : {Box(), Notes()})
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      const QPalette p = box->palette();
      // 7 is the WCAG 2 enhanced level for normal text. Both colour groups are checked because a
      // palette holds separate colours for a window in the background.
      EXPECT_GE(Contrast(p.color(group, QPalette::Text), p.color(group, QPalette::Base)), 7.0)
          << box->objectName().toStdString();
    }
}

TEST_F(DesktopLookTest, ALargerDesktopFontAfterStartClipsNoText) {
  QFont large = QApplication::font();
  large.setPointSize(14);
  QApplication::setFont(large);
  QApplication::processEvents();
  for (QWidget* window : {static_cast<QWidget*>(worksheet.get()), static_cast<QWidget*>(results.get())}) {
    // The results window has not been shown yet; polishing gives it the style and font it would
    // otherwise get only on first show.
    window->ensurePolished();
    for (QWidget* w : window->findChildren<QWidget*>()) {
      if (!qobject_cast<QLabel*>(w) && !qobject_cast<QAbstractButton*>(w)) continue;
      // A wrapping label can break its text over more lines, so its preferred width is no minimum.
      if (auto* label = qobject_cast<QLabel*>(w); label && label->wordWrap()) continue;
      // isHidden is true only for widgets hidden themselves. Children of the unshown results
      // window are still checked, which a test of isVisible would skip.
      if (w->isHidden()) continue;
      // The hint is the room the widget wants for its text in the new font; a smaller actual size
      // would clip it.
      const QSize hint = w->sizeHint();
      EXPECT_LE(hint.width(), w->width()) << w->objectName().toStdString();
      EXPECT_LE(hint.height(), w->height()) << w->objectName().toStdString();
    }
  }
}

TEST_F(DesktopLookTest, EveryControlTheTabKeyReachesHasAName) {
  ComputeFor("Age_group_0", "Gender_Group_0", "12");
  for (QWidget* window : {static_cast<QWidget*>(worksheet.get()), static_cast<QWidget*>(results.get())})
    for (QWidget* w : window->findChildren<QWidget*>()) {
      // Focus policies are bit sets: StrongFocus and WheelFocus contain the TabFocus bit too, so
      // this mask catches them all.
      if (!(w->focusPolicy() & Qt::TabFocus) || w->isHidden()) continue;
      QAccessibleInterface* a = QAccessible::queryAccessibleInterface(w);
      ASSERT_NE(a, nullptr);
      EXPECT_FALSE(a->text(QAccessible::Name).trimmed().isEmpty()) << w->objectName().toStdString();
    }
}

TEST_F(DesktopLookTest, EnterOnAFocusedButtonPressesIt) {
  Choose("Age_group_0");
  Choose("Gender_Group_0");
  RawScore()->setText("12");
  RawScore()->setFocus();
  QTest::keyClick(RawScore(), Qt::Key_Return);  // the raw-score field has no default button
  // Enter in the field must have computed nothing: the worksheet is still up and the results are
  // empty.
  EXPECT_TRUE(worksheet->isVisible());
  EXPECT_TRUE(results->IsEmpty());
  auto* compute = W<QPushButton>("cmdCompute");
  compute->setFocus();
  QTest::keyClick(compute, Qt::Key_Return);
  // The press is animated: the click comes when the animation ends. The limit only ends a hang.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !results->IsEmpty(); }, 120000));
  EXPECT_TRUE(results->isVisible());
  // A default button would take Enter from the raw-score field, so none may be one.
  for (QPushButton* b : worksheet->findChildren<QPushButton*>()) EXPECT_FALSE(b->isDefault());
}

TEST_F(DesktopLookTest, TheWindowsCarryTheIcon) {
  EXPECT_FALSE(worksheet->windowIcon().isNull());
  EXPECT_FALSE(results->windowIcon().isNull());
  // An icon can be non-null and still have nothing to draw; asking for a 32 by 32 pixmap shows
  // that it has.
  EXPECT_FALSE(worksheet->windowIcon().pixmap(32, 32).isNull());
}

}  // namespace
}  // namespace quillon::testing
