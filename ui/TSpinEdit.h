// The spin box of the size limit. Unlike QSpinBox it lets the user type any whole number, even
// one outside its bounds, and brings the value back within them only when the focus leaves; a
// text that is not a whole number counts as the minimum. UI thread only.
#pragma once

#include <QAbstractSpinBox>

namespace tessarine {

class TSpinEdit : public QAbstractSpinBox {
  Q_OBJECT
 public:
  TSpinEdit(int minimum, int maximum, int value, QWidget* parent = nullptr);

  // The text read as a whole number, or the minimum when it is not one.
  int value() const;
  // Clamps to the bounds; the text changes (and textChanged fires) only when it differs.
  void setValue(int value);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }

  void stepBy(int steps) override;
  QValidator::State validate(QString& input, int& pos) const override;
  void fixup(QString& input) const override;

 signals:
  void textChanged(const QString& text);

 protected:
  StepEnabled stepEnabled() const override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  void ClampText();
  int minimum_;
  int maximum_;
};

}  // namespace tessarine
