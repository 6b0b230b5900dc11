/*
 * Shows a growing list of text lines in a read-only, selectable scroll view. The text is kept as
 * UTF-8 in fixed-size blocks, while positions count UTF-16 units; starts_ maps lines to units, and
 * wide_ holds the correction to bytes for lines that are not pure ASCII. AppendLine stores a line
 * and starts a timer, whose tick runs SyncScrollBars to update the ranges, repaint and tell screen
 * readers. Keys and mouse set anchor_ and position_ through MoveCursor, and painting lays out just
 * the lines in view. Clear must drop blocks, line starts and corrections together, since each is
 * read by way of the others.
 */
#include "ui/ResultBox.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QFontMetricsF>
#include <QIODevice>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextLayout>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace tessarine {

namespace {

// Space between the frame and the text, as a text box leaves it.
constexpr int kMargin = 4;
// How often the scroll bars and the view catch up with the lines a running scan adds.
constexpr int kSyncInterval = 50;
// How often a drag past the view's edge scrolls on.
constexpr int kDragScrollInterval = 50;
// Pixels that one click on the horizontal scroll bar's arrow moves the view.
constexpr int kHorizontalStep = 20;
// The text's blocks: large enough that a million lines take a few hundred, small enough that
// the last one, partly filled, costs little.
constexpr qsizetype kBlockBytes = qsizetype{1} << 20;
// A huge page has to split into whole blocks, with no remainder.
static_assert(BlockSupply::kHugePageBytes % kBlockBytes == 0);
// Screen readers hear of the lines a scan adds in slices of this many UTF-16 units at most, and
// for this long at a time before the window gets its turn again: a slice travels to them in
// one message, and a message of hundreds of megabytes would stop the window and them.
constexpr qsizetype kAnnounceUnits = 64 * 1024;
// The clock is read before a slice, not during one, so the last slice may run past this.
constexpr qint64 kAnnounceBudgetMs = 15;

using Blocks = TextBlocks;

// Calls take(data, size) for each block's part of the bytes from `from` to `to`, in order.
template <typename Take>
void ForEachPiece(const Blocks& blocks, qsizetype from, qsizetype to, Take&& take) {
  // An empty range makes no call. From 1048570 to 1048580, the first pass takes 6 bytes at the end
  // of block 0 and the second takes 4 at the start of block 1.
  while (from < to) {
    const qsizetype at = from % kBlockBytes;
    const qsizetype size = std::min(to - from, kBlockBytes - at);
    take(blocks[static_cast<size_t>(from / kBlockBytes)].get() + at, size);
    from += size;
  }
}

// Appends the bytes from `from` to `to`, UTF-8 that makes `units` UTF-16 units, to the text.
void AppendDecoded(QString& text, const Blocks& blocks, qsizetype from, qsizetype to,
                   qsizetype units) {
  // Whatever the text already holds stays in front. The units must not be too few, since the
  // decoder writes straight into the space made here.
  const qsizetype old = text.size();
  text.resize(old + units);
  // A character may lie across two blocks; the decoder keeps its first bytes until the rest.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
  // Taken after the resize, which may move the buffer.
  QChar* const begin = text.data() + old;
  QChar* end = begin;
  ForEachPiece(blocks, from, to, [&](const char* data, qsizetype size) {
    end = decoder.appendToBuffer(end, QByteArrayView(data, size));
  });
  // Cuts off what the decoder left unfilled, should it make fewer units than announced.
  text.truncate(old + (end - begin));
}

// What the clipboard holds of the box: the blocks, shared, and where the copied part lies in
// them. The text is made when it is pasted, and from the blocks as they were copied; a box
// cleared meanwhile has blocks of its own.
class BlocksMimeData : public QMimeData {
 public:
  // Holding the blocks is enough to keep the bytes unchanged: AppendBytes writes only behind the
  // bytes already stored, so lines added after the copy land beyond `to`.
  BlocksMimeData(Blocks blocks, qsizetype from, qsizetype to, qsizetype units)
      : blocks_(std::move(blocks)), from_(from), to_(to), units_(units) {}

  QStringList formats() const override { return {PlainText()}; }
  bool hasFormat(const QString& format) const override { return format == PlainText(); }

 protected:
  // A request for a byte array gets the stored UTF-8 as it is. Other types get a decoded string,
  // which costs about twice the memory for ASCII.
  QVariant retrieveData(const QString& format, QMetaType type) const override {
    if (format != PlainText()) return {};
    if (type.id() == QMetaType::QByteArray) {
      QByteArray bytes;
      bytes.reserve(to_ - from_);
      ForEachPiece(blocks_, from_, to_,
                   [&](const char* data, qsizetype size) { bytes.append(data, size); });
      return bytes;
    }
    QString text;
    AppendDecoded(text, blocks_, from_, to_, units_);
    return text;
  }

 private:
  static QString PlainText() { return QStringLiteral("text/plain"); }
  Blocks blocks_;
  qsizetype from_, to_, units_;
};

// ORs the bytes together, so the top bit survives if one byte had it. Empty text counts as ASCII.
bool IsAscii(std::string_view text) {
  // Without a way out in the middle, the loop goes many bytes at a time.
  unsigned char any = 0;
  for (const char c : text) any |= static_cast<unsigned char>(c);
  return any < 0x80;
}

// Screen readers see the box as the read-only multi-line text box it stands for.
class ResultBoxAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
 public:
  // The text interface works in int offsets while the box counts in qsizetype, so values handed
  // out are clamped to the largest int.
  explicit ResultBoxAccessible(ResultBox* box)
      : QAccessibleWidget(box, QAccessible::EditableText) {}

  // Without this, the text interface would not be found, as the base class knows nothing of it.
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    return state;
  }
  // The value is the whole text, made anew for each request; the name and other texts come from
  // the base class.
  QString text(QAccessible::Text type) const override {
    return type == QAccessible::Value ? Box()->Text() : QAccessibleWidget::text(type);
  }

  // The box has a single selection, number 0. Other numbers and an empty selection give the range
  // 0 to 0.
  void selection(int index, int* start, int* end) const override {
    *start = *end = 0;
    if (index != 0 || Box()->SelectionLength() == 0) return;
    *start = Clamped(Box()->SelectionStart());
    *end = Clamped(Box()->SelectionStart() + Box()->SelectionLength());
  }
  int selectionCount() const override { return Box()->SelectionLength() > 0 ? 1 : 0; }
  void addSelection(int start, int end) override { setSelection(0, start, end); }
  // Leaves the cursor where it is and drops just the selected range.
  void removeSelection(int) override { Box()->SetSelection(Box()->CursorPosition(), 0); }
  // Accepts the ends in either order: 9 and 4 select 5 units from 4. The cursor then stands at the
  // higher end.
  void setSelection(int, int start, int end) override {
    Box()->SetSelection(std::min(start, end), std::abs(end - start));
  }
  int cursorPosition() const override { return Clamped(Box()->CursorPosition()); }
  void setCursorPosition(int position) override { Box()->SetSelection(position, 0); }
  QString text(int start, int end) const override {
    return start < 0 || end < start ? QString() : Box()->Mid(start, end - start);
  }
  int characterCount() const override { return Clamped(Box()->Size()); }
  // The box answers in viewport coordinates, whereas accessibility works in screen coordinates.
  QRect characterRect(int offset) const override {
    const QRect rect = Box()->CharacterRect(offset);
    return QRect(Box()->viewport()->mapToGlobal(rect.topLeft()), rect.size());
  }
  int offsetAtPoint(const QPoint& point) const override {
    return Clamped(Box()->PositionAt(Box()->viewport()->mapFromGlobal(point)));
  }
  // The end goes first and the start second, so that the start is what stays in view when both do
  // not fit.
  void scrollToSubstring(int start, int end) override {
    Box()->EnsureVisible(end);
    Box()->EnsureVisible(start);
  }
  // The text has no formatting, so one run without attributes covers it from start to end.
  QString attributes(int, int* start, int* end) const override {
    *start = 0;
    *end = characterCount();
    return {};
  }

 private:
  ResultBox* Box() const { return static_cast<ResultBox*>(widget()); }
  static int Clamped(qsizetype value) {
    return static_cast<int>(std::min<qsizetype>(value, std::numeric_limits<int>::max()));
  }
};

// Compares the class name before the cast, because the factory is asked about objects of other
// classes too. Null leaves those to the other factories.
QAccessibleInterface* MakeAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(ResultBox::staticMetaObject.className()) && object &&
      object->isWidgetType()) {
    return new ResultBoxAccessible(static_cast<ResultBox*>(object));
  }
  return nullptr;
}

}  // namespace

// MeasureFont comes before SyncScrollBars, which takes the horizontal range from the width
// measured there.
ResultBox::ResultBox(QWidget* parent)
    : QAbstractScrollArea(parent), blockSupply_(static_cast<size_t>(kBlockBytes)) {
  // A static local runs its initializer once, so the factory is installed a single time however
  // many boxes are made.
  static const bool accessible = (QAccessible::installFactory(&MakeAccessible), true);
  (void)accessible;
  setFocusPolicy(Qt::StrongFocus);
  setAttribute(Qt::WA_InputMethodEnabled, false);
  viewport()->setCursor(Qt::IBeamCursor);
  viewport()->setBackgroundRole(QPalette::Base);
  viewport()->setAutoFillBackground(true);
  MeasureFont();
  SyncScrollBars();
}

ResultBox::~ResultBox() = default;

// Gives the line without its two-unit break. The row after the last break is a valid argument too
// and gives empty text, with nothing to chop.
LineText ResultBox::Line(qsizetype line) const {
  QString text = LineWithBreak(line);
  if (line < LineCount()) text.chop(2);
  return LineText{std::move(text)};
}

// Reading starts_[line + 1] is in range here because starts_ has one entry more than there are
// lines: the start of the empty row at the end.
QString ResultBox::LineWithBreak(qsizetype line) const {
  QString text;
  if (line < LineCount()) {
    AppendDecoded(text, blocks_, ByteStart(line), ByteStart(line + 1),
                  starts_[line + 1] - starts_[line]);
  }
  return text;
}

// Takes the lines from `first` up to but not including `last`, with their breaks. `last` may equal
// the line count, which takes in the final line.
QString ResultBox::Decoded(qsizetype first, qsizetype last) const {
  QString text;
  AppendDecoded(text, blocks_, ByteStart(first), ByteStart(last), starts_[last] - starts_[first]);
  return text;
}

// Decodes whole lines and cuts them in UTF-16 units, so a cut between the halves of a surrogate
// pair works here, unlike in ByteAt. With lines "ab" and "cde" the starts are 0, 4 and 9; Mid(1,
// 5) ends at 6 and joins "b" and its break with "cd".
QString ResultBox::Mid(qsizetype start, qsizetype length) const {
  start = std::clamp<qsizetype>(start, 0, Size());
  // Written as a clamp of the length, so a huge length cannot overflow the sum.
  const qsizetype end = start + std::clamp<qsizetype>(length, 0, Size() - start);
  if (start == end) return {};
  const qsizetype first = LineOf(start);
  const qsizetype last = LineOf(end);
  if (first == last) return LineWithBreak(first).mid(start - starts_[first], end - start);
  QString text;
  text.reserve(end - start);
  // First line that is taken whole. It moves on by one if the first line is cut, and the lines
  // from here to `last` are decoded in one go.
  qsizetype whole = first;
  if (start > starts_[first]) {
    text += QStringView(LineWithBreak(first)).mid(start - starts_[first]);
    ++whole;
  }
  AppendDecoded(text, blocks_, ByteStart(whole), ByteStart(last), starts_[last] - starts_[whole]);
  if (end > starts_[last]) text += QStringView(LineWithBreak(last)).left(end - starts_[last]);
  return text;
}

qsizetype ResultBox::ByteStart(qsizetype line) const {
  const auto after =
      std::lower_bound(wide_.begin(), wide_.end(), line,
                       [](const WideLine& wide, qsizetype l) { return wide.line < l; });
  // The entry before the found one carries the sum for earlier lines; the line's own entry must
  // not count, as its extra bytes lie after its start.
  return starts_[line] + (after == wide_.begin() ? 0 : std::prev(after)->extraBytes);
}

// Turns a position from 0 to Size() into a byte offset. It returns false, with `byte` untouched,
// for a position inside a surrogate pair: those two units are one four-byte sequence in UTF-8,
// with no byte boundary between them.
bool ResultBox::ByteAt(qsizetype position, qsizetype& byte) const {
  const qsizetype line = LineOf(position);
  const qsizetype column = position - starts_[line];
  const auto wide = std::lower_bound(wide_.begin(), wide_.end(), line,
                                     [](const WideLine& w, qsizetype l) { return w.line < l; });
  const qsizetype start = starts_[line] + (wide == wide_.begin() ? 0 : std::prev(wide)->extraBytes);
  // A line without an entry is ASCII, where a unit is a byte, so no text has to be decoded.
  if (wide == wide_.end() || wide->line != line) {
    byte = start + column;
    return true;
  }
  const QString text = LineWithBreak(line);
  if (column > 0 && column < text.size() && text[column].isLowSurrogate() &&
      text[column - 1].isHighSurrogate()) {
    return false;
  }
  // Only the part before the column is encoded again to count its bytes: column 1 of "éa" lies 2
  // bytes into the line.
  byte = start + QStringView(text).left(column).toUtf8().size();
  return true;
}

// Copies the bytes behind those stored, over as many blocks as they need. Earlier bytes stay
// untouched, which is what lets the clipboard and Utf8Part share the blocks.
void ResultBox::AppendBytes(const char* bytes, qsizetype size) {
  while (size > 0) {
    // True when the blocks are exactly full, and also at the start, when there are none and no
    // bytes. A new block is thus taken just before it is written to.
    if (static_cast<qsizetype>(blocks_.size()) * kBlockBytes == bytes_) {
      blocks_.push_back(blockSupply_.Take());
    }
    const qsizetype at = bytes_ % kBlockBytes;
    const qsizetype take = std::min(size, kBlockBytes - at);
    std::memcpy(blocks_.back().get() + at, bytes, static_cast<size_t>(take));
    bytes_ += take;
    bytes += take;
    size -= take;
  }
}

// Hands out a range that shares the blocks, so even a very large one costs no copy of its text. It
// stays readable after the box is cleared.
Utf8Part ResultBox::Utf8(qsizetype start, qsizetype length) const {
  start = std::clamp<qsizetype>(start, 0, Size());
  const qsizetype end = start + std::clamp<qsizetype>(length, 0, Size() - start);
  Utf8Part part;
  // An end inside a surrogate pair has no byte offset, so the part gets bytes of its own, in which
  // the lone half becomes a replacement character. The zeroed range makes WriteTo write nothing if
  // those bytes are empty.
  if (!ByteAt(start, part.from_) || !ByteAt(end, part.to_)) {
    part.from_ = part.to_ = 0;
    part.bytes_ = Mid(start, end - start).toUtf8();
    return part;
  }
  part.blocks_ = blocks_;
  return part;
}

// Own bytes, where there are some, take precedence over the shared range. A short write counts as
// a failure.
bool Utf8Part::WriteTo(QIODevice& device) const {
  if (!bytes_.isNull()) return device.write(bytes_) == bytes_.size();
  bool written = true;
  ForEachPiece(blocks_, from_, to_, [&](const char* data, qsizetype size) {
    // After the first failure the && skips the remaining writes, so no later piece follows a gap.
    written = written && device.write(data, size) == size;
  });
  return written;
}

// Usually puts shared blocks on the clipboard, not text. A cut through a surrogate pair cannot be
// given in bytes, so that text is made at once.
void ResultBox::CopyToClipboard(qsizetype start, qsizetype length, QClipboard::Mode mode) const {
  start = std::clamp<qsizetype>(start, 0, Size());
  const qsizetype end = start + std::clamp<qsizetype>(length, 0, Size() - start);
  qsizetype from = 0, to = 0;
  if (!ByteAt(start, from) || !ByteAt(end, to)) {
    QApplication::clipboard()->setText(Mid(start, end - start), mode);
    return;
  }
  // The clipboard takes ownership of the object, and with it a share in the blocks until other
  // content replaces it.
  QApplication::clipboard()->setMimeData(new BlocksMimeData(blocks_, from, to, end - start), mode);
}

// The line must come without a break of its own: two units are added for "\r\n", and MeasureFont
// counts lines by '\n'.
void ResultBox::AppendLine(std::string_view utf8) {
  const auto size = static_cast<qsizetype>(utf8.size());
  if (IsAscii(utf8)) {
    // Most lines cannot be wider than the widest so far, whatever their letters: those are not
    // measured.
    if (static_cast<qreal>(size) * widestAscii_ > widest_) {
      qreal width = 0;
      for (const char c : utf8) width += asciiAdvance_[static_cast<unsigned char>(c)];
      widest_ = std::max(widest_, width);
    }
    AppendBytes(utf8.data(), size);
    // The start of the following line, which is also the new Size().
    starts_.push_back(starts_.back() + size + 2);
  } else {
    // Kept as the UTF-8 of what the line shows, so that bytes and characters always agree.
    const QString line = QString::fromUtf8(utf8.data(), size);
    const QByteArray bytes = line.toUtf8();
    widest_ = std::max(widest_, EstimatedWidth(line));
    const qsizetype before = wide_.empty() ? 0 : wide_.back().extraBytes;
    // Entries hold running sums, so one lookup is enough later. "é" is 2 bytes for 1 unit and
    // gives 1; a following line with one emoji is 4 bytes for 2 units and gives 3. This must
    // precede the push to starts_, while LineCount() is still the new line's index.
    wide_.push_back({LineCount(), before + bytes.size() - line.size()});
    AppendBytes(bytes.constData(), bytes.size());
    starts_.push_back(starts_.back() + line.size() + 2);
  }
  AppendBytes("\r\n", 2);
  ScheduleSync();
}

void ResultBox::Clear() {
  // Screen readers hear of the removal in slices, as of the lines added: the text they knew,
  // with what they were still to hear of an earlier Clear before it.
  if (QAccessible::isActive()) unannouncedRemoval_ += Announced();
  // Given back, not kept: a box of millions of lines holds hundreds of megabytes.
  Blocks().swap(blocks_);
  blockSupply_.Reset();
  bytes_ = 0;
  starts_.Reset();
  std::vector<WideLine>().swap(wide_);
  anchor_ = position_ = 0;
  widest_ = 0;
  // An empty box still has one row, the one the cursor stands in.
  syncedLines_ = 1;
  announcedLines_ = 0;
  // Also starts telling screen readers of the removal, and sets a timer if that does not finish in
  // one turn.
  SyncScrollBars();
  viewport()->update();
  SelectionMoved();
}

// Puts the anchor at the start and the cursor at the end, without scrolling. Values out of range
// are cut: in a text of 10 units, start 8 and length 5 select 8 to 10.
void ResultBox::SetSelection(qsizetype start, qsizetype length) {
  anchor_ = std::clamp<qsizetype>(start, 0, Size());
  position_ = anchor_ + std::clamp<qsizetype>(length, 0, Size() - anchor_);
  SelectionMoved();
}

// With nothing selected, the clipboard keeps what it has.
void ResultBox::Copy() const {
  if (SelectionLength() > 0) CopyToClipboard(SelectionStart(), SelectionLength());
}

qsizetype ResultBox::LineOf(qsizetype offset) const {
  return std::max<qsizetype>(0, starts_.UpperBound(0, starts_.size(), offset) - 1);
}

// The position before the line's break. The last row has no break, so it ends where it starts.
qsizetype ResultBox::LineEnd(qsizetype line) const {
  return line + 1 < static_cast<qsizetype>(starts_.size()) ? starts_[line + 1] - 2 : starts_[line];
}

// An offset inside the line break counts as the end of the text: in "ab", offset 3 gives column 2,
// a place where a cursor can be drawn.
qsizetype ResultBox::ColumnOf(qsizetype line, qsizetype offset) const {
  return std::clamp<qsizetype>(offset, starts_[line], LineEnd(line)) - starts_[line];
}

// Makes exactly one layout line, even for empty text, so callers can use lineAt(0) without
// checking. Wrapping is off because one row on screen stands for one line of text.
void ResultBox::LayOut(qsizetype line, QTextLayout& layout) const {
  layout.setText(Line(line));
  layout.setFont(font());
  QTextOption option;
  option.setWrapMode(QTextOption::NoWrap);
  layout.setTextOption(option);
  layout.setCacheEnabled(true);
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
}

int ResultBox::LineHeight() const {
  // At least 1, as PositionAt and VisibleLines divide by it.
  return std::max(1, fontMetrics().lineSpacing());
}

int ResultBox::VisibleLines() const {
  // Counts whole rows, without one cut off at the bottom. The minimum of 1 keeps paging and
  // EnsureVisible moving in a view too low for a row.
  return std::max(1, (viewport()->height() - kMargin) / LineHeight());
}

// Where column 0 lies in the viewport: 4 when not scrolled, and 4 - 60 = -56 after scrolling 60
// pixels.
qreal ResultBox::LeftEdge() const {
  return kMargin - horizontalScrollBar()->value();
}

// Gives viewport coordinates, which may lie outside the view when the line is scrolled away.
QRect ResultBox::CharacterRect(qsizetype offset) const {
  offset = std::clamp<qsizetype>(offset, 0, Size());
  const qsizetype line = LineOf(offset);
  const auto column = static_cast<int>(ColumnOf(line, offset));
  QTextLayout layout;
  LayOut(line, layout);
  const QTextLine row = layout.lineAt(0);
  const qreal x = row.cursorToX(column);
  // At the end of a line there is no next character, so the box is as wide as a space.
  const qreal next = column < layout.text().size() ? row.cursorToX(column + 1)
                                                   : x + fontMetrics().horizontalAdvance(u' ');
  const int top = kMargin + static_cast<int>((line - verticalScrollBar()->value()) * LineHeight());
  // In right-to-left text the next cursor place lies to the left, hence the smaller x and the
  // absolute width.
  return QRect(static_cast<int>(std::floor(LeftEdge() + std::min(x, next))), top,
               std::max(1, static_cast<int>(std::ceil(std::abs(next - x)))), LineHeight());
}

qsizetype ResultBox::PositionAt(QPoint point) const {
  // Floor, not a plain cast: with rows 16 high, y = -3 gives -7 / 16, which must become row -1,
  // the one above the view, and not row 0. Dragging past the top depends on this.
  const auto row = static_cast<qsizetype>(std::floor(double(point.y() - kMargin) / LineHeight()));
  const qsizetype line =
      std::clamp<qsizetype>(verticalScrollBar()->value() + row, 0, starts_.size() - 1);
  QTextLayout layout;
  LayOut(line, layout);
  const int column = layout.lineAt(0).xToCursor(point.x() - LeftEdge());
  // Ends at the line's text, so a point to the right of it does not land inside the break.
  return starts_[line] + std::clamp<qsizetype>(column, 0, LineEnd(line) - starts_[line]);
}

// Scrolls as little as needed in both directions.
void ResultBox::EnsureVisible(qsizetype offset) {
  // The ranges may lag behind the newest lines until the timer fires, and a scroll bar cuts a
  // value to its range. Without this, a jump to the end could stop short.
  SyncScrollBars();
  offset = std::clamp<qsizetype>(offset, 0, Size());
  const qsizetype line = LineOf(offset);
  QScrollBar* vertical = verticalScrollBar();
  if (line < vertical->value()) {
    vertical->setValue(static_cast<int>(line));
  } else if (line >= vertical->value() + VisibleLines()) {
    vertical->setValue(static_cast<int>(line - VisibleLines() + 1));
  }
  QTextLayout layout;
  LayOut(line, layout);
  // Measured from the left edge of the scrolled content, not of the viewport, so that it compares
  // directly with the scroll value.
  const qreal x = kMargin + layout.lineAt(0).cursorToX(static_cast<int>(ColumnOf(line, offset)));
  QScrollBar* horizontal = horizontalScrollBar();
  const int width = viewport()->width();
  if (x - kMargin < horizontal->value()) {
    horizontal->setValue(static_cast<int>(x) - kMargin);
  } else if (x + kMargin > horizontal->value() + width) {
    horizontal->setValue(static_cast<int>(std::ceil(x)) + kMargin - width);
  }
}

// Works out where a motion leads from position_ and changes nothing; MoveCursor applies it. The
// column comes from the current position each time, so after passing through a short line, the
// cursor keeps that line's smaller column.
qsizetype ResultBox::Moved(Motion motion) const {
  const qsizetype line = LineOf(position_);
  const qsizetype last = static_cast<qsizetype>(starts_.size()) - 1;
  const qsizetype column = ColumnOf(line, position_);
  // The cursor's place with a position inside a line break moved back to the end of the text.
  const qsizetype at = starts_[line] + column;
  // Up and down keep the column where the target line is long enough.
  auto onLine = [&](qsizetype target) {
    target = std::clamp<qsizetype>(target, 0, last);
    return std::min(starts_[target] + column, LineEnd(target));
  };
  switch (motion) {
    case Motion::kLeft: {
      // Going to the end of the previous line steps over both units of the break at once.
      if (column == 0) return line > 0 ? LineEnd(line - 1) : at;
      // A character outside the basic plane is one step, not two.
      const QString text = Line(line);
      return at -
             (column >= 2 && text[column - 1].isLowSurrogate() && text[column - 2].isHighSurrogate()
                  ? 2
                  : 1);
    }
    case Motion::kRight: {
      // The last row has no successor, so the cursor stays put there.
      if (at == LineEnd(line)) return line < last ? starts_[line + 1] : at;
      const QString text = Line(line);
      return at + (column + 1 < text.size() && text[column].isHighSurrogate() &&
                           text[column + 1].isLowSurrogate()
                       ? 2
                       : 1);
    }
    case Motion::kUp:
      return onLine(line - 1);
    case Motion::kDown:
      return onLine(line + 1);
    case Motion::kPageUp:
      return onLine(line - VisibleLines());
    case Motion::kPageDown:
      return onLine(line + VisibleLines());
    case Motion::kLineStart:
      return starts_[line];
    case Motion::kLineEnd:
      return LineEnd(line);
    case Motion::kTextStart:
      return 0;
    case Motion::kTextEnd:
      return Size();
  }
  return at;
}

// Expects a position within the text, as Moved and PositionAt give it. With `extend` the anchor
// stays, and the selection runs from it to the new place.
void ResultBox::MoveCursor(qsizetype position, bool extend) {
  position_ = position;
  if (!extend) anchor_ = position;
  EnsureVisible(position);
  SelectionMoved();
}

// To be called after a change to anchor_ or position_: it repaints the selection and the cursor
// and tells screen readers of both.
void ResultBox::SelectionMoved() {
  viewport()->update();
  if (!QAccessible::isActive()) return;
  const qsizetype start = SelectionStart();
  QAccessibleTextSelectionEvent event(this, static_cast<int>(start),
                                      static_cast<int>(start + SelectionLength()));
  event.setCursorPosition(static_cast<int>(position_));
  QAccessible::updateAccessibility(&event);
}

// Sums stored advances for ASCII. The first other character drops the sum and has the font measure
// the whole line, because the table has no entry for it.
qreal ResultBox::EstimatedWidth(QStringView line) const {
  qreal width = 0;
  for (QChar c : line) {
    if (c.unicode() >= asciiAdvance_.size()) {
      return QFontMetricsF(font()).horizontalAdvance(line.toString());
    }
    width += asciiAdvance_[c.unicode()];
  }
  return width;
}

// Fills the table that AppendLine uses and finds the widest line anew, since with another font a
// different line may be the widest. Its cost grows with the whole text.
void ResultBox::MeasureFont() {
  const QFontMetricsF metrics(font());
  for (size_t c = 0; c < asciiAdvance_.size(); ++c) {
    asciiAdvance_[c] = metrics.horizontalAdvance(QChar(static_cast<char16_t>(c)));
  }
  widestAscii_ = *std::max_element(asciiAdvance_.begin(), asciiAdvance_.end());
  // From the bytes, a line of ASCII without making its text.
  widest_ = 0;
  // These live outside the lambda because a line can run on from one block into the next.
  qreal width = 0;
  bool ascii = true;
  qsizetype line = 0;
  ForEachPiece(blocks_, 0, bytes_, [&](const char* data, qsizetype size) {
    for (qsizetype i = 0; i < size; ++i) {
      const auto c = static_cast<unsigned char>(data[i]);
      // The byte of '\n' does not occur inside a multi-byte UTF-8 character, so it marks a line's
      // end reliably.
      if (c == '\n') {
        widest_ = std::max(widest_, ascii ? width : EstimatedWidth(Line(line)));
        width = 0;
        ascii = true;
        ++line;
      } else if (c >= asciiAdvance_.size()) {
        ascii = false;
      } else if (c != '\r') {
        width += asciiAdvance_[c];
      }
    }
  });
}

// Brings scroll ranges, view and screen readers up to the current lines. It runs on the timer, and
// directly where ranges must be right at once, as in EnsureVisible.
void ResultBox::SyncScrollBars() {
  // The timer would otherwise repeat. It is started again at the end if screen readers are still
  // behind.
  syncTimer_.stop();
  const bool announcedAll = AnnounceNewLines();
  const auto rows = static_cast<qsizetype>(starts_.size());
  const int visible = VisibleLines();
  QScrollBar* vertical = verticalScrollBar();
  vertical->setPageStep(visible);
  vertical->setSingleStep(1);
  // The top row at the end of the range leaves the last page filled: 101 rows with 20 visible give
  // a maximum of 81, which shows rows 81 to 100.
  vertical->setRange(0, static_cast<int>(std::min<qsizetype>(std::max<qsizetype>(0, rows - visible),
                                                             std::numeric_limits<int>::max())));
  // The cursor after the widest line stays in view.
  const int contentWidth = static_cast<int>(std::ceil(widest_)) + 2 * kMargin + 1;
  const int width = viewport()->width();
  QScrollBar* horizontal = horizontalScrollBar();
  horizontal->setPageStep(std::max(1, width));
  horizontal->setSingleStep(kHorizontalStep);
  horizontal->setRange(0, std::max(0, contentWidth - width));
  // New lines need drawing only where they come into view.
  if (syncedLines_ != rows && std::min(syncedLines_, rows) <= vertical->value() + visible) {
    viewport()->update();
  }
  syncedLines_ = rows;
  // Screen readers that are behind hear of the rest as soon as the window has had its turn.
  if (!announcedAll) syncTimer_.start(0, this);
}

// Returns true when screen readers are up to date, or when there is nothing to tell them. On false
// the caller comes back for the rest.
bool ResultBox::AnnounceNewLines() {
  const qsizetype lines = LineCount();
  // Only while a screen reader listens; one that starts later reads the text whole and hears
  // of the lines added from then on.
  if (!QAccessible::isActive() || Size() > std::numeric_limits<int>::max() ||
      unannouncedRemoval_ > std::numeric_limits<int>::max()) {
    unannouncedRemoval_ = 0;
    announcedLines_ = lines;
    return true;
  }
  QElapsedTimer clock;
  clock.start();
  // Removal comes before insertion, because the offsets of the new lines count from a text that is
  // already empty.
  while (unannouncedRemoval_ > 0 && clock.elapsed() < kAnnounceBudgetMs) {
    // The removed text is gone: spaces of its length stand for it.
    const qsizetype slice = std::min(unannouncedRemoval_, kAnnounceUnits);
    // Subtracted before the event, so the slice is the tail of what remains. For 150000 units the
    // slices start at 84464, 18928 and 0, and the offsets of the rest stay right.
    unannouncedRemoval_ -= slice;
    QAccessibleTextRemoveEvent event(this, static_cast<int>(unannouncedRemoval_),
                                     QString(slice, QLatin1Char(' ')));
    QAccessible::updateAccessibility(&event);
  }
  while (unannouncedRemoval_ == 0 && announcedLines_ < lines &&
         clock.elapsed() < kAnnounceBudgetMs) {
    // Whole lines, as many as fit in a slice, and at least one.
    const qsizetype announced = Announced();
    // The first line start beyond the slice; the one before it ends the slice. With lines of 1002
    // units from the top, starts_[65] = 65130 still fits and starts_[66] = 66132 does not, so 65
    // lines go out.
    const qsizetype limit =
        starts_.UpperBound(announcedLines_ + 1, lines + 1, announced + kAnnounceUnits);
    // A line longer than a slice puts the limit right at the next start; without the maximum, the
    // loop would make no progress.
    const qsizetype last = std::max<qsizetype>(announcedLines_ + 1, limit - 1);
    QAccessibleTextInsertEvent event(this, static_cast<int>(announced),
                                     Mid(announced, starts_[last] - announced));
    QAccessible::updateAccessibility(&event);
    announcedLines_ = last;
  }
  return unannouncedRemoval_ == 0 && announcedLines_ == lines;
}

void ResultBox::ScheduleSync() {
  // A running timer is left alone: restarting it for each line would put the update off for as
  // long as lines keep coming.
  if (!syncTimer_.isActive()) syncTimer_.start(kSyncInterval, this);
}

bool ResultBox::event(QEvent* event) {
  // The box's own keys come before shortcuts of the window that use the same keys.
  if (event->type() == QEvent::ShortcutOverride) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) {
      // Accepting the override makes Qt send the key on as an ordinary press, which keyPressEvent
      // handles.
      event->accept();
      return true;
    }
  }
  return QAbstractScrollArea::event(event);
}

void ResultBox::paintEvent(QPaintEvent*) {
  QPainter painter(viewport());
  const QPalette::ColorGroup group = isActiveWindow() ? QPalette::Active : QPalette::Inactive;
  const QBrush highlight = palette().brush(group, QPalette::Highlight);
  painter.setPen(palette().color(group, QPalette::Text));
  const int height = LineHeight();
  const qsizetype first = verticalScrollBar()->value();
  // One row more than fits by division, for the row cut off at the bottom, but not past the last
  // row.
  const qsizetype last = std::min<qsizetype>(static_cast<qsizetype>(starts_.size()) - 1,
                                             first + viewport()->height() / height + 1);
  const qsizetype selectionStart = SelectionStart();
  const qsizetype selectionEnd = selectionStart + SelectionLength();
  // The cursor is drawn in this row alone, and only while the box has the focus.
  const qsizetype cursorLine = LineOf(position_);
  const qreal left = LeftEdge();
  const qreal breakWidth = fontMetrics().horizontalAdvance(u' ');
  qreal widest = widest_;
  for (qsizetype line = first; line <= last; ++line) {
    const qsizetype start = starts_[line];
    const qsizetype end = LineEnd(line);
    const QPointF topLeft(left, static_cast<qreal>(kMargin + (line - first) * height));
    QTextLayout layout;
    LayOut(line, layout);
    QList<QTextLayout::FormatRange> selected;
    // Cuts the selection to this row's text, in columns. With starts 0 and 4 and a selection from
    // 1 to 6, row 0 "ab" gets start 1 and length 1, and row 1 gets start 0 and length 2.
    if (selectionStart < end && selectionEnd > start) {
      QTextLayout::FormatRange range;
      range.start = static_cast<int>(std::max(selectionStart, start) - start);
      range.length = static_cast<int>(std::min(selectionEnd, end) - start) - range.start;
      range.format.setBackground(highlight);
      range.format.setForeground(palette().brush(group, QPalette::HighlightedText));
      selected.append(range);
    }
    layout.draw(&painter, topLeft, selected);
    // The real width after shaping, which can differ from the sum of single advances.
    const qreal textWidth = layout.lineAt(0).naturalTextWidth();
    widest = std::max(widest, textWidth);
    // A selection that goes on past the line's end takes its line break, shown as a space.
    if (selectionStart <= end && selectionEnd > end) {
      painter.fillRect(QRectF(topLeft.x() + textWidth, topLeft.y(), breakWidth, height), highlight);
    }
    if (line == cursorLine && hasFocus()) {
      layout.drawCursor(&painter, topLeft, static_cast<int>(ColumnOf(line, position_)));
    }
  }
  // A line that draws wider than its estimate widens the scroll range.
  if (widest > widest_) {
    widest_ = widest;
    // Left to the timer, so the scroll bars do not change in the middle of painting.
    ScheduleSync();
  }
}

void ResultBox::resizeEvent(QResizeEvent* event) {
  QAbstractScrollArea::resizeEvent(event);
  // A new size changes the page steps and how far the view can scroll.
  SyncScrollBars();
}

void ResultBox::changeEvent(QEvent* event) {
  QAbstractScrollArea::changeEvent(event);
  if (event->type() == QEvent::FontChange) {
    // The width must be known before the scroll range is taken from it.
    MeasureFont();
    SyncScrollBars();
    viewport()->update();
  }
}

void ResultBox::keyPressEvent(QKeyEvent* event) {
  struct Binding {
    QKeySequence::StandardKey key;
    Motion motion;
    bool extend;
  };
  // Pairs each motion with a moving and a selecting key. The standard keys stand for the
  // platform's own bindings, so no key codes appear here.
  static constexpr Binding kBindings[] = {
      {QKeySequence::MoveToPreviousChar, Motion::kLeft, false},
      {QKeySequence::SelectPreviousChar, Motion::kLeft, true},
      {QKeySequence::MoveToNextChar, Motion::kRight, false},
      {QKeySequence::SelectNextChar, Motion::kRight, true},
      {QKeySequence::MoveToPreviousLine, Motion::kUp, false},
      {QKeySequence::SelectPreviousLine, Motion::kUp, true},
      {QKeySequence::MoveToNextLine, Motion::kDown, false},
      {QKeySequence::SelectNextLine, Motion::kDown, true},
      {QKeySequence::MoveToPreviousPage, Motion::kPageUp, false},
      {QKeySequence::SelectPreviousPage, Motion::kPageUp, true},
      {QKeySequence::MoveToNextPage, Motion::kPageDown, false},
      {QKeySequence::SelectNextPage, Motion::kPageDown, true},
      {QKeySequence::MoveToStartOfLine, Motion::kLineStart, false},
      {QKeySequence::SelectStartOfLine, Motion::kLineStart, true},
      {QKeySequence::MoveToEndOfLine, Motion::kLineEnd, false},
      {QKeySequence::SelectEndOfLine, Motion::kLineEnd, true},
      {QKeySequence::MoveToStartOfDocument, Motion::kTextStart, false},
      {QKeySequence::SelectStartOfDocument, Motion::kTextStart, true},
      {QKeySequence::MoveToEndOfDocument, Motion::kTextEnd, false},
      {QKeySequence::SelectEndOfDocument, Motion::kTextEnd, true},
  };
  if (event->matches(QKeySequence::Copy)) {
    Copy();
    return;
  }
  if (event->matches(QKeySequence::SelectAll)) {
    SelectAll();
    return;
  }
  for (const Binding& binding : kBindings) {
    if (event->matches(binding.key)) {
      MoveCursor(Moved(binding.motion), binding.extend);
      return;
    }
  }
  // Everything else, Tab among it, goes on to the window.
  event->ignore();
}

void ResultBox::mousePressEvent(QMouseEvent* event) {
  // Other buttons leave the selection alone, so a right click can still copy it from the menu.
  if (event->button() != Qt::LeftButton) return;
  dragging_ = true;
  // With Shift the old anchor stays and the selection stretches to the click.
  MoveCursor(PositionAt(event->position().toPoint()),
             event->modifiers().testFlag(Qt::ShiftModifier));
}

void ResultBox::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !event->buttons().testFlag(Qt::LeftButton)) return;
  const QPoint point = event->position().toPoint();
  // A mouse held still outside the view sends no moves, so a timer carries the scrolling on until
  // the mouse returns or the button is released.
  if (viewport()->rect().contains(point)) {
    dragScroll_.stop();
  } else if (!dragScroll_.isActive()) {
    dragScroll_.start(kDragScrollInterval, this);
  }
  MoveCursor(PositionAt(point), true);
}

void ResultBox::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  dragging_ = false;
  dragScroll_.stop();
  // What the mouse selected is offered for a middle-button paste, as on the rest of the desktop.
  QClipboard* clipboard = QApplication::clipboard();
  if (SelectionLength() > 0 && clipboard->supportsSelection()) {
    CopyToClipboard(SelectionStart(), SelectionLength(), QClipboard::Selection);
  }
}

void ResultBox::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return;
  // An address holds no blanks: the word under the mouse is the line's address.
  const qsizetype line = LineOf(PositionAt(event->position().toPoint()));
  // Set directly and not through MoveCursor, so the view does not jump to the end of a long line.
  anchor_ = starts_[line];
  position_ = LineEnd(line);
  // A small move before the button is released would otherwise shrink the selection to the mouse's
  // place.
  dragging_ = false;
  SelectionMoved();
}

void ResultBox::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  QAction* copy = menu.addAction(tr("&Copy"), this, &ResultBox::Copy);
  copy->setShortcut(QKeySequence::Copy);
  copy->setEnabled(SelectionLength() > 0);
  QAction* all = menu.addAction(tr("Select All"), this, &ResultBox::SelectAll);
  all->setShortcut(QKeySequence::SelectAll);
  all->setEnabled(Size() > 0);
  // Blocks until the menu closes, which is why the menu can live on the stack.
  menu.exec(event->globalPos());
}

void ResultBox::focusInEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusInEvent(event);
  // The cursor shows only with the focus, so gaining or losing it needs a repaint.
  viewport()->update();
}

void ResultBox::focusOutEvent(QFocusEvent* event) {
  QAbstractScrollArea::focusOutEvent(event);
  viewport()->update();
}

// Tells the two timers apart by their ids and passes on others, which belong to the base class.
void ResultBox::timerEvent(QTimerEvent* event) {
  if (event->timerId() == syncTimer_.timerId()) {
    SyncScrollBars();
  } else if (event->timerId() == dragScroll_.timerId()) {
    // Asks for the mouse's current place, since no mouse event comes with a timer tick.
    const QPoint point = viewport()->mapFromGlobal(QCursor::pos());
    QScrollBar* vertical = verticalScrollBar();
    if (point.y() < 0) vertical->setValue(vertical->value() - 1);
    if (point.y() >= viewport()->height()) vertical->setValue(vertical->value() + 1);
    // The height is held inside the view, so the selection grows from its edge however far away
    // the mouse is. The inner maximum keeps the bounds in order when the view has no height. The x
    // value stays as it is, which lets EnsureVisible scroll sideways.
    const QPoint inside(point.x(), std::clamp(point.y(), 0, std::max(0, viewport()->height() - 1)));
    MoveCursor(PositionAt(inside), true);
  } else {
    QAbstractScrollArea::timerEvent(event);
  }
}

}  // namespace tessarine
