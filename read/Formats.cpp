#include "read/Formats.h"

#include <array>

#include "read/ArchiveReader.h"
#include "read/BinaryReader.h"
#include "read/ContentLineReader.h"
#include "read/EpubReader.h"
#include "read/HtmlReader.h"
#include "read/MailReader.h"
#include "read/MsgReader.h"
#include "read/Office97Reader.h"
#include "read/OfficeReader.h"
#include "read/PdfReader.h"
#include "read/PictureReader.h"
#include "read/PstReader.h"
#include "read/RtfReader.h"
#include "read/SqliteReader.h"
#include "read/TnefReader.h"

namespace tessarine {

namespace {

struct Format {
  DocumentKind kind;
  std::string_view name;
  ReaderFactory make;  // nullptr: read as a text file
};

// One line per kind. The office readers serve a whole family each: they look at the members'
// names, so a document recognised as the wrong member of its family is still read in full.
constexpr Format kFormats[] = {
    {DocumentKind::Text, "text", nullptr},
    {DocumentKind::Mail, "mail", &MakeMailReader},
    {DocumentKind::Mbox, "mbox", &MakeMboxReader},
    {DocumentKind::Html, "html", &MakeHtmlReader},
    {DocumentKind::Archive, "archive", &MakeArchiveReader},
    {DocumentKind::Compressed, "compressed", &MakeCompressedReader},
    {DocumentKind::Docx, "docx", &MakeOoxmlReader},
    {DocumentKind::Xlsx, "xlsx", &MakeOoxmlReader},
    {DocumentKind::Pptx, "pptx", &MakeOoxmlReader},
    {DocumentKind::Odt, "odt", &MakeOpenDocumentReader},
    {DocumentKind::Ods, "ods", &MakeOpenDocumentReader},
    {DocumentKind::Odp, "odp", &MakeOpenDocumentReader},
    {DocumentKind::Epub, "epub", &MakeEpubReader},
    {DocumentKind::Pdf, "pdf", &MakePdfReader},
    {DocumentKind::Sqlite, "sqlite", &MakeSqliteReader},
    {DocumentKind::Compound, "compound", &MakeOffice97Reader},
    {DocumentKind::Binary, "binary", &MakeBinaryReader},
    {DocumentKind::Emlx, "emlx", &MakeEmlxReader},
    {DocumentKind::Vcard, "vcard", &MakeContentLineReader},
    {DocumentKind::Calendar, "icalendar", &MakeContentLineReader},
    {DocumentKind::Rtf, "rtf", &MakeRtfReader},
    {DocumentKind::Tnef, "tnef", &MakeTnefReader},
    {DocumentKind::Msg, "msg", &MakeMsgReader},
    {DocumentKind::Pst, "pst", &MakePstReader},
    {DocumentKind::Picture, "picture", &MakePictureReader},
};
constexpr size_t kKinds = std::size(kFormats);

const Format* Find(DocumentKind kind) {
  for (const Format& format : kFormats) {
    if (format.kind == kind) return &format;
  }
  return nullptr;
}

}  // namespace

std::string_view KindName(DocumentKind kind) {
  const Format* format = Find(kind);
  return format ? format->name : "unknown";
}

const Reader* ReaderFor(DocumentKind kind) {
  // Made once, before any thread can see them: a function-local static is initialised exactly
  // once even when several threads arrive together.
  static const std::array<std::unique_ptr<Reader>, kKinds> readers = [] {
    std::array<std::unique_ptr<Reader>, kKinds> made;
    for (size_t i = 0; i < kKinds; ++i) {
      if (kFormats[i].make) made[i] = kFormats[i].make();
    }
    return made;
  }();
  for (size_t i = 0; i < kKinds; ++i) {
    if (kFormats[i].kind == kind) return readers[i].get();
  }
  return nullptr;
}

}  // namespace tessarine
