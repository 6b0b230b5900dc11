#include "read/HtmlReader.h"

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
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

// Gathers a document's text in document order: the text of a block with its inline elements
// joined, then the attribute values found inside that block, each on a line of its own.
class TextGatherer {
 public:
  explicit TextGatherer(ReaderOutput& out) : out_(out) {}

  void Walk(xmlNode* root) {
    // Depth first without recursion: a deep document costs heap, not stack.
    struct Step {
      xmlNode* node;
      bool leaving;
    };
    std::vector<Step> stack{{root, false}};
    size_t visited = 0;
    while (!stack.empty()) {
      const Step step = stack.back();
      stack.pop_back();
      xmlNode* node = step.node;
      if (step.leaving) {
        if (!IsInline(node->name)) EndBlock();
        continue;
      }
      if ((++visited & 1023) == 0 && out_.Stopped()) return;
      switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
          if (node->content) text_ += reinterpret_cast<const char*>(node->content);
          break;
        case XML_COMMENT_NODE:
          if (node->content) AddAttributeText(reinterpret_cast<const char*>(node->content));
          break;
        case XML_ELEMENT_NODE:
          if (!IsInline(node->name)) EndBlock();
          for (xmlAttr* attr = node->properties; attr; attr = attr->next) AddAttribute(attr);
          stack.push_back({node, true});
          PushChildren(node, stack);
          break;
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
          PushChildren(node, stack);
          break;
        default:
          break;
      }
    }
    EndBlock();
    Flush();
  }

 private:
  template <typename Stack>
  static void PushChildren(xmlNode* node, Stack& stack) {
    // In reverse, so that the first child is taken first.
    const size_t first = stack.size();
    for (xmlNode* child = node->children; child; child = child->next)
      stack.push_back({child, false});
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
  }

  void AddAttribute(xmlAttr* attr) {
    xmlChar* value = xmlNodeListGetString(attr->doc, attr->children, 1);
    if (!value) return;
    const std::string_view text = reinterpret_cast<const char*>(value);
    if (IsMailto(text)) {
      AddAttributeText(PercentDecode(text));
    } else {
      AddAttributeText(text);
    }
    xmlFree(value);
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
  if (!encoding || !*encoding) {
    // A page that is UTF-8 (or says so with its mark) is read as such; any other lets the
    // parser take the charset that the page declares.
    encoding = nullptr;
    if (body.substr(0, 3) == "\xEF\xBB\xBF") body.remove_prefix(3);
    if (IsValidUtf8(body)) {
      encoding = "UTF-8";
    } else {
      body = bytes;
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
  htmlDocPtr doc =
      htmlReadMemory(body.data(), static_cast<int>(body.size()), nullptr, encoding, options);
  if (!doc) return;
  struct DocFree {
    htmlDocPtr doc;
    ~DocFree() { xmlFreeDoc(doc); }
  } freeDoc{doc};
  TextGatherer gatherer(out);
  gatherer.Walk(reinterpret_cast<xmlNode*>(doc));
}

std::unique_ptr<Reader> MakeHtmlReader() {
  InitLibxml();
  return std::make_unique<HtmlReader>();
}

}  // namespace tessarine
