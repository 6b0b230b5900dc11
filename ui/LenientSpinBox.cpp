/*
 * A spin box whose line edit is the only store of its value: value() parses the text on each call,
 * and setting or stepping writes new text. Each text change raises an accessibility event and then
 * textChanged. Validation looks at characters only, so a typed number may stay out of range until
 * the focus leaves.
 */
#include "ui/LenientSpinBox.h"

#include <QAccessible>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <algorithm>

namespace tessarine {

namespace {

// False for empty, malformed or overlong text; 20 characters hold the longest qlonglong, 19 digits
// and a sign.
bool ParseWhole(const QString& text, qlonglong* value) {
  if (text.isEmpty() || text.size() > 20) return false;
  bool ok = false;
  *value = text.toLongLong(&ok, 10);
  return ok;
}

}  // namespace

LenientSpinBox::LenientSpinBox(int minimum, int maximum, int value, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  // Set before the connection below, so the starting value raises no textChanged.
  lineEdit()->setText(QString::number(std::clamp(value, minimum, maximum)));
  connect(lineEdit(), &QLineEdit::textChanged, this, [this](const QString& text) {
    // The value lives in the text, so the change a screen reader follows is raised here.
    QAccessibleValueChangeEvent event(this, this->value());
    QAccessible::updateAccessibility(&event);
    emit textChanged(text);
  });
}

QSize LenientSpinBox::sizeHint() const {
  ensurePolished();
  const QFontMetrics metrics = fontMetrics();
  // As wide as the longer bound, with room for the cursor behind its last digit.
  int width = 0;
  for (const int bound : {minimum_, maximum_}) {
    width = std::max(width, metrics.horizontalAdvance(QString::number(bound) + QLatin1Char(' ')));
  }
  width += 2;
  QStyleOptionSpinBox option;
  initStyleOption(&option);
  const QSize content(width, lineEdit()->sizeHint().height());
  return style()->sizeFromContents(QStyle::CT_SpinBox, &option, content, this);
}

QSize LenientSpinBox::minimumSizeHint() const {
  return QSize(sizeHint().width(), QAbstractSpinBox::minimumSizeHint().height());
}

int LenientSpinBox::value() const {
  qlonglong number = 0;
  // With bounds 1 to 100, a typed 500 gives 500, but 5000000000 does not fit an int and gives 1.
  if (!ParseWhole(text(), &number) || number < INT_MIN || number > INT_MAX) return minimum_;
  return static_cast<int>(number);
}

void LenientSpinBox::setValue(int value) {
  const QString text = QString::number(std::clamp(value, minimum_, maximum_));
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void LenientSpinBox::stepBy(int steps) {
  // The sum is made in 64 bits so that it cannot overflow an int. With bounds 1 to 100, a step of
  // -1 from a typed 500 gives 499, which is clamped to 100.
  const qlonglong next = std::clamp<qlonglong>(qlonglong(value()) + steps, minimum_, maximum_);
  const QString text = QString::number(next);
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

QValidator::State LenientSpinBox::validate(QString& input, int&) const {
  // Digits with an optional sign: out-of-range numbers may be typed and are only corrected when
  // the focus leaves.
  for (int i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+'))) {
      return QValidator::Invalid;
    }
  }
  return QValidator::Acceptable;
}

void LenientSpinBox::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled LenientSpinBox::stepEnabled() const {
  StepEnabled enabled = StepNone;
  const int v = value();
  if (v < maximum_) enabled |= StepUpEnabled;
  if (v > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

void LenientSpinBox::focusOutEvent(QFocusEvent* event) {
  // Comes first because the base class emits editingFinished, whose listeners then find the
  // corrected value.
  ClampText();
  QAbstractSpinBox::focusOutEvent(event);
}

void LenientSpinBox::ClampText() {
  const int v = value();
  // Text that is not a number reads as the minimum, which is in bounds, so it stays as typed.
  if (v < minimum_ || v > maximum_) setValue(v);
}

}  // namespace tessarine
