// ResultBox: a result page's read-only box of addresses, one per line, every line ended by CR LF.
//
// A text document spends microseconds on each line it takes, which on a folder rich in addresses
// is more than the scan that finds them. This box keeps its text as one string with the offset
// where each line starts and lays out only the lines in view, so taking a line costs an append.
// What a user does with a read-only text box works as usual: selecting by mouse and keyboard,
// copying, the context menu, scrolling both ways, and screen readers reading the text.
//
// Positions and lengths count UTF-16 code units over the text, line breaks included (two each).
// The text ends with an empty line after the last line break, where the cursor can stand, so that
// a selection can cover the whole text. UI thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>
#include <vector>

class QTextLayout;

namespace tessarine {

class ResultBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ResultBox(QWidget* parent = nullptr);
  ~ResultBox() override;

  // Adds a last line holding the UTF-8 text, then CR LF.
  void AppendLine(std::string_view utf8);
  void Clear();

  // Every line followed by CR LF.
  const QString& Text() const { return text_; }
  qsizetype LineCount() const { return static_cast<qsizetype>(starts_.size()) - 1; }
  // A line without its line break; the empty line after the last break is line LineCount().
  QStringView Line(qsizetype line) const;

  qsizetype SelectionStart() const { return std::min(anchor_, position_); }
  qsizetype SelectionLength() const { return std::abs(position_ - anchor_); }
  QString SelectedText() const { return text_.mid(SelectionStart(), SelectionLength()); }
  // Selects from start on, both limited to the text; the cursor goes to the selection's end. The
  // view stays where it is.
  void SetSelection(qsizetype start, qsizetype length);
  qsizetype CursorPosition() const { return position_; }
  void SelectAll() { SetSelection(0, text_.size()); }
  // The selected text is the whole text.
  bool AllSelected() const { return SelectionLength() == text_.size(); }
  // Puts the selection on the clipboard, as its copy command does; nothing when none.
  void Copy() const;

  // Where the line starting at an offset is drawn, in the viewport's coordinates, and the offset
  // that a point of the viewport stands for.
  QRect CharacterRect(qsizetype offset) const;
  qsizetype PositionAt(QPoint point) const;
  // Scrolls as little as needed to show the offset.
  void EnsureVisible(qsizetype offset);

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  enum class Motion {
    kLeft,
    kRight,
    kUp,
    kDown,
    kPageUp,
    kPageDown,
    kLineStart,
    kLineEnd,
    kTextStart,
    kTextEnd,
  };

  qsizetype LineOf(qsizetype offset) const;
  qsizetype LineEnd(qsizetype line) const;
  // The line's column for an offset; an offset between CR and LF stands for the line's end.
  qsizetype ColumnOf(qsizetype line, qsizetype offset) const;
  void LayOut(qsizetype line, QTextLayout& layout) const;
  int LineHeight() const;
  int VisibleLines() const;
  qreal LeftEdge() const;
  qsizetype Moved(Motion motion) const;
  void MoveCursor(qsizetype position, bool extend);
  void SelectionMoved();
  // The width a line needs; measured glyph by glyph from a table for plain ASCII.
  qreal EstimatedWidth(QStringView line) const;
  void MeasureFont();
  // Brings the scroll bars and screen readers up to date with the lines added since the last
  // time.
  void SyncScrollBars();
  void AnnounceNewLines();
  // The length of the text that screen readers were told of.
  qsizetype Announced() const { return starts_[syncedLines_ - 1]; }
  void ScheduleSync();

  QString text_;
  std::vector<qsizetype> starts_{0};  // where each line starts, and the end of the text
  qsizetype anchor_ = 0;
  qsizetype position_ = 0;
  qreal widest_ = 0;                       // the widest line, in pixels
  std::array<qreal, 128> asciiAdvance_{};  // of the box's font
  // The lines, the empty last one included, that the scroll bars and screen readers know of.
  qsizetype syncedLines_ = 1;
  QBasicTimer syncTimer_;
  QBasicTimer dragScroll_;
  bool dragging_ = false;
};

}  // namespace tessarine
