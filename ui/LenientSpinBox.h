// The spin box of the size limit. Unlike QSpinBox it lets the user type any whole number, even
// one outside its bounds, and brings the value back within them only when the focus leaves; a
// text that is not a whole number counts as the minimum. Screen readers read and set its value,
// bounds and step through the properties below, as for any spin box; a value they set goes
// through setValue and so reaches textChanged like typing does. UI thread only.
#pragma once

#include <QAbstractSpinBox>

namespace tessarine {

class LenientSpinBox : public QAbstractSpinBox {
  Q_OBJECT
  Q_PROPERTY(int value READ value WRITE setValue USER true)
  Q_PROPERTY(int minimum READ minimum CONSTANT)
  Q_PROPERTY(int maximum READ maximum CONSTANT)
  Q_PROPERTY(int stepSize READ stepSize CONSTANT)
 public:
  LenientSpinBox(int minimum, int maximum, int value, QWidget* parent = nullptr);

  // The text read as a whole number, or the minimum when it is not one.
  int value() const;
  // Clamps to the bounds; the text changes (and textChanged fires) only when it differs.
  void setValue(int value);
  int minimum() const { return minimum_; }
  int maximum() const { return maximum_; }
  int stepSize() const { return 1; }

  // Wide enough for the text of either bound, whole, beside the arrows.
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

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
