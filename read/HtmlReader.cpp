#include "read/HtmlReader.h"

#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/tree.h>

#include <algorithm>
#include <climits>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Text.h"

namespace tessarine {

namespace {

// Texts are handed over at a block's end once this much has gathered, so that a large page is
// never held twice.
constexpr size_t kFlushBytes = size_t(1) << 20;
// A page is parsed this much at a time.
constexpr size_t kPieceBytes = size_t(256) << 10;

// libxml2 wants its globals set up before threads parse; each parse then has a context of its
// own, and its error state is per thread (no handler is ever installed: errors are switched off
// per parse).
void InitLibxml() {
  static std::once_flag once;
  std::call_once(once, [] { xmlInitParser(); });
}

bool IsInline(const xmlChar* tag) {
  static constexpr std::string_view kInline[] = {
      "a",    "abbr", "acronym", "b",  "bdi",  "bdo",   "big",  "cite",   "code",
      "data", "del",  "dfn",     "em", "font", "i",     "ins",  "kbd",    "label",
      "mark", "nobr", "q",       "s",  "samp", "small", "span", "strike", "strong",
      "sub",  "sup",  "time",    "tt", "u",    "var",   "wbr"};
  const std::string_view name = reinterpret_cast<const char*>(tag);
  for (std::string_view candidate : kInline) {
    if (name == candidate) return true;
  }
  return false;
}

// The named character references that stand for ASCII characters and that libxml2's HTML 4
// table does not know. Pages write addresses with them to hide them from harvesters
// ("name&commat;example&period;com"), so a reader that left them as they stand would miss
// exactly those addresses. Names are case-sensitive, and these need their semicolon.
struct AsciiReference {
  std::string_view name;  // between '&' and ';'
  char character;
};
constexpr AsciiReference kAsciiReferences[] = {
    {"Tab", '\t'},     {"NewLine", '\n'},     {"excl", '!'},
    {"QUOT", '"'},     {"num", '#'},          {"dollar", '$'},
    {"percnt", '%'},   {"AMP", '&'},          {"lpar", '('},
    {"rpar", ')'},     {"ast", '*'},          {"midast", '*'},
    {"plus", '+'},     {"comma", ','},        {"period", '.'},
    {"sol", '/'},      {"colon", ':'},        {"semi", ';'},
    {"LT", '<'},       {"equals", '='},       {"GT", '>'},
    {"quest", '?'},    {"commat", '@'},       {"lsqb", '['},
    {"lbrack", '['},   {"bsol", '\\'},        {"rsqb", ']'},
    {"rbrack", ']'},   {"Hat", '^'},          {"lowbar", '_'},
    {"UnderBar", '_'}, {"grave", '`'},        {"DiacriticalGrave", '`'},
    {"lcub", '{'},     {"lbrace", '{'},       {"verbar", '|'},
    {"vert", '|'},     {"VerticalLine", '|'}, {"rcub", '}'},
    {"rbrace", '}'},
};
constexpr size_t kLongestAsciiReference = 16;  // "DiacriticalGrave"

// The character that "&name;" at the start of text stands for, when it is one of the above.
std::optional<char> AsciiReferenceAt(std::string_view text, size_t& length) {
  const size_t end = text.find(';', 1);
  if (end == std::string_view::npos || end - 1 > kLongestAsciiReference) return std::nullopt;
  const std::string_view name = text.substr(1, end - 1);
  for (const AsciiReference& reference : kAsciiReferences) {
    if (reference.name == name) {
      length = end + 1;
      return reference.character;
    }
  }
  return std::nullopt;
}

// The page with each of those references written as the numeric reference libxml2 decodes, or
// nothing when it holds none (the common case, which then costs a search for '&'). A reference
// written out as "&amp;commat;" stays as it is: its '&' is the one of "&amp;".
std::optional<std::string> WithAsciiReferencesNumbered(std::string_view page) {
  std::optional<std::string> rewritten;
  size_t copied = 0;
  for (size_t at = page.find('&'); at != std::string_view::npos; at = page.find('&', at + 1)) {
    size_t length = 0;
    const std::optional<char> character = AsciiReferenceAt(page.substr(at), length);
    if (!character) continue;
    if (!rewritten) rewritten.emplace().reserve(page.size());
    rewritten->append(page.substr(copied, at - copied));
    rewritten->append("&#").append(std::to_string(static_cast<int>(*character))).push_back(';');
    copied = at + length;
    at = copied - 1;
  }
  if (rewritten) rewritten->append(page.substr(copied));
  return rewritten;
}

bool IsMailto(std::string_view value) {
  const std::string_view trimmed = Trim(value);
  return trimmed.size() >= 7 && AsciiLower(trimmed.substr(0, 7)) == "mailto:";
}

// Gathers a document's text in document order, as the parser reports it: the text of a block
// with its inline elements joined, then the attribute values and comments found inside that
// block, each on a line of its own. No tree is built, so a page costs what its text costs.
class TextGatherer {
 public:
  explicit TextGatherer(ReaderOutput& out) : out_(out) {}

  // The parser's calls, with the gatherer as their context.
  static htmlSAXHandler Handler() {
    htmlSAXHandler sax{};
    sax.startElement = [](void* self, const xmlChar* name, const xmlChar** attributes) {
      static_cast<TextGatherer*>(self)->StartElement(name, attributes);
    };
    sax.endElement = [](void* self, const xmlChar* name) {
      static_cast<TextGatherer*>(self)->EndElement(name);
    };
    // Text, and the content of scripts and styles, which the parser reports apart.
    sax.characters = [](void* self, const xmlChar* data, int length) {
      static_cast<TextGatherer*>(self)->text_.append(reinterpret_cast<const char*>(data),
                                                     static_cast<size_t>(length));
    };
    sax.cdataBlock = sax.characters;
    sax.comment = [](void* self, const xmlChar* value) {
      static_cast<TextGatherer*>(self)->AddAttributeText(reinterpret_cast<const char*>(value));
    };
    return sax;
  }

  // After the last piece: what is still gathered is handed over.
  void End() {
    EndBlock();
    Flush();
  }

 private:
  void StartElement(const xmlChar* name, const xmlChar** attributes) {
    if (!IsInline(name)) EndBlock();
    if (!attributes) return;
    // Names and values in turn; the values come with their references decoded.
    for (const xmlChar** a = attributes; a[0] != nullptr; a += 2) {
      // A boolean attribute written without a value ("defer") has its name for its value.
      const xmlChar* given = a[1] ? a[1] : htmlIsBooleanAttr(a[0]) ? a[0] : nullptr;
      if (given == nullptr) continue;
      const std::string_view value = reinterpret_cast<const char*>(given);
      if (IsMailto(value)) {
        AddAttributeText(PercentDecode(value));
      } else {
        AddAttributeText(value);
      }
    }
  }

  void EndElement(const xmlChar* name) {
    if (!IsInline(name)) EndBlock();
  }

  void AddAttributeText(std::string_view text) {
    if (Trim(text).empty()) return;
    pending_ += text;
    pending_ += '\n';
  }

  void EndBlock() {
    if (!text_.empty() && text_.back() != '\n') text_ += '\n';
    if (!pending_.empty()) {
      text_ += pending_;
      pending_.clear();
    }
    if (text_.size() >= kFlushBytes) Flush();
  }

  void Flush() {
    if (!Trim(text_).empty()) out_.Text(text_);
    text_.clear();
  }

  ReaderOutput& out_;
  std::string text_;     // the text of the blocks not yet handed over
  std::string pending_;  // the attribute values of the current block
};

class HtmlReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override { ReadHtml(bytes, "", out); }
};

}  // namespace

void ReadHtml(std::string_view bytes, const char* encoding, ReaderOutput& out) {
  if (bytes.size() > static_cast<size_t>(INT_MAX)) return;
  InitLibxml();
  std::string_view body = bytes;
  std::string fromUtf16;
  if (!encoding || !*encoding) {
    // A page that is UTF-8 (or says so with its mark) is read as such; any other lets the
    // parser take the charset that the page declares. libxml2's push parser does not look for
    // a UTF-16 mark itself: such a page is made UTF-8 first, as a text file with that mark is.
    encoding = nullptr;
    if (body.starts_with("\xFF\xFE") || body.starts_with("\xFE\xFF")) {
      fromUtf16 = Utf16ToUtf8UpToNul(body.substr(2), body[0] == '\xFE');
      body = fromUtf16;
      encoding = "UTF-8";
    } else {
      if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
      if (IsValidUtf8(body)) {
        encoding = "UTF-8";
      } else {
        body = bytes;
      }
    }
  }
  const std::optional<std::string> numbered = WithAsciiReferencesNumbered(body);
  if (numbered) {
    if (numbered->size() > static_cast<size_t>(INT_MAX)) return;
    body = *numbered;
  }
  // No network, no error output; the parser recovers from broken markup as browsers do.
  const int options =
      HTML_PARSE_RECOVER | HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING;
  TextGatherer gatherer(out);
  htmlSAXHandler sax = TextGatherer::Handler();
  htmlParserCtxtPtr context =
      htmlCreatePushParserCtxt(&sax, &gatherer, nullptr, 0, nullptr, XML_CHAR_ENCODING_NONE);
  if (!context) return;
  struct ContextFree {
    htmlParserCtxtPtr context;
    ~ContextFree() {
      if (context->myDoc) xmlFreeDoc(context->myDoc);
      htmlFreeParserCtxt(context);
    }
  } freeContext{context};
  htmlCtxtUseOptions(context, options);
  if (encoding) {
    // As a charset given from outside: the page's own declaration does not override it.
    if (xmlCharEncodingHandlerPtr handler = xmlFindCharEncodingHandler(encoding)) {
      xmlSwitchToEncoding(context, handler);
      if (context->input->encoding) xmlFree(const_cast<xmlChar*>(context->input->encoding));
      context->input->encoding = xmlStrdup(reinterpret_cast<const xmlChar*>(encoding));
    }
  }
  // In pieces, so that a large page read on the UI thread lets its events run, and Stop and
  // closing act, between them.
  while (!body.empty()) {
    const size_t n = std::min(body.size(), kPieceBytes);
    if (htmlParseChunk(context, body.data(), static_cast<int>(n), 0) != 0 &&
        context->instate == XML_PARSER_EOF) {
      break;
    }
    body.remove_prefix(n);
    if (out.Stopped()) return;
  }
  htmlParseChunk(context, nullptr, 0, 1);
  if (out.Stopped()) return;
  gatherer.End();
}

std::unique_ptr<Reader> MakeHtmlReader() {
  InitLibxml();
  return std::make_unique<HtmlReader>();
}

}  // namespace tessarine
