/*
 * Keeps the number only as the text of the line edit: value() parses it anew at each call, and
 * setValue() and stepBy() write clamped text back. Typing is checked for characters alone, and the
 * bounds are applied when the focus leaves.
 */
#include "ui/TSpinEdit.h"

#include <QLineEdit>
#include <algorithm>

namespace tessarine {

namespace {

bool ParseWhole(const QString& text, qlonglong* value) {
  // The length limit leaves room for a sign and the 19 digits of the largest 64-bit number.
  if (text.isEmpty() || text.size() > 20) return false;
  bool ok = false;
  *value = text.toLongLong(&ok, 10);
  return ok;
}

}  // namespace

TSpinEdit::TSpinEdit(int minimum, int maximum, int value, QWidget* parent)
    : QAbstractSpinBox(parent), minimum_(minimum), maximum_(maximum) {
  setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
  setKeyboardTracking(true);
  lineEdit()->setText(QString::number(std::clamp(value, minimum, maximum)));
  connect(lineEdit(), &QLineEdit::textChanged, this, &TSpinEdit::textChanged);
}

int TSpinEdit::value() const {
  qlonglong number = 0;
  if (!ParseWhole(text(), &number) || number < INT_MIN || number > INT_MAX) return minimum_;
  return static_cast<int>(number);
}

void TSpinEdit::setValue(int value) {
  const QString text = QString::number(std::clamp(value, minimum_, maximum_));
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

void TSpinEdit::stepBy(int steps) {
  // Widened to 64 bits before adding, so a step near INT_MAX cannot overflow. With a maximum of
  // 100000, a typed 200000 stepped down by one becomes 100000.
  const qlonglong next = std::clamp<qlonglong>(qlonglong(value()) + steps, minimum_, maximum_);
  const QString text = QString::number(next);
  if (lineEdit()->text() != text) lineEdit()->setText(text);
}

QValidator::State TSpinEdit::validate(QString& input, int&) const {
  // Digits with an optional sign: out-of-range numbers may be typed and are only corrected when
  // the focus leaves.
  for (int i = 0; i < input.size(); ++i) {
    const QChar c = input[i];
    // isDigit() also accepts digits of other scripts, hence the ASCII test; a sign passes only at
    // index 0, so "-5" is accepted and "5-" is not.
    if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && (c == u'-' || c == u'+'))) {
      return QValidator::Invalid;
    }
  }
  return QValidator::Acceptable;
}

void TSpinEdit::fixup(QString&) const {}

QAbstractSpinBox::StepEnabled TSpinEdit::stepEnabled() const {
  StepEnabled enabled = StepNone;
  const int v = value();
  if (v < maximum_) enabled |= StepUpEnabled;
  if (v > minimum_) enabled |= StepDownEnabled;
  return enabled;
}

void TSpinEdit::focusOutEvent(QFocusEvent* event) {
  // Corrected before the base class handles the event, so that it works on the final text.
  ClampText();
  QAbstractSpinBox::focusOutEvent(event);
}

void TSpinEdit::ClampText() {
  const int v = value();
  if (v < minimum_ || v > maximum_) setValue(v);
}

}  // namespace tessarine
