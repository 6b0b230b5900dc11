/*
 * Turns RTF into UTF-8 text in one pass, and unpacks compressed RTF in a separate step that shares
 * nothing with the pass but the stop interval. RtfTokenizer keeps a stack of group states that say
 * where text goes and in which code page. Plain bytes gather in a pending buffer and are converted
 * together when the code page or target string changes, or before anything already in UTF-8 is
 * appended, which keeps the output in order. Finished text goes to the ReaderOutput in long pieces
 * cut at paragraph ends, with the remainder at the end of input.
 */
#include "read/RtfReader.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/Text.h"
#include "read/CodePage.h"

namespace tessarine {

namespace {

// A text is handed over at the first paragraph end after it has grown this long.
constexpr size_t kTextPiece = size_t(64) << 10;
// Stop requests are asked after every this many bytes of input, whatever the input holds.
constexpr size_t kStopCheckBytes = size_t(1) << 20;
// Groups nested deeper than this share the state of the deepest one kept.
constexpr size_t kMaxGroupStates = 1024;

// Skip and FontTable both yield no text, but control words in a FontTable group are still read for
// the fonts' code pages, while in a Skip group only \bin is acted on.
enum class Destination { Text, Skip, FontTable, FieldInstruction };

struct GroupState {
  Destination destination = Destination::Text;
  unsigned codePage = 1252;
  int unicodeSkip = 1;   // \uc: fallback characters after each \u
  bool starred = false;  // opened with \*: skipped unless its destination is one we read
  bool first = true;     // no control word seen yet in this group
};

bool IsLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Returns -1 for anything that is no hexadecimal digit, which the caller uses to reject a broken
// \' escape.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code page of a font's \fcharset.
unsigned CharsetCodePage(int charset, unsigned ansiCodePage) {
  switch (charset) {
    case 77:
      return 10000;
    case 128:
      return 932;
    case 129:
      return 949;
    case 130:
      return 1361;
    case 134:
      return 936;
    case 136:
      return 950;
    case 161:
      return 1253;
    case 162:
      return 1254;
    case 163:
      return 1258;
    case 177:
      return 1255;
    case 178:
      return 1256;
    case 186:
      return 1257;
    case 204:
      return 1251;
    case 222:
      return 874;
    case 238:
      return 1250;
    case 254:
      return 437;
    // Any other charset, 0 included, means the document's own code page as known when the font is
    // described.
    default:
      return ansiCodePage;
  }
}

// Destinations whose content is no text of the document.
bool IsSkippedDestination(std::string_view word) {
  // These are skipped even without \*. A word that is neither listed here nor starred leaves its
  // group's text in the output, as with \header or \footnote.
  static constexpr std::string_view kSkipped[] = {"colortbl",     "stylesheet",
                                                  "listtable",    "listoverridetable",
                                                  "revtbl",       "rsidtbl",
                                                  "pict",         "objdata",
                                                  "themedata",    "colorschememapping",
                                                  "latentstyles", "datastore",
                                                  "xmlnstbl",     "filetbl",
                                                  "pgdsctbl",     "private",
                                                  "nonshppict",   "generator",
                                                  "mmathPr",      "wgrffmtfilter",
                                                  "template",     "fchars",
                                                  "lchars",       "pntext",
                                                  "listtext",     "blipuid",
                                                  "objclass",     "panose",
                                                  "falt",         "fname",
                                                  "mhtmltag",     "userprops",
                                                  "bkmkstart",    "bkmkend",
                                                  "xmlattrname",  "xmlattrvalue"};
  for (std::string_view skipped : kSkipped) {
    if (word == skipped) return true;
  }
  return false;
}

// The text that a control word stands for, or nullptr.
const char* SymbolOf(std::string_view word) {
  // Cells become tabs and rows line breaks, so a table comes out as tab-separated lines. An empty
  // string marks a word that is known but adds nothing; nullptr leaves the word ignored, as
  // formatting is.
  static constexpr std::pair<std::string_view, const char*> kSymbols[] = {
      {"par", "\n"},        {"line", "\n"},       {"sect", "\n"},          {"page", "\n"},
      {"row", "\n"},        {"nestrow", "\n"},    {"tab", "\t"},           {"cell", "\t"},
      {"nestcell", "\t"},   {"emdash", "\u2014"}, {"endash", "\u2013"},    {"bullet", "\u2022"},
      {"lquote", "\u2018"}, {"rquote", "\u2019"}, {"ldblquote", "\u201C"}, {"rdblquote", "\u201D"},
      {"emspace", " "},     {"enspace", " "},     {"qmspace", " "},        {"zwj", ""},
      {"zwnj", ""}};
  for (const auto& [name, text] : kSymbols) {
    if (word == name) return text;
  }
  return nullptr;
}

// The target of a HYPERLINK field instruction, mailto: targets percent-decoded; "" for other
// fields.
std::string HyperlinkTarget(std::string_view instruction) {
  // The field name is matched in any letter case, but the target is cut from the original so that
  // its own case survives. For HYPERLINK \l "part2" the loop drops the switch \l, then takes part2
  // from between the quotes.
  const std::string lower = AsciiLower(instruction);
  const size_t at = lower.find("hyperlink");
  if (at == std::string::npos) return {};
  std::string_view rest = instruction.substr(at + 9);
  std::string_view target;
  for (;;) {
    while (!rest.empty() && static_cast<unsigned char>(rest.front()) <= ' ') rest.remove_prefix(1);
    if (rest.empty()) return {};
    if (rest.front() == '"') {
      const size_t close = rest.find('"', 1);
      // The substring starts after the opening quote, hence close - 1: in "abc" the closing quote
      // is at 4 and the length is 3. Without a closing quote the target runs to the end.
      target = rest.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
      break;
    }
    size_t end = 0;
    while (end < rest.size() && static_cast<unsigned char>(rest[end]) > ' ') ++end;
    if (rest.front() != '\\') {
      target = rest.substr(0, end);
      break;
    }
    rest.remove_prefix(end);  // a switch such as \l or \o
  }
  if (AsciiLower(target.substr(0, 7)) == "mailto:") return PercentDecode(target);
  return std::string(target);
}

class RtfTokenizer {
 public:
  // The bottom state stands for the text outside all groups. It is never popped, so State() is
  // valid at any time.
  explicit RtfTokenizer(ReaderOutput& out) : out_(out) { states_.push_back(GroupState{}); }

  void Run(std::string_view rtf) {
    rtf_ = rtf;
    size_t nextCheck = kStopCheckBytes;
    while (pos_ < rtf_.size()) {
      if (pos_ >= nextCheck) {
        nextCheck = pos_ + kStopCheckBytes;
        // A stop returns without the final Flush, so text gathered since the last piece is
        // dropped.
        if (out_.Stopped()) return;
      }
      const char c = rtf_[pos_++];
      switch (c) {
        case '{':
          OpenGroup();
          break;
        case '}':
          CloseGroup();
          break;
        case '\\':
          ControlWord();
          break;
        // Bare line breaks only wrap the RTF source and are no text; paragraphs come from \par and
        // its kin, or from a backslash before the line break.
        case '\r':
        case '\n':
          break;
        default:
          TextByte(c);
          break;
      }
      if (stopped_) return;
    }
    Flush();
    if (!text_.empty()) out_.Text(text_);
  }

 private:
  GroupState& State() { return states_.back(); }

  void OpenGroup() {
    fallback_ = 0;
    // Braces beyond the limit are only counted, so that each closing one is matched with its own
    // opening one and the kept states are popped at the right depth.
    if (states_.size() >= kMaxGroupStates) {
      ++deeper_;
      return;
    }
    GroupState inner = State();
    inner.starred = false;
    inner.first = true;
    states_.push_back(inner);
  }

  void CloseGroup() {
    fallback_ = 0;
    if (deeper_ > 0) {
      --deeper_;
      return;
    }
    if (states_.size() <= 1) return;  // an unmatched "}"
    const GroupState closed = states_.back();
    states_.pop_back();
    // Groups nested inside an instruction inherit its destination, so only the outermost closing
    // brace completes it. The Flush moves the last pending bytes into instruction_ before it is
    // read, and the target then follows the preceding text between blanks.
    if (closed.destination == Destination::FieldInstruction &&
        State().destination != Destination::FieldInstruction) {
      Flush();
      const std::string target = HyperlinkTarget(instruction_);
      instruction_.clear();
      if (!target.empty()) text_.append(" ").append(target).append(" ");
    }
    // Each font usually has a group of its own in the table; forgetting the number here keeps a
    // later stray \fcharset or \cpg from changing that font.
    if (closed.destination == Destination::FontTable) font_ = -1;
  }

  // Where text goes in the current group, or nullptr.
  std::string* Sink() {
    switch (State().destination) {
      case Destination::Text:
        return &text_;
      case Destination::FieldInstruction:
        return &instruction_;
      default:
        return nullptr;
    }
  }

  void TextByte(char c) {
    State().first = false;
    // One fallback character is one plain byte, one \' escape or one escaped brace or backslash,
    // since all of them arrive here.
    if (fallback_ > 0) {
      --fallback_;
      return;
    }
    std::string* sink = Sink();
    if (!sink) return;
    // Bytes are converted in runs, not singly, because a character may take two of them: in code
    // page 932, \'82\'a0 is one character and neither half can be converted alone.
    if (sink != pendingSink_ || State().codePage != pendingCodePage_) Flush();
    pendingSink_ = sink;
    pendingCodePage_ = State().codePage;
    pending_.push_back(c);
  }

  // Converts the bytes gathered in one code page and appends them where they belong.
  void Flush() {
    if (!pending_.empty() && pendingSink_) {
      pendingSink_->append(CodePageToUtf8(pending_, pendingCodePage_));
    }
    pending_.clear();
  }

  void Append(std::string_view utf8) {
    std::string* sink = Sink();
    if (!sink) return;
    // The pending bytes came earlier in the document, so they must be converted and appended
    // before this text.
    Flush();
    sink->append(utf8);
  }

  void Unicode(long value) {
    const char32_t unit = static_cast<char32_t>(value < 0 ? value + 65536 : value) & 0xFFFF;
    std::string utf8;
    if (unit >= 0xD800 && unit < 0xDC00) {
      highSurrogate_ = unit;
      return;
    }
    if (unit >= 0xDC00 && unit < 0xE000) {
      // Joins the two halves of a pair: 0xD83D then 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
      // 0x1F600. A low half with no high one before it becomes the replacement character U+FFFD.
      AppendUtf8(utf8, highSurrogate_
                           ? 0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unit - 0xDC00)
                           : 0xFFFD);
    } else {
      AppendUtf8(utf8, unit);
    }
    highSurrogate_ = 0;
    Append(utf8);
  }

  // After a paragraph: hands the text over once it is long, and asks whether to stop.
  void ParagraphEnd() {
    // Callers append their line break first, which has already flushed the pending bytes into
    // text_, so the size is current. Clearing text_ keeps the string object itself, and
    // pendingSink_ still points to it.
    if (text_.size() < kTextPiece || State().destination != Destination::Text) return;
    Flush();
    out_.Text(text_);
    text_.clear();
    stopped_ = out_.Stopped();
  }

  void ControlWord() {
    if (pos_ >= rtf_.size()) return;
    const char c = rtf_[pos_];
    if (!IsLetter(c)) {
      ++pos_;
      ControlSymbol(c);
      return;
    }
    const size_t start = pos_;
    while (pos_ < rtf_.size() && IsLetter(rtf_[pos_]) && pos_ - start < 32) ++pos_;
    const std::string_view word = rtf_.substr(start, pos_ - start);
    bool hasParameter = false;
    long parameter = 0;
    bool negative = false;
    if (pos_ < rtf_.size() && rtf_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    size_t digits = 0;
    while (pos_ < rtf_.size() && rtf_[pos_] >= '0' && rtf_[pos_] <= '9') {
      // Digits after the tenth are consumed but not counted in, which keeps the value within a
      // 64-bit long however many there are.
      if (digits < 10) parameter = parameter * 10 + (rtf_[pos_] - '0');
      ++digits;
      ++pos_;
    }
    hasParameter = digits > 0;
    if (negative) parameter = -parameter;
    // One space after a control word belongs to the word; a second one is text. For \bin the data
    // starts right after this space.
    if (pos_ < rtf_.size() && rtf_[pos_] == ' ') ++pos_;
    Word(word, hasParameter, parameter);
  }

  void ControlSymbol(char c) {
    switch (c) {
      case '\'': {
        // The bounds test covers both digits, and the second is read only when the first is valid.
        // After a broken escape only the \' is consumed and what follows is read as text.
        const int high = pos_ + 1 < rtf_.size() ? HexValue(rtf_[pos_]) : -1;
        const int low = high >= 0 ? HexValue(rtf_[pos_ + 1]) : -1;
        if (low < 0) return;
        pos_ += 2;
        TextByte(static_cast<char>(high * 16 + low));
        return;
      }
      case '*':
        // This leaves first set, so the control word that comes next is still seen as the one that
        // names the group's destination.
        State().starred = true;
        return;
      case '{':
      case '}':
      case '\\':
        TextByte(c);
        return;
      case '~':
        fallback_ = 0;
        Append(" ");
        return;
      case '_':
        fallback_ = 0;
        Append("-");
        return;
      case '\r':
      case '\n':
        fallback_ = 0;
        Append("\n");
        ParagraphEnd();
        return;
      default:
        return;  // \- (optional hyphen), \: and \| (index marks)
    }
  }

  void Word(std::string_view word, bool hasParameter, long parameter) {
    GroupState& state = State();
    const bool first = state.first;
    state.first = false;
    // Handled ahead of the Skip test because pictures and objects, where such data mostly sits,
    // are skipped groups, and a brace byte in the data would upset the nesting. The length is
    // capped at the bytes left, so pos_ never passes the end.
    if (word == "bin") {
      // Binary data: skipped whatever the destination, and never read as control words.
      const size_t length = hasParameter && parameter > 0 ? static_cast<size_t>(parameter) : 0;
      pos_ += std::min(length, rtf_.size() - pos_);
      return;
    }
    if (state.destination == Destination::Skip) return;
    if (word == "u" && hasParameter) {
      Unicode(parameter);
      fallback_ = state.unicodeSkip;
      return;
    }
    // Any other control word ends the fallback early, so a count larger than the characters really
    // present cannot swallow text beyond it.
    fallback_ = 0;
    if (word == "uc" && hasParameter) {
      // The bound keeps a damaged value from hiding long stretches of text; 0 means that no
      // fallback follows.
      state.unicodeSkip = static_cast<int>(std::clamp(parameter, 0L, 16L));
      return;
    }
    // Tested before the starred destinations, so that optional groups inside the table stay in it,
    // and their text has no sink either.
    if (state.destination == Destination::FontTable) {
      FontTableWord(word, hasParameter, parameter);
      return;
    }
    if (first && state.starred) {
      // An optional destination: read only the ones that hold text or a link.
      if (word == "fldinst") {
        Flush();
        state.destination = Destination::FieldInstruction;
      } else if (word != "htmltag" && word != "ud") {
        state.destination = Destination::Skip;
      }
      return;
    }
    if (word == "fldinst") {
      Flush();
      state.destination = Destination::FieldInstruction;
      return;
    }
    if (word == "fonttbl") {
      state.destination = Destination::FontTable;
      return;
    }
    if (IsSkippedDestination(word)) {
      state.destination = Destination::Skip;
      return;
    }
    if (word == "ansicpg" && hasParameter && parameter > 0) {
      // The later word wins: \ansi\ansicpg1251 first sets 1252, then 1251. Fonts already described
      // keep the code page they were given.
      ansiCodePage_ = static_cast<unsigned>(parameter);
      state.codePage = ansiCodePage_;
      return;
    }
    if (word == "mac" || word == "pc" || word == "pca" || word == "ansi") {
      ansiCodePage_ = word == "mac" ? 10000 : word == "pc" ? 437 : word == "pca" ? 850 : 1252;
      state.codePage = ansiCodePage_;
      return;
    }
    if (word == "f" && hasParameter) {
      const auto font = fontCodePages_.find(parameter);
      // A font missing from the table falls back to the document's code page. With \f1\fcharset204
      // in the table, a later \f1 switches to 1251 until the group closes or another font is
      // chosen.
      state.codePage = font == fontCodePages_.end() ? ansiCodePage_ : font->second;
      return;
    }
    if (const char* symbol = SymbolOf(word)) {
      Append(symbol);
      if (*symbol == '\n') ParagraphEnd();
    }
  }

  void FontTableWord(std::string_view word, bool hasParameter, long parameter) {
    if (word == "f" && hasParameter) {
      font_ = parameter;
      // The default holds until \fcharset or \cpg follows for the same font; if both do, the later
      // one stands.
      fontCodePages_[font_] = ansiCodePage_;
    } else if (word == "fcharset" && hasParameter && font_ >= 0) {
      fontCodePages_[font_] = CharsetCodePage(static_cast<int>(parameter), ansiCodePage_);
    } else if (word == "cpg" && hasParameter && parameter > 0 && font_ >= 0) {
      fontCodePages_[font_] = static_cast<unsigned>(parameter);
    }
  }

  ReaderOutput& out_;
  std::string_view rtf_;
  size_t pos_ = 0;
  std::vector<GroupState> states_;
  size_t deeper_ = 0;  // groups open beyond kMaxGroupStates
  unsigned ansiCodePage_ = 1252;
  std::unordered_map<long, unsigned> fontCodePages_;
  long font_ = -1;    // the font being described in the font table
  int fallback_ = 0;  // fallback characters of the last \u still to skip
  char32_t highSurrogate_ = 0;
  std::string text_;
  std::string instruction_;
  std::string pending_;  // text bytes not yet converted from their code page
  // Points to text_ or instruction_, whichever the bytes in pending_ belong to, even after the
  // current group has changed.
  std::string* pendingSink_ = nullptr;
  unsigned pendingCodePage_ = 1252;
  bool stopped_ = false;
};

// Holds no state of its own: each Read runs a new tokenizer, so nothing carries over from one
// document to the next.
class RtfReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override { ReadRtf(bytes, out); }
};

// Reads four bytes, lowest first, without a bounds check: at + 4 must not exceed the size.
uint32_t Le32(std::string_view bytes, size_t at) {
  return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24;
}

}  // namespace

void ReadRtf(std::string_view bytes, ReaderOutput& out) {
  RtfTokenizer tokenizer(out);
  tokenizer.Run(bytes);
}

std::unique_ptr<Reader> MakeRtfReader() {
  return std::make_unique<RtfReader>();
}

// Unpacks the RTF body that Outlook stores compressed, or copies it when it is stored as is. Input
// shorter than the header or of another type gives an empty string; a truncated stream, a stop
// request or the limit gives what was unpacked so far.
std::string DecompressRtf(std::string_view bytes, size_t limit,
                          const std::function<bool()>& stopped) {
  constexpr size_t kHeader = 16;
  constexpr uint32_t kCompressed = 0x75465A4C;    // "LZFu"
  constexpr uint32_t kUncompressed = 0x414C454D;  // "MELA"
  if (bytes.size() < kHeader) return {};
  const uint32_t compressedSize = Le32(bytes, 0);
  const uint32_t rawSize = Le32(bytes, 4);
  const uint32_t type = Le32(bytes, 8);
  std::string_view data = bytes.substr(kHeader);
  if (type == kUncompressed) {
    return std::string(data.substr(0, std::min<size_t>({rawSize, limit, data.size()})));
  }
  if (type != kCompressed) return {};
  // The size counts the header after its own field; a larger one than the bytes is a damaged
  // or truncated stream, read as far as it goes.
  if (compressedSize >= kHeader - 4) data = data.substr(0, compressedSize - (kHeader - 4));
  // The dictionary starts with the text that RTF bodies most often open with.
  static constexpr char kPreload[] =
      "{\\rtf1\\ansi\\mac\\deff0\\deftab720{\\fonttbl;}{\\f0\\fnil \\froman \\fswiss "
      "\\fmodern \\fscript \\fdecor MS Sans SerifSymbolArialTimes New RomanCourier"
      "{\\colortbl\\red0\\green0\\blue0\r\n\\par \\pard\\plain\\f0\\fs20\\b\\i\\u\\tab\\tx";
  constexpr size_t kPreloadSize = sizeof kPreload - 1;
  // References in a stream are positions in this window, and its first output byte goes to
  // position 207, so the preloaded text must keep its exact bytes and length.
  static_assert(kPreloadSize == 207);
  constexpr size_t kWindow = 4096;
  char dictionary[kWindow] = {};
  std::copy(kPreload, kPreload + kPreloadSize, dictionary);
  size_t write = kPreloadSize;
  std::string out;
  // The size in the header is only a claim, so it reserves at most 16 MiB up front; the string
  // still grows beyond that if the data does.
  out.reserve(std::min<size_t>({rawSize, limit, size_t(16) << 20}));
  auto put = [&](char c) {
    out.push_back(c);
    dictionary[write] = c;
    write = (write + 1) % kWindow;
  };
  size_t pos = 0;
  size_t nextQuestion = kStopCheckBytes;
  while (pos < data.size()) {
    if (out.size() >= nextQuestion) {
      nextQuestion = out.size() + kStopCheckBytes;
      if (stopped && stopped()) return out;
    }
    // Each control byte describes the next eight items, lowest bit first: 0 is a literal byte, 1 a
    // two-byte reference into the window.
    const auto control = static_cast<unsigned char>(data[pos++]);
    for (int bit = 0; bit < 8; ++bit) {
      if (pos >= data.size() || out.size() >= limit) return out;
      if (!(control & (1u << bit))) {
        put(data[pos++]);
        continue;
      }
      if (pos + 1 >= data.size()) return out;
      const unsigned reference = static_cast<unsigned>(static_cast<unsigned char>(data[pos])) << 8 |
                                 static_cast<unsigned char>(data[pos + 1]);
      pos += 2;
      // The upper 12 bits are the position and the lower 4 the length less 2, so lengths run from
      // 2 to 17. 0x0003 means position 0 and length 5, which at the start of a stream copies the
      // preloaded "{\rtf".
      const size_t offset = reference >> 4;
      const size_t length = (reference & 0xF) + 2;
      if (offset == write) return out;  // the end of the stream
      // Copied byte by byte because the source may run into what is being written: with write at
      // 300, position 299 and length 5 repeat the last byte five times. Positions past 4095 wrap
      // round to 0.
      for (size_t k = 0; k < length && out.size() < limit; ++k) {
        put(dictionary[(offset + k) % kWindow]);
      }
    }
  }
  return out;
}

}  // namespace tessarine
