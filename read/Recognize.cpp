#include "read/Recognize.h"

#include <magic.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "engine/Text.h"
#include "read/OutlookFiles.h"

namespace tessarine {

namespace {

// What text gives libmagic to look at: enough for a doctype or an html element after comments.
constexpr size_t kTextHead = 8192;

// A libmagic handle per thread: a handle may not be shared between threads, and loading the
// database once per thread costs far less than once per file. Loading is one handle at a time:
// libmagic fills tables of its own, shared by every handle, on the first load without a lock.
class MagicHandle {
 public:
  MagicHandle() {
    static std::mutex loading;
    std::lock_guard<std::mutex> lock(loading);
    int flags = MAGIC_MIME_TYPE | MAGIC_NO_CHECK_COMPRESS | MAGIC_NO_CHECK_ELF |
                MAGIC_NO_CHECK_APPTYPE | MAGIC_NO_CHECK_CDF | MAGIC_NO_CHECK_TOKENS;
#ifdef MAGIC_NO_COMPRESS_FORK
    // Recognition never starts a program, whatever the database asks for.
    flags |= MAGIC_NO_COMPRESS_FORK;
#endif
    cookie_ = magic_open(flags);
    if (cookie_ && magic_load(cookie_, nullptr) != 0) {
      magic_close(cookie_);
      cookie_ = nullptr;
    }
  }
  ~MagicHandle() {
    if (cookie_) magic_close(cookie_);
  }
  MagicHandle(const MagicHandle&) = delete;
  MagicHandle& operator=(const MagicHandle&) = delete;

  // The MIME type of the bytes, or "" when libmagic cannot tell.
  std::string_view MimeType(std::string_view bytes) {
    if (!cookie_) return {};
    const char* type = magic_buffer(cookie_, bytes.data(), bytes.size());
    return type ? std::string_view(type) : std::string_view();
  }

 private:
  magic_t cookie_ = nullptr;
};

std::string_view Extension(std::string_view name) {
  const size_t slash = name.find_last_of("/\\!");
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  const size_t query = name.find_first_of("?#");
  if (query != std::string_view::npos) name = name.substr(0, query);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool IsFieldNameChar(unsigned char c) {
  return c > 32 && c < 127 && c != ':';
}

// Header fields that mail carries and other "Name: value" texts rarely do.
bool IsMailField(std::string_view name) {
  static constexpr std::string_view kFields[] = {
      "from",        "to",           "cc",           "subject",     "date",   "message-id",
      "reply-to",    "mime-version", "received",     "return-path", "sender", "references",
      "in-reply-to", "bcc",          "delivered-to", "content-type"};
  const std::string lower = AsciiLower(name);
  for (std::string_view field : kFields) {
    if (lower == field) return true;
  }
  return false;
}

// True when the text opens with a header block of mail: lines "Name: value" (with folded
// continuation lines), at least minFields of them, at least one a field that mail carries, and
// the block ended by an empty line (or by the end of what was looked at).
bool OpensWithMailHeaders(std::string_view text, size_t minFields = 2) {
  size_t pos = 0, fields = 0;
  bool mailField = false;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    const bool last = end == std::string_view::npos;
    if (last) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (line.empty()) break;
    if (line[0] == ' ' || line[0] == '\t') {
      if (fields == 0) return false;
      continue;
    }
    size_t colon = 0;
    while (colon < line.size() && IsFieldNameChar(static_cast<unsigned char>(line[colon]))) ++colon;
    if (colon == 0 || colon > 76 || colon == line.size() || line[colon] != ':') return false;
    ++fields;
    mailField = mailField || IsMailField(line.substr(0, colon));
    if (last) break;
  }
  return fields >= minFields && mailField;
}

bool LooksLikeMbox(std::string_view text) {
  if (!StartsWith(text, "From ")) return false;
  const size_t eol = text.find('\n');
  // The "From " line already says mail: one header field after it is enough.
  return eol != std::string_view::npos && OpensWithMailHeaders(text.substr(eol + 1), 1);
}

// Markup that only HTML opens with, for pages that libmagic leaves as text (a fragment without
// a doctype or an html element).
bool OpensWithHtmlTag(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  if (i == text.size() || text[i] != '<') return false;
  static constexpr std::string_view kTags[] = {
      "<!doctype html", "<html", "<head", "<body", "<meta", "<div", "<p>", "<p ", "<a ",
      "<table",         "<span", "<title"};
  const std::string head = AsciiLower(text.substr(i, 16));
  for (std::string_view tag : kTags) {
    if (StartsWith(head, tag)) return true;
  }
  return false;
}

// The text after what may stand before a markup document's first element: blanks, the XML
// declaration and other processing instructions, comments.
std::string_view AfterProlog(std::string_view text) {
  for (;;) {
    size_t i = 0;
    while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
    text.remove_prefix(i);
    std::string_view close;
    if (StartsWith(text, "<?")) {
      close = "?>";
    } else if (StartsWith(text, "<!--")) {
      close = "-->";
    } else {
      return text;
    }
    const size_t end = text.find(close, 2);
    if (end == std::string_view::npos) return {};
    text.remove_prefix(end + close.size());
  }
}

bool OpensWithXmlDeclaration(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  return StartsWith(text.substr(i), "<?xml") && text.size() > i + 5 &&
         static_cast<unsigned char>(text[i + 5]) <= ' ';
}

// An element whose name has a namespace prefix ("<w:hdr"): XML, which HTML never opens with.
bool OpensWithPrefixedElement(std::string_view text) {
  if (text.size() < 2 || text[0] != '<') return false;
  const auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  };
  if (!isNameChar(text[1]) || (text[1] >= '0' && text[1] <= '9')) return false;
  size_t i = 2;
  while (i < text.size() && isNameChar(text[i])) ++i;
  return i + 1 < text.size() && text[i] == ':' && isNameChar(text[i + 1]);
}

// No byte that text files do not hold (controls other than tab, line breaks, form feed and
// escape) in the first bytes.
bool LooksLikeText(std::string_view head) {
  for (const char ch : head) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) return false;
  }
  return true;
}

char FirstNonBlank(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) > ' ') return c;
  }
  return 0;
}

std::optional<DocumentKind> KindBySignature(std::string_view bytes) {
  static constexpr std::pair<std::string_view, DocumentKind> kSignatures[] = {
      {"\x1F\x8B", DocumentKind::Compressed},  // gzip
      {std::string_view("\xFD"
                        "7zXZ\0",
                        6),
       DocumentKind::Compressed},                                    // xz
      {"\x28\xB5\x2F\xFD", DocumentKind::Compressed},                // zstd
      {"7z\xBC\xAF\x27\x1C", DocumentKind::Archive},                 // 7z
      {"Rar!\x1A\x07", DocumentKind::Archive},                       // RAR 4 and 5
      {std::string_view("MSCF\0\0\0\0", 8), DocumentKind::Archive},  // cabinet
      {"xar!", DocumentKind::Archive},
      {"WARC/1.", DocumentKind::Archive},
      {"!<arch>\n", DocumentKind::Archive},  // ar, and Debian packages
      {"070707", DocumentKind::Archive},     // CPIO: portable, new and new with checksums
      {"070701", DocumentKind::Archive},
      {"070702", DocumentKind::Archive},
      {"%PDF-", DocumentKind::Pdf},
      {std::string_view("SQLite format 3\0", 16), DocumentKind::Sqlite},
      {"\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", DocumentKind::Compound},
      {"{\\rtf", DocumentKind::Rtf},
      {"\x78\x9F\x3E\x22", DocumentKind::Tnef}};
  for (const auto& [signature, kind] : kSignatures) {
    if (StartsWith(bytes, signature)) return kind;
  }
  // bzip2: "BZh", the block size, then the block's magic number.
  if (bytes.size() >= 10 && StartsWith(bytes, "BZh") && bytes[3] >= '1' && bytes[3] <= '9' &&
      bytes.substr(4, 6) == "\x31\x41\x59\x26\x53\x59") {
    return DocumentKind::Compressed;
  }
  // LHA: a header size and checksum, then the method, "-lh5-" and the like.
  if (bytes.size() >= 22 && bytes[2] == '-' && bytes[3] == 'l' &&
      (bytes[4] == 'h' || bytes[4] == 'z') && bytes[6] == '-') {
    return DocumentKind::Archive;
  }
  // ISO 9660: the first volume descriptor after 32 KiB of system area.
  if (bytes.size() >= 0x8006 && bytes.substr(0x8001, 5) == "CD001") return DocumentKind::Archive;
  if (bytes.size() >= 263 && (bytes.substr(257, 6) == std::string_view("ustar\0", 6) ||
                              bytes.substr(257, 6) == "ustar ")) {
    return DocumentKind::Archive;
  }
  return std::nullopt;
}

DocumentKind ZipKindByName(std::string_view ext) {
  static constexpr std::pair<std::string_view, DocumentKind> kByExtension[] = {
      {"docx", DocumentKind::Docx}, {"docm", DocumentKind::Docx}, {"dotx", DocumentKind::Docx},
      {"xlsx", DocumentKind::Xlsx}, {"xlsm", DocumentKind::Xlsx}, {"xltx", DocumentKind::Xlsx},
      {"pptx", DocumentKind::Pptx}, {"pptm", DocumentKind::Pptx}, {"potx", DocumentKind::Pptx},
      {"odt", DocumentKind::Odt},   {"ott", DocumentKind::Odt},   {"ods", DocumentKind::Ods},
      {"ots", DocumentKind::Ods},   {"odp", DocumentKind::Odp},   {"otp", DocumentKind::Odp},
      {"epub", DocumentKind::Epub}};
  const std::string lower = AsciiLower(ext);
  for (const auto& [extension, kind] : kByExtension) {
    if (lower == extension) return kind;
  }
  return DocumentKind::Archive;
}

// The document a ZIP holds, told by its first member where the format puts a telling member
// first: OpenDocument and EPUB store "mimetype" first, holding the media type; an Office Open
// XML package opens with its content types or its relationships. Any other ZIP, and one whose
// media type is compressed, is what its name says: libmagic tells ZIPs apart by the same
// members, at the cost of a call to it.
DocumentKind ZipKindByFirstMember(std::string_view bytes, std::string_view ext) {
  constexpr size_t kNameAt = 30;  // the local header's fixed part
  if (bytes.size() < kNameAt) return ZipKindByName(ext);
  auto u16 = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(bytes[at])) |
           static_cast<size_t>(static_cast<unsigned char>(bytes[at + 1])) << 8;
  };
  const size_t nameLength = u16(26);
  const size_t dataAt = kNameAt + nameLength + u16(28);
  const std::string_view name = bytes.substr(kNameAt, nameLength);
  if (name == "mimetype" && u16(8) == 0 && dataAt < bytes.size()) {
    static constexpr std::pair<std::string_view, DocumentKind> kByType[] = {
        {"application/epub+zip", DocumentKind::Epub},
        {"application/vnd.oasis.opendocument.text", DocumentKind::Odt},
        {"application/vnd.oasis.opendocument.spreadsheet", DocumentKind::Ods},
        {"application/vnd.oasis.opendocument.presentation", DocumentKind::Odp}};
    // The stored size bounds the type; a member whose sizes follow its data (a data
    // descriptor) ends where the next header starts.
    const size_t size = u16(18) | u16(20) << 16;
    std::string_view content = bytes.substr(dataAt, size > 0 ? std::min<size_t>(size, 128) : 128);
    if (size == 0) content = content.substr(0, content.find("PK"));
    for (const auto& [type, kind] : kByType) {
      // A template's type is the document's with "-template" after it.
      if (StartsWith(content, type) &&
          (content.size() == type.size() || content[type.size()] == '-' ||
           static_cast<unsigned char>(content[type.size()]) <= ' ')) {
        return kind;
      }
    }
    return ZipKindByName(ext);
  }
  if (name == "[Content_Types].xml" || name == "_rels/.rels") {
    // One reader serves the whole family: the name's extension, else the family's first parts.
    const DocumentKind byName = ZipKindByName(ext);
    if (byName == DocumentKind::Docx || byName == DocumentKind::Xlsx ||
        byName == DocumentKind::Pptx) {
      return byName;
    }
    const std::string_view head = bytes.substr(0, kTextHead);
    if (head.find("xl/") != std::string_view::npos) return DocumentKind::Xlsx;
    if (head.find("ppt/") != std::string_view::npos) return DocumentKind::Pptx;
    return DocumentKind::Docx;
  }
  return ZipKindByName(ext);
}

constexpr size_t kSmallBinary = 1024;

// More than one byte in twenty is a control that no text holds, or the bytes are not UTF-8:
// binary beyond doubt (UTF-8 text with a stray NUL is left to libmagic, which may still see
// mail or HTML in it). Random bytes, a photo's or a key's, fail the second test within a few
// dozen bytes.
bool PlainlyBinary(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) return true;
  size_t controls = 0;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1B) || c == 0x7F) {
      ++controls;
    }
  }
  return controls * 20 > bytes.size();
}

// The first bytes of the common pictures, sounds and videos.
bool IsPictureAudioOrVideo(std::string_view bytes) {
  static constexpr std::string_view kSignatures[] = {
      "\x89PNG", "GIF8", "\xFF\xD8\xFF", "RIFF", "OggS",
      "ID3",     "fLaC", "II*",          "MM",   "\x1A\x45\xDF\xA3"};
  for (std::string_view signature : kSignatures) {
    if (StartsWith(bytes, signature)) return true;
  }
  // Icons, and the ISO media files (MP4, QuickTime, HEIF) with their "ftyp" box first.
  return StartsWith(bytes, std::string_view("\0\0\x01\0", 4)) ||
         (bytes.size() >= 8 && bytes.substr(4, 4) == "ftyp");
}

// True when the text opens with "BEGIN:" and the component named, letter case ignored, after a
// byte-order mark and blank lines (UTF-16 text too).
bool OpensWithComponent(std::string_view text, std::string_view component) {
  std::string decoded;
  if (StartsWith(text, "\xFF\xFE") || StartsWith(text, "\xFE\xFF")) {
    decoded = Utf16ToUtf8UpToNul(text.substr(2, 128), text[0] == '\xFE');
    text = decoded;
  } else if (StartsWith(text, "\xEF\xBB\xBF")) {
    text.remove_prefix(3);
  }
  size_t i = 0;
  while (i < text.size() && static_cast<unsigned char>(text[i]) <= ' ') ++i;
  const std::string head = AsciiLower(text.substr(i, 6 + component.size() + 1));
  return StartsWith(head, "begin:") && head.substr(6, component.size()) == component &&
         (head.size() == 6 + component.size() || static_cast<unsigned char>(head.back()) <= ' ');
}

// Apple Mail's .emlx: a line of digits, the message's length, then the message.
bool LooksLikeEmlx(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && i < 20 && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == 0 || i == 20) return false;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\r')) ++i;
  return i < text.size() && text[i] == '\n' && OpensWithMailHeaders(text.substr(i + 1));
}

DocumentKind KindOfText(std::string_view ext, std::string_view text) {
  // Web archives are text up to their first record's content, and so is an ar archive of text.
  if (StartsWith(text, "WARC/1.") || StartsWith(text, "!<arch>\n")) return DocumentKind::Archive;
  const std::string lowerExt = AsciiLower(ext);
  if (StartsWith(text, "{\\rtf")) return DocumentKind::Rtf;
  if (OpensWithComponent(text, "vcard")) return DocumentKind::Vcard;
  if (OpensWithComponent(text, "vcalendar")) return DocumentKind::Calendar;
  if (lowerExt == "vcf" || lowerExt == "vcard") return DocumentKind::Vcard;
  if (lowerExt == "ics" || lowerExt == "ical" || lowerExt == "ifb" || lowerExt == "vcs") {
    return DocumentKind::Calendar;
  }
  if (LooksLikeEmlx(text)) return DocumentKind::Emlx;
  if (LooksLikeMbox(text)) return DocumentKind::Mbox;
  if (OpensWithMailHeaders(text)) return DocumentKind::Mail;
  const std::string lower = AsciiLower(ext);
  if (OpensWithHtmlTag(text) || ((lower == "html" || lower == "htm" || lower == "xhtml") &&
                                 text.find('<') != std::string_view::npos)) {
    return DocumentKind::Html;
  }
  return DocumentKind::Text;
}

}  // namespace

std::optional<DocumentKind> RecognizeByFirstBytes(std::string_view name, std::string_view bytes) {
  const std::string_view ext = Extension(name);
  // A compound file says what it holds in its directory, which may lie anywhere in the file.
  if (StartsWith(bytes, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") && LooksLikeOutlookItem(bytes)) {
    return DocumentKind::Msg;
  }
  if (LooksLikeOutlookDataFile(bytes)) return DocumentKind::Pst;
  if (bytes.size() > kRecognizeBytes) bytes = bytes.substr(0, kRecognizeBytes);
  // libmagic's text tests cost milliseconds a file (more on long runs of blanks), and it leaves
  // most mail as plain text anyway: text is told by our own checks, and only text that opens
  // like markup or a PDF goes to libmagic, with its first few KiB.
  const std::string_view head = bytes.substr(0, kTextHead);
  const bool text = LooksLikeText(head);
  if (text && FirstNonBlank(head) != '<' && !StartsWith(head, "%PDF-")) {
    return KindOfText(ext, bytes);
  }
  if (text && OpensWithHtmlTag(AfterProlog(head))) return DocumentKind::Html;
  // XML that says so, by its declaration or by a namespace prefix on its first element, is
  // text to libmagic too (it names no kind with a reader); an office part of many thousands
  // would otherwise cost a millisecond and more each.
  if (text && (OpensWithXmlDeclaration(head) || OpensWithPrefixedElement(AfterProlog(head)))) {
    return KindOfText(ext, bytes);
  }
  // The streams whose first bytes say all there is to say, without libmagic's fixed cost of
  // most of a millisecond a call.
  if (const auto kind = KindBySignature(bytes)) return *kind;
  if (StartsWith(bytes, "PK\x03\x04")) return ZipKindByFirstMember(bytes, ext);
  return std::nullopt;
}

DocumentKind RecognizeDocument(std::string_view name, std::string_view bytes) {
  if (const std::optional<DocumentKind> kind = RecognizeByFirstBytes(name, bytes)) return *kind;
  if (bytes.size() > kRecognizeBytes) bytes = bytes.substr(0, kRecognizeBytes);
  const std::string_view ext = Extension(name);
  const std::string_view head = bytes.substr(0, kTextHead);
  const bool text = LooksLikeText(head);
  // libmagic costs most of a millisecond a call, far more than reading a small file: a small
  // binary of no kind told by its first bytes (a database's BLOB, an icon) is told as binary
  // without it. UTF-16 text with its byte-order mark is left to libmagic, which tells its kind.
  if (!text && bytes.size() < kSmallBinary && !StartsWith(bytes, "\xFF\xFE") &&
      !StartsWith(bytes, "\xFE\xFF") && PlainlyBinary(bytes)) {
    return IsPictureAudioOrVideo(bytes) ? DocumentKind::Text : DocumentKind::Binary;
  }
  thread_local MagicHandle magic;
  const std::string_view type = magic.MimeType(text ? head : bytes);

  if (type == "message/rfc822")
    return LooksLikeMbox(bytes) ? DocumentKind::Mbox : DocumentKind::Mail;
  if (type == "application/mbox") return DocumentKind::Mbox;
  if (type == "text/html" || type == "application/xhtml+xml") return DocumentKind::Html;
  if (type == "application/pdf") return DocumentKind::Pdf;
  if (type == "application/vnd.ms-outlook") return DocumentKind::Msg;
  // Every ZIP that opens with a member was told above, office packages and EPUB among them;
  // what libmagic still calls a ZIP (an empty one, say) is what its name says.
  if (type == "application/zip") return ZipKindByName(ext);
  if (type == "application/x-tar" || type == "application/x-gtar" ||
      type == "application/x-7z-compressed" || type == "application/x-rar" ||
      type == "application/vnd.rar" || type == "application/vnd.ms-cab-compressed" ||
      type == "application/x-iso9660-image" || type == "application/x-cpio" ||
      type == "application/x-lha" || type == "application/x-lzh-compressed" ||
      type == "application/x-xar" || type == "application/x-archive" ||
      type == "application/vnd.debian.binary-package" || type == "application/warc") {
    return DocumentKind::Archive;
  }
  if (type == "application/gzip" || type == "application/x-gzip" || type == "application/x-bzip2" ||
      type == "application/x-xz" || type == "application/zstd" || type == "application/x-zstd") {
    return DocumentKind::Compressed;
  }
  if (StartsWith(type, "text/") || type.empty()) return KindOfText(ext, bytes);
  // Pictures, audio and video hold no text worth the look (and would only give noise); any other
  // binary file gives its runs of printable text.
  if (text || StartsWith(type, "image/") || StartsWith(type, "audio/") ||
      StartsWith(type, "video/")) {
    return DocumentKind::Text;
  }
  return DocumentKind::Binary;
}

}  // namespace tessarine
