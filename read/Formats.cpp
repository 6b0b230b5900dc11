#include "read/Formats.h"

#include <array>

#include "read/ArchiveReader.h"
#include "read/HtmlReader.h"
#include "read/MailReader.h"

namespace tessarine {

namespace {

struct Format {
  DocumentKind kind;
  std::string_view name;
  ReaderFactory make;  // nullptr: read as a text file
};

// One line per kind. The office, EPUB and PDF kinds are recognised already and are read as text
// files until their readers are registered here.
constexpr Format kFormats[] = {
    {DocumentKind::Text, "text", nullptr},
    {DocumentKind::Mail, "mail", &MakeMailReader},
    {DocumentKind::Mbox, "mbox", &MakeMboxReader},
    {DocumentKind::Html, "html", &MakeHtmlReader},
    {DocumentKind::Archive, "archive", &MakeArchiveReader},
    {DocumentKind::Compressed, "compressed", &MakeCompressedReader},
    {DocumentKind::Docx, "docx", nullptr},
    {DocumentKind::Xlsx, "xlsx", nullptr},
    {DocumentKind::Pptx, "pptx", nullptr},
    {DocumentKind::Odt, "odt", nullptr},
    {DocumentKind::Ods, "ods", nullptr},
    {DocumentKind::Odp, "odp", nullptr},
    {DocumentKind::Epub, "epub", nullptr},
    {DocumentKind::Pdf, "pdf", nullptr},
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
