// ResultBox: a result page's read-only box of addresses, one per line, every line ended by CR LF.
//
// A text document spends microseconds on each line it takes, which on a folder rich in addresses
// is more than the scan that finds them. This box keeps its text as UTF-8 in blocks of a fixed
// size with the offset where each line starts, and lays out only the lines in view, so taking a
// line costs an append that never moves what is there: with millions of lines, one string would
// be copied as it grows and hold every character twice. The whole text is made only when it is
// asked for; the clipboard and Export read the blocks themselves.
// What a user does with a read-only text box works as usual: selecting by mouse and keyboard,
// copying, the context menu, scrolling both ways, and screen readers reading the text.
//
// Positions and lengths count UTF-16 code units over the text, line breaks included (two each).
// The text ends with an empty line after the last line break, where the cursor can stand, so that
// a selection can cover the whole text. UI thread only.
#pragma once

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QByteArray>
#include <QClipboard>
#include <QString>
#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "ui/BlockSupply.h"
#include "ui/LineStarts.h"

class QIODevice;
class QMimeData;
class QTextLayout;

namespace tessarine {

// A copy of one line, offering what a view of it would.
struct LineText : QString {
  QString toString() const { return *this; }
};

// The text's blocks of UTF-8. A byte once written never changes, and a block never moves.
using TextBlocks = std::vector<std::shared_ptr<char[]>>;

// A part of a box's text as UTF-8, apart from the box: it shares the box's blocks, whose bytes
// never change once written, so that it can be written out on another thread while the box
// goes on taking lines, is cleared or is gone.
class Utf8Part {
 public:
  qsizetype size() const { return bytes_.isNull() ? to_ - from_ : bytes_.size(); }
  // Writes the part to the device; false when the device fails. Any thread.
  bool WriteTo(QIODevice& device) const;

 private:
  friend class ResultBox;
  TextBlocks blocks_;
  qsizetype from_ = 0, to_ = 0;  // the bytes in the blocks
  QByteArray bytes_;             // the part itself, for one that splits a character in two
};

class ResultBox : public QAbstractScrollArea {
  Q_OBJECT

 public:
  explicit ResultBox(QWidget* parent = nullptr);
  ~ResultBox() override;

  // Adds a last line holding the UTF-8 text, then CR LF.
  void AppendLine(std::string_view utf8);
  void Clear();

  // Every line followed by CR LF; made anew at each call, in time linear in its length.
  QString Text() const { return Mid(0, Size()); }
  // The length of Text().
  qsizetype Size() const { return starts_.back(); }
  qsizetype LineCount() const { return static_cast<qsizetype>(starts_.size()) - 1; }
  // A line without its line break; the empty line after the last break is line LineCount().
  LineText Line(qsizetype line) const;
  // The part of Text() from start on, both limited to the text.
  QString Mid(qsizetype start, qsizetype length) const;
  // That part as UTF-8, to be written on any thread; costs no copy of the text.
  Utf8Part Utf8(qsizetype start, qsizetype length) const;
  // Puts that part on the clipboard as Unicode text. The clipboard shares the box's blocks and
  // makes the text only when it is pasted, so a copy of millions of lines costs no time.
  void CopyToClipboard(qsizetype start, qsizetype length,
                       QClipboard::Mode mode = QClipboard::Clipboard) const;

  qsizetype SelectionStart() const { return std::min(anchor_, position_); }
  qsizetype SelectionLength() const { return std::abs(position_ - anchor_); }
  QString SelectedText() const { return Mid(SelectionStart(), SelectionLength()); }
  // Selects from start on, both limited to the text; the cursor goes to the selection's end. The
  // view stays where it is.
  void SetSelection(qsizetype start, qsizetype length);
  qsizetype CursorPosition() const { return position_; }
  void SelectAll() { SetSelection(0, Size()); }
  // The selected text is the whole text.
  bool AllSelected() const { return SelectionLength() == Size(); }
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
  // Tells screen readers of a slice of the text removed or the lines added that they have not
  // heard of; false when more remain.
  bool AnnounceNewLines();
  // The length of the text that screen readers were told of.
  qsizetype Announced() const { return starts_[announcedLines_]; }
  void ScheduleSync();

  // Where a line's UTF-8 starts in the blocks.
  qsizetype ByteStart(qsizetype line) const;
  // The byte where a position of the text falls; false when it splits a character in two.
  bool ByteAt(qsizetype position, qsizetype& byte) const;
  void AppendBytes(const char* bytes, qsizetype size);
  // The UTF-8 of the lines from first to before last, line breaks included, as text.
  QString Decoded(qsizetype first, qsizetype last) const;
  // A line with its line break; the empty last line as an empty string.
  QString LineWithBreak(qsizetype line) const;

  // The text as UTF-8, every line followed by CR LF, in blocks of a fixed size that never move;
  // a line may go on from one block into the next. Shared with what the clipboard holds.
  TextBlocks blocks_;
  BlockSupply blockSupply_;  // where the blocks come from
  qsizetype bytes_ = 0;      // bytes of the text
  LineStarts starts_;        // where each line starts, and the end of the text
  // The lines with a character outside ASCII, whose UTF-8 is longer than their UTF-16, in
  // order: the line and how many more bytes than UTF-16 units it and those before it take.
  struct WideLine {
    qsizetype line;
    qsizetype extraBytes;
  };
  std::vector<WideLine> wide_;
  qsizetype anchor_ = 0;
  qsizetype position_ = 0;
  qreal widest_ = 0;                       // the widest line, in pixels
  std::array<qreal, 128> asciiAdvance_{};  // of the box's font
  qreal widestAscii_ = 0;                  // the largest of them
  // The lines, the empty last one included, that the scroll bars and screen readers know of.
  qsizetype syncedLines_ = 1;
  qsizetype announcedLines_ = 0;  // the lines screen readers were told of
  // The length of the text that Clear removed and screen readers were not yet told was removed:
  // they hear of it in slices, the end first, before they hear of new lines.
  qsizetype unannouncedRemoval_ = 0;
  QBasicTimer syncTimer_;
  QBasicTimer dragScroll_;
  bool dragging_ = false;
};

}  // namespace tessarine
