// LineStarts: the result box's offsets of line starts, in order, held in pieces of a fixed size.
// One array would copy everything it holds each time it grows, and hold both copies meanwhile:
// 48 MB and more at six million lines, on the UI thread, while a scan goes on. Pieces never move,
// so adding an offset costs the same at the millionth line as at the first. UI thread only.
#pragma once

#include <QtGlobal>
#include <memory>
#include <vector>

#include "ui/BlockSupply.h"

namespace tessarine {

class LineStarts {
 public:
  LineStarts() { Reset(); }

  qsizetype size() const { return size_; }
  qsizetype operator[](qsizetype i) const { return Offsets(Piece(i))[i & kMask]; }
  qsizetype back() const { return (*this)[size_ - 1]; }
  void push_back(qsizetype offset) {
    if (Piece(size_) == pieces_.size()) pieces_.push_back(supply_.Take());
    Offsets(Piece(size_))[size_ & kMask] = offset;
    ++size_;
  }
  // The first index from first to before last whose offset is greater than `offset`; last
  // when there is none. The offsets must be in order.
  qsizetype UpperBound(qsizetype first, qsizetype last, qsizetype offset) const {
    while (first < last) {
      const qsizetype middle = first + (last - first) / 2;
      if ((*this)[middle] <= offset) {
        first = middle + 1;
      } else {
        last = middle;
      }
    }
    return first;
  }
  // Gives the memory back and holds the one offset 0.
  void Reset() {
    std::vector<std::shared_ptr<char[]>>().swap(pieces_);
    supply_.Reset();
    size_ = 0;
    push_back(0);
  }

  // Offsets in one piece: 512 KiB, a few dozen pieces for millions of lines.
  static constexpr qsizetype kPieceSize = qsizetype{1} << 16;

 private:
  static constexpr qsizetype kMask = kPieceSize - 1;
  static size_t Piece(qsizetype i) { return static_cast<size_t>(i / kPieceSize); }
  // A piece's storage, uninitialised where no offset has been put yet.
  qsizetype* Offsets(size_t piece) const {
    return reinterpret_cast<qsizetype*>(pieces_[piece].get());
  }

  BlockSupply supply_{sizeof(qsizetype) * kPieceSize};
  std::vector<std::shared_ptr<char[]>> pieces_;
  qsizetype size_ = 0;
};

}  // namespace tessarine
