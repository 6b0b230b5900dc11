#include "read/ContentLineReader.h"

#include <string>

#include "engine/Text.h"
#include "engine/TextFile.h"
#include "read/CodePage.h"

namespace tessarine {

namespace {

// A text handed over once it is this long even inside one card (a calendar of thousands of
// events in one component); always at a line's end, so no address is cut.
constexpr size_t kTextPiece = size_t(256) << 10;
// Stop requests are asked after every this many bytes of input, whatever the input holds.
constexpr size_t kStopQuestionBytes = size_t(1) << 20;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::string DecodeQuotedPrintable(std::string_view value) {
  std::string decoded;
  decoded.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    const int high = value[i] == '=' && i + 2 < value.size() ? HexValue(value[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(value[i + 2]) : -1;
    if (low >= 0) {
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
    } else {
      decoded += value[i];
    }
  }
  return decoded;
}

// Undoes the escapes of text values: "\n" and "\N" a line break, "\," "\;" "\:" "\\" the
// character itself.
std::string Unescape(std::string_view value) {
  std::string text;
  text.reserve(value.size());
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      const char next = value[++i];
      text += next == 'n' || next == 'N' ? '\n' : next;
    } else {
      text += value[i];
    }
  }
  return text;
}

// What a line's parameters say about its value.
struct ValueForm {
  bool quotedPrintable = false;
  bool binary = false;
  std::string charset;
};

ValueForm FormOf(std::string_view nameAndParameters) {
  ValueForm form;
  size_t pos = nameAndParameters.find(';');
  while (pos != std::string_view::npos) {
    const size_t next = nameAndParameters.find(';', pos + 1);
    const std::string parameter = AsciiLower(nameAndParameters.substr(
        pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1));
    if (parameter == "quoted-printable" || parameter == "encoding=quoted-printable") {
      form.quotedPrintable = true;
    } else if (parameter == "base64" || parameter == "encoding=base64" ||
               parameter == "encoding=b") {
      form.binary = true;
    } else if (parameter.starts_with("charset=")) {
      form.charset = parameter.substr(8);
      if (form.charset.size() >= 2 && form.charset.front() == '"') {
        form.charset = form.charset.substr(1, form.charset.size() - 2);
      }
    }
    pos = next;
  }
  return form;
}

// Where the value starts: after the first colon outside double quotes (a parameter value such
// as CN="Doe: Jane" may hold one).
size_t ValueColon(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    if (line[i] == ':' && !quoted) return i;
  }
  return std::string_view::npos;
}

class LineSource {
 public:
  explicit LineSource(std::string_view text) : text_(text) {}
  bool Done() const { return pos_ >= text_.size(); }
  // The next physical line without its line break.
  std::string_view Next() {
    size_t end = text_.find('\n', pos_);
    if (end == std::string_view::npos) end = text_.size();
    std::string_view line = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }
  char Peek() const { return Done() ? '\0' : text_[pos_]; }
  size_t Position() const { return pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

class ContentLineReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    std::string decoded;
    size_t signature = 0;
    const TextEncoding encoding = DetectEncoding(bytes, &signature);
    if (encoding == TextEncoding::Utf16Le || encoding == TextEncoding::Utf16Be) {
      decoded = DecodeTextBytes(bytes);
      bytes = decoded;
    } else {
      bytes.remove_prefix(signature);
    }
    LineSource lines(bytes);
    std::string text;
    std::string logical;
    size_t nextQuestion = kStopQuestionBytes;
    while (!lines.Done()) {
      // Asked by the input read too: binary values (photos) give long stretches of no text.
      if (lines.Position() >= nextQuestion) {
        nextQuestion = lines.Position() + kStopQuestionBytes;
        if (out.Stopped()) return;
      }
      logical.assign(lines.Next());
      size_t colon = ValueColon(logical);
      ValueForm form = FormOf(std::string_view(logical).substr(0, colon));
      for (;;) {
        const char next = lines.Peek();
        if (next == ' ' || next == '\t') {
          logical.append(lines.Next().substr(1));
        } else if (form.quotedPrintable && !logical.empty() && logical.back() == '=' &&
                   !lines.Done()) {
          // A soft line break of quoted-printable: the next line goes on where it stands.
          logical.pop_back();
          logical.append(lines.Next());
        } else {
          break;
        }
        if (colon == std::string::npos) {
          colon = ValueColon(logical);
          form = FormOf(std::string_view(logical).substr(0, colon));
        }
      }
      if (Trim(logical).empty()) continue;
      bool endOfPart = false;
      if (colon == std::string::npos) {
        text.append(logical).append("\n");
      } else {
        const std::string_view head = std::string_view(logical).substr(0, colon);
        const std::string_view value = std::string_view(logical).substr(colon + 1);
        text.append(head).append(":");
        if (!form.binary) {
          const std::string raw =
              form.quotedPrintable ? DecodeQuotedPrintable(value) : std::string(value);
          text.append(Unescape(CharsetToUtf8(raw, form.charset)));
        }
        text.append("\n");
        endOfPart = AsciiLower(head.substr(0, head.find(';'))) == "end";
      }
      if (!endOfPart && text.size() < kTextPiece) continue;
      out.Text(text);
      text.clear();
      if (out.Stopped()) return;
    }
    if (!text.empty()) out.Text(text);
  }
};

}  // namespace

std::unique_ptr<Reader> MakeContentLineReader() {
  return std::make_unique<ContentLineReader>();
}

}  // namespace tessarine
