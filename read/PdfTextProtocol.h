// What a PDF reader and its page process (tessarine-pdf-text) say to each other over the one
// socket that is the page process's standard input and output; both ends are this machine, so
// numbers travel in its own byte order.
//   page process, once when it starts: kHello
//   reader, per document: its size (uint64_t), the first page to lay out (uint32_t, from 0),
//           then its bytes
//   page process, once it has the document: the number of its pages (uint32_t); then per page
//                 from the first asked for, in order: the text's size (uint32_t), then the text
//                 (UTF-8); after the last page: kEndOfDocument
// The page process ends when its input ends.
#pragma once

#include <cstdint>

namespace tessarine::pdftext {

inline constexpr uint32_t kHello = 0x31545054;  // "TPT1"
inline constexpr uint32_t kEndOfDocument = 0xFFFFFFFF;

}  // namespace tessarine::pdftext
