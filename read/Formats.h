// The kinds of file that the read layer tells apart, and the table that gives each kind its
// reader. A new format adds a kind here, its recognition in Recognize.cpp and one line in the
// table of Formats.cpp. Readers are made once, on first use, and shared by every thread (they
// keep no state between calls). A factory is where a reader's library gets its one-time set-up:
// all of them run together, once, when the table is made.
#pragma once

#include <memory>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

enum class DocumentKind {
  Text,        // anything without a reader of its own: read as a text file
  Mail,        // one MIME message (RFC 5322)
  Mbox,        // messages one after the other, each after a "From " line
  Html,        // HTML or XHTML
  Archive,     // ZIP, TAR, 7z, RAR, CAB, ISO 9660, CPIO, LHA, XAR, ar or WARC
  Compressed,  // one gzip, bzip2, xz or zstd stream (a compressed TAR is an Archive)
  Docx,
  Xlsx,
  Pptx,
  Odt,
  Ods,
  Odp,
  Epub,
  Pdf,
  Sqlite,    // an SQLite 3 database
  Compound,  // a compound file: Word, Excel or PowerPoint 97-2003, or another
  Binary,    // any other binary file but pictures, audio and video: its runs of printable text
  Emlx,      // Apple Mail: a byte count, then one message
  Vcard,     // vCard contacts
  Calendar,  // iCalendar or vCalendar
  Rtf,
  Tnef,  // winmail.dat
  Msg,   // a saved Outlook item (a compound file)
  Pst,   // an Outlook data file (.pst, .ost)
  // A picture read for its text (read/PictureReader.h). Never what recognition tells: a picture
  // is Text, or Binary, unless the read asks for text in pictures (DocumentOptions).
  Picture,
};

// A short lower-case name of the kind, for tests and diagnostics.
std::string_view KindName(DocumentKind kind);

using ReaderFactory = std::unique_ptr<Reader> (*)();

// The reader of a kind, or nullptr when that kind is read as a text file. Any thread.
const Reader* ReaderFor(DocumentKind kind);

}  // namespace tessarine
