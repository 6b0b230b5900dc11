// The result box as a widget: its text and lines, the selection by code, keyboard and mouse,
// copying, scrolling to what the cursor reaches on a box of many lines, and what a screen reader
// is told.
#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QLineEdit>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QtTest>
#include <memory>
#include <string>
#include <vector>

#include "ui/ResultBox.h"

using tessarine::ResultBox;

namespace {

// Tests a read-only text box widget from the outside: each test gets a fresh window, fills the box
// and compares what it reports with text the test worked out itself. Positions are offsets in
// UTF-16 units, where a line's CR and LF count as two, and a short fixture with known offsets
// serves most tests. The keyboard, mouse and accessibility tests send events or calls and then
// read selection and cursor back through the box's own methods. Two tests build hundreds of
// thousands of lines instead, to reach the limits of the box's storage blocks and its scroll
// ranges.
constexpr int kManyLines = 200000;
constexpr qsizetype kStartsPiece = tessarine::LineStarts::kPieceSize;

// "ab", "cde", "" and a line with a character outside the basic plane: offsets
// a0 b1 CR2 LF3 | c4 d5 e6 CR7 LF8 | CR9 LF10 | x11 (U+1F600)12-13 CR14 LF15 | end 16.
const char* const kFixture[] = {"ab", "cde", "", "x\xF0\x9F\x98\x80"};

}  // namespace

// QtTest runs init() before and cleanup() after each test function, so no test sees text,
// selection or scroll position left by another.
class ResultBoxTest : public QObject {
  Q_OBJECT

 private:
  // Owns the other two: the layout makes them children of the window, so the raw pointers are
  // valid only between init() and cleanup().
  std::unique_ptr<QWidget> window_;
  ResultBox* box_ = nullptr;
  QLineEdit* next_ = nullptr;

  void Fill() {
    for (const char* line : kFixture) box_->AppendLine(line);
  }
  // A point one pixel inside the left edge of the character, halfway down its line, so that a
  // click there means this offset and not the next one. The point is in viewport coordinates, so
  // events made from it go to box_->viewport(), not to box_.
  QPoint PointAt(qsizetype offset) const {
    const QRect rect = box_->CharacterRect(offset);
    return QPoint(rect.left() + 1, rect.center().y());
  }

 private slots:
  void init() {
    window_ = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window_.get());
    box_ = new ResultBox;
    next_ = new QLineEdit;
    layout->addWidget(box_);
    layout->addWidget(next_);
    // Small on purpose of the tests below: the fixture's five lines fit in the height, while a
    // line of some 400 characters is far wider than the view.
    window_->resize(320, 240);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    box_->setFocus();
  }
  void cleanup() { window_.reset(); }

  void holdsEveryLineEndedByCrLf() {
    QVERIFY(box_->Text().isEmpty());
    // An empty box has no lines at all, although Line() of a filled box also answers for the empty
    // line after the last break. With the fixture LineCount() is 4, yet Line(4) is valid and
    // empty.
    QCOMPARE(box_->LineCount(), 0);
    Fill();
    const QString expected = QStringLiteral("ab\r\ncde\r\n\r\nx") +
                             QString::fromUcs4(U"\U0001F600") + QStringLiteral("\r\n");
    QCOMPARE(box_->Text(), expected);
    QCOMPARE(box_->LineCount(), 4);
    QCOMPARE(box_->Line(1).toString(), QStringLiteral("cde"));
    QVERIFY(box_->Line(2).isEmpty());
    QVERIFY(box_->Line(4).isEmpty());  // the empty line after the last break
    box_->AppendLine("j\xC3\xB6rg@\xC3\xA9xample.de");
    // The next line appended takes the index of that empty line, and its UTF-8 bytes come back as
    // UTF-16.
    QCOMPARE(box_->Line(4).toString(), QStringLiteral("j\u00f6rg@\u00e9xample.de"));

    // Clear() is given a real selection to drop: a selection kept from 3 to 7 would point past the
    // end of the emptied text.
    box_->SetSelection(3, 4);
    box_->Clear();
    QVERIFY(box_->Text().isEmpty());
    QCOMPARE(box_->LineCount(), 0);
    QCOMPARE(box_->SelectionLength(), 0);
    QCOMPARE(box_->CursorPosition(), 0);
    box_->AppendLine("z@example.com");
    QCOMPARE(box_->Text(), QStringLiteral("z@example.com\r\n"));
  }

  // SetSelection() first brings the start into 0..16 and then cuts the length to what is left. So
  // -5 with length 3 becomes 0 with length 3, not the part that overlaps the text, and 14 with
  // length 100 becomes 14 with length 2.
  void selectionByCodeStaysInsideTheText() {
    Fill();
    struct Case {
      qsizetype start, length;
      qsizetype wantStart, wantLength;
    };
    const Case cases[] = {
        {0, 4, 0, 4},      // a line and its break
        {1, 0, 1, 0},      // a cursor, nothing selected
        {-5, 3, 0, 3},     // before the text
        {14, 100, 14, 2},  // past its end
        {99, 5, 16, 0},    // wholly after it
        {0, 16, 0, 16},    // all of it
    };
    for (const Case& c : cases) {
      box_->SetSelection(c.start, c.length);
      QCOMPARE(box_->SelectionStart(), c.wantStart);
      QCOMPARE(box_->SelectionLength(), c.wantLength);
      QCOMPARE(box_->SelectedText(), box_->Text().mid(c.wantStart, c.wantLength));
    }
    box_->SelectAll();
    QCOMPARE(box_->SelectedText(), box_->Text());
  }

  void keysMoveAndExtendTheSelection() {
    Fill();
    struct Case {
      const char* name;
      qsizetype from;
      QKeySequence::StandardKey key;
      // Where the fixed and the moving end of the selection should be after the key; they are
      // equal when the key only moves the cursor. SelectionStart() gives the lower of the two,
      // hence the std::min below.
      qsizetype anchor, position;
    };
    const Case cases[] = {
        {"right at a line's end goes to the next line", 2, QKeySequence::MoveToNextChar, 4, 4},
        {"left at a line's start goes to the previous end", 4, QKeySequence::MoveToPreviousChar, 2,
         2},
        {"right steps over a character outside the basic plane", 12, QKeySequence::MoveToNextChar,
         14, 14},
        {"left steps back over it", 14, QKeySequence::MoveToPreviousChar, 12, 12},
        {"down keeps the column", 1, QKeySequence::MoveToNextLine, 5, 5},
        {"down onto a shorter line stops at its end", 6, QKeySequence::MoveToNextLine, 9, 9},
        {"up on the first line stays", 1, QKeySequence::MoveToPreviousLine, 1, 1},
        {"shift and down select across the break", 1, QKeySequence::SelectNextLine, 1, 5},
        {"end of line", 4, QKeySequence::MoveToEndOfLine, 7, 7},
        {"shift and start of line", 6, QKeySequence::SelectStartOfLine, 6, 4},
        {"end of text is after the last break", 5, QKeySequence::SelectEndOfDocument, 5, 16},
        {"start of text", 9, QKeySequence::MoveToStartOfDocument, 0, 0},
        {"right at the very end stays", 16, QKeySequence::MoveToNextChar, 16, 16},
        {"a cursor between CR and LF counts as the line's end", 3, QKeySequence::MoveToNextChar, 4,
         4},
    };
    for (const Case& c : cases) {
      box_->SetSelection(c.from, 0);
      // The platform's own first shortcut for the action, and of that the first key press, so the
      // table names actions and not keys.
      const QKeyCombination keys = QKeySequence::keyBindings(c.key).constFirst()[0];
      QTest::keyClick(box_, keys.key(), keys.keyboardModifiers());
      QVERIFY2(box_->SelectionStart() == std::min(c.anchor, c.position) &&
                   box_->CursorPosition() == c.position,
               c.name);
    }
  }

  void copyPutsTheSelectionOnTheClipboard() {
    Fill();
    QApplication::clipboard()->setText(QStringLiteral("before"));
    // With no selection the copy key must leave the clipboard alone; an empty text put there would
    // wipe out "before".
    QTest::keyClick(box_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));  // nothing selected
    // Offsets 1 to 5 are b, CR, LF, c and d, so the line break is copied as the two characters the
    // box holds.
    box_->SetSelection(1, 5);
    QTest::keyClick(box_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("b\r\ncd"));
    QTest::keyClick(box_, Qt::Key_A, Qt::ControlModifier);
    QCOMPARE(box_->SelectedText(), box_->Text());
  }

  void manyLinesReadBackExactly() {
    // Enough lines to fill several of the box's blocks, some with characters outside ASCII (one
    // outside the basic plane), so that lines and characters lie across the blocks' ends; and
    // enough for the text and its line starts to go on into blocks cut from huge pages.
    QStringList lines;
    QString expected;
    std::vector<qsizetype> starts;
    for (int i = 0; i < 300000; ++i) {
      // The length so far is the offset at which this line begins; starts[i] is later used to
      // place ranges and cursors exactly.
      starts.push_back(expected.size());
      std::string line = "user" + std::to_string(i);
      line += i % 997 == 500    ? "@b\xC3\xBC"
                                  "cher.de"
              : i % 1499 == 700 ? "@x\xF0\x9F\x98\x80.com"
                                : "@example.com";
      box_->AppendLine(line);
      lines.append(QString::fromUtf8(line));
      expected += lines.constLast() + QStringLiteral("\r\n");
    }
    QCOMPARE(box_->Size(), expected.size());
    QCOMPARE(box_->Text(), expected);
    for (qsizetype i = 0; i < lines.size(); ++i) {
      // Stops at the first line that differs and reports just its index.
      if (box_->Line(i).toString() != lines[i]) QFAIL(qPrintable(QString::number(i)));
    }

    // This character is one unit in the text but two bytes in UTF-8; the one searched for next is
    // two units and four bytes. From here on, character offsets and byte offsets differ, which is
    // what the ranges around them test. The first is at offset 10399, so wide - 5000 stays inside
    // the text.
    const qsizetype wide = expected.indexOf(QChar(0xFC));
    const qsizetype astral = expected.indexOf(QChar::highSurrogate(0x1F600));
    // 1048576 characters. The text has about 7 million, so ranges up to a little past four blocks
    // lie inside it.
    const qsizetype block = qsizetype{1} << 20;
    struct Range {
      const char* name;
      qsizetype start, length;
    };
    const Range ranges[] = {
        {"all", 0, expected.size()},
        {"all but the first and last character", 1, expected.size() - 2},
        {"across the first block's end", block - 40, 80},
        {"across the second block's end", 2 * block - 7, 9},
        {"across the end of the first huge page", 4 * block - 3, 9},
        {"across several huge pages", block + 5, 3 * block},
        {"from inside a line with a wide character", wide - 3, 5000},
        {"ending inside it", wide - 5000, 5001},
        {"inside it alone", wide, 1},
        {"through a character outside the basic plane", astral - 2, 6},
        {"ending inside that character", astral - 20, 21},
        {"between CR and LF", 5, 1},
        // The box keeps its line starts in pieces: lines on both sides of a piece's end.
        {"across the first piece of line starts", starts[kStartsPiece] - 30, 60},
        {"from the first piece's last line start", starts[kStartsPiece - 1], 100},
        {"from the second piece's first line start", starts[kStartsPiece], 1},
        {"from the first piece into the second piece's end", starts[1000],
         starts[kStartsPiece + 5] - starts[1000]},
        {"across the last piece of line starts from the heap", starts[4 * kStartsPiece] - 30, 60},
        {"the end", expected.size(), 10},
    };
    // Each range is read in three ways, as a string, as UTF-8 written to a device and through the
    // clipboard, and all must agree with the same part of the expected string. A range that cuts
    // the emoji in half must give the same bytes as QString::toUtf8() gives for a lone surrogate.
    // The range at the very end is empty, and copying it must replace what the previous round left
    // on the clipboard.
    for (const Range& range : ranges) {
      const QString part = expected.mid(range.start, range.length);
      QVERIFY2(box_->Mid(range.start, range.length) == part, range.name);
      QBuffer written;
      written.open(QIODevice::WriteOnly);
      QVERIFY2(box_->Utf8(range.start, range.length).WriteTo(written), range.name);
      QVERIFY2(written.data() == part.toUtf8(), range.name);
      box_->CopyToClipboard(range.start, range.length);
      QVERIFY2(QApplication::clipboard()->text() == part, range.name);
    }

    // Positions on both sides of a piece's end stand for the right line.
    for (const qsizetype line : {kStartsPiece - 1, kStartsPiece, kStartsPiece + 1,
                                 4 * kStartsPiece - 1, 4 * kStartsPiece}) {
      // The cursor starts one character into the line. Shift+Home selects back to the line's
      // start, then Shift+End moves the other way from the same anchor, which leaves the line
      // without its first character and without its break: lines[line].mid(1).
      box_->SetSelection(starts[line] + 1, 0);
      QTest::keyClick(box_, Qt::Key_Home, Qt::ShiftModifier);
      QCOMPARE(box_->SelectionStart(), starts[line]);
      QTest::keyClick(box_, Qt::Key_End, Qt::ShiftModifier);
      QCOMPARE(box_->SelectedText(), lines[line].mid(1));
    }

    // What the clipboard holds stays when the box is emptied and filled anew.
    box_->CopyToClipboard(0, box_->Size());
    box_->Clear();
    box_->AppendLine("new@example.com");
    QCOMPARE(QApplication::clipboard()->text(), expected);
    QCOMPARE(box_->Text(), QStringLiteral("new@example.com\r\n"));
  }

  void mouseSelects() {
    Fill();
    QTest::mouseClick(box_->viewport(), Qt::LeftButton, {}, PointAt(5));
    QCOMPARE(box_->CursorPosition(), 5);
    QCOMPARE(box_->SelectionLength(), 0);
    // Shift keeps the anchor of the click before, so clicking at 1 after 5 selects backwards, the
    // four characters from 1 to 4.
    QTest::mouseClick(box_->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointAt(1));
    QCOMPARE(box_->SelectionStart(), 1);
    QCOMPARE(box_->SelectionLength(), 4);
    // A drag from inside the first line to inside the second.
    QTest::mousePress(box_->viewport(), Qt::LeftButton, {}, PointAt(1));
    // Built by hand to state what a drag looks like: no button caused the event, but the left one
    // is held down.
    QMouseEvent move(QEvent::MouseMove, PointAt(6), box_->viewport()->mapToGlobal(PointAt(6)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(box_->viewport(), &move);
    QTest::mouseRelease(box_->viewport(), Qt::LeftButton, {}, PointAt(6));
    // The character under the end of the drag, offset 6, is not included.
    QCOMPARE(box_->SelectedText(), QStringLiteral("b\r\ncd"));
    // A double click takes the address under the mouse, without its line break.
    QTest::mouseDClick(box_->viewport(), Qt::LeftButton, {}, PointAt(5));
    QCOMPARE(box_->SelectedText(), QStringLiteral("cde"));
    // Below the last line: the end of the text.
    QTest::mouseClick(box_->viewport(), Qt::LeftButton, {},
                      QPoint(2, box_->viewport()->height() - 2));
    QCOMPARE(box_->CursorPosition(), box_->Text().size());
  }

  void theSelectionIsDrawnWhereItIs() {
    Fill();
    // The pixels are compared with this exact colour, so the check depends on the box filling the
    // selection with the plain palette colour.
    const QColor highlight = box_->palette().color(QPalette::Inactive, QPalette::Highlight);
    // Highlighted pixels in the band of a line, left of x or right of it.
    auto highlighted = [&](qsizetype lineStart, int fromX, int toX) {
      const QImage image = box_->viewport()->grab().toImage();
      const QRect band = box_->CharacterRect(lineStart);
      for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = std::max(0, fromX); x < std::min(toX, image.width()); ++x) {
          if (image.pixelColor(x, y) == highlight) return true;
        }
      }
      return false;
    };
    // Offset 7 is the CR, whose left edge is where the visible text stops.
    const int lineEndX = box_->CharacterRect(7).left();  // right after "cde"
    box_->SetSelection(5, 1);                            // the "d"
    QVERIFY(highlighted(4, 0, lineEndX));
    QVERIFY(!highlighted(4, lineEndX + 1, box_->viewport()->width()));
    QVERIFY(!highlighted(0, 0, box_->viewport()->width()));
    QVERIFY(!highlighted(9, 0, box_->viewport()->width()));
    // Offsets 5 to 9. The break of "cde" has no glyph, so its selection must show as a strip to
    // the right of the text, and the empty line must show one too; the line at 11 lies beyond the
    // selection.
    box_->SetSelection(5, 5);  // "de", its line break, and the empty line's break
    QVERIFY(highlighted(4, lineEndX + 1, lineEndX + 4));
    QVERIFY(highlighted(9, 0, box_->viewport()->width()));
    QVERIFY(!highlighted(11, 0, box_->viewport()->width()));
  }

  void theCursorIsScrolledIntoViewOnManyLines() {
    for (int i = 0; i < kManyLines; ++i) {
      box_->AppendLine("user" + std::to_string(i) + "@example.com");
    }
    // One very long line widens the horizontal range.
    box_->AppendLine(std::string(400, 'w') + "@example.com");
    QCOMPARE(box_->LineCount(), kManyLines + 1);
    // The vertical range counts lines: its maximum is the line count less what fits in the view,
    // which is well under 100 lines here. The wait allows for a range brought up to date only
    // after the lines were added.
    QTRY_VERIFY(box_->verticalScrollBar()->maximum() > kManyLines - 100);
    QVERIFY(box_->horizontalScrollBar()->maximum() > 0);
    // The whole rectangle of the character at the cursor has to be inside the view, so a line half
    // cut off does not pass.
    auto cursorInView = [&] {
      return box_->viewport()->rect().contains(box_->CharacterRect(box_->CursorPosition()));
    };
    QTest::keyClick(box_, Qt::Key_End, Qt::ControlModifier);
    QCOMPARE(box_->CursorPosition(), box_->Text().size());
    QVERIFY(cursorInView());
    // Ctrl+End left the cursor on the empty last line. Up goes to the long line above it, and End
    // to that line's far end, which can be seen only after scrolling sideways.
    QTest::keyClick(box_, Qt::Key_Up);
    QTest::keyClick(box_, Qt::Key_End);
    QVERIFY(box_->horizontalScrollBar()->value() > 0);
    QVERIFY(cursorInView());
    QTest::keyClick(box_, Qt::Key_Home, Qt::ControlModifier);
    QCOMPARE(box_->verticalScrollBar()->value(), 0);
    QCOMPARE(box_->horizontalScrollBar()->value(), 0);
    QTest::keyClick(box_, Qt::Key_PageDown, Qt::ShiftModifier);
    QVERIFY(box_->SelectionLength() > 0);
    QVERIFY(cursorInView());
    // Drawing a view full of lines, with a selection across them, at both ends of the text.
    box_->SelectAll();
    QVERIFY(!box_->viewport()->grab().isNull());
    // Moves the view to the last lines while everything is still selected, so the second drawing
    // covers the other end.
    box_->EnsureVisible(box_->Text().size());
    QVERIFY(!box_->viewport()->grab().isNull());
    box_->Clear();
    QCOMPARE(box_->verticalScrollBar()->maximum(), 0);
    QCOMPARE(box_->horizontalScrollBar()->maximum(), 0);
  }

  void tabLeavesTheBox() {
    Fill();
    QTest::keyClick(box_, Qt::Key_Tab);
    // The line edit comes after the box in the tab order. A widget has focus only once its window
    // is active, which may take a moment, hence the wait.
    QTRY_VERIFY(next_->hasFocus());
  }

  void screenReadersReadTheTextAndSelection() {
    Fill();
    box_->setAccessibleName(QStringLiteral("Addresses found"));
    // The interface belongs to Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(box_);
    QVERIFY(accessible);
    QCOMPARE(accessible->role(), QAccessible::EditableText);
    QVERIFY(accessible->state().readOnly);
    QVERIFY(accessible->state().multiLine);
    QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Addresses found"));
    QCOMPARE(accessible->text(QAccessible::Value), box_->Text());
    QAccessibleTextInterface* text = accessible->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), box_->Text().size());
    // The accessible interface takes a start and an end offset, the end not included, where the
    // box's own SetSelection() takes a start and a length: 4 and 7 here are 4 and 3 there.
    QCOMPARE(text->text(4, 7), QStringLiteral("cde"));
    QCOMPARE(text->selectionCount(), 0);
    box_->SetSelection(4, 3);
    int start = -1, end = -1;
    text->selection(0, &start, &end);
    QCOMPARE(start, 4);
    QCOMPARE(end, 7);
    QCOMPARE(text->cursorPosition(), 7);
    // The first argument is the index of the selection; the other two are its ends, given here in
    // reverse, from 2 back to 0. The same characters must be selected.
    text->setSelection(0, 2, 0);
    QCOMPARE(box_->SelectedText(), QStringLiteral("ab"));
    text->removeSelection(0);
    QCOMPARE(text->selectionCount(), 0);
    // Screen readers ask in screen coordinates, so the point is mapped from the viewport first.
    QCOMPARE(text->offsetAtPoint(box_->viewport()->mapToGlobal(PointAt(5))), 5);
  }
};

// Supplies main() with an application object. The class is declared in a source file, so the moc
// output has to be included after it.
QTEST_MAIN(ResultBoxTest)
#include "ResultBoxTest.moc"
