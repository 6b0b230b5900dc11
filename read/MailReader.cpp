#include "read/MailReader.h"

#include <gmime/gmime.h>

#include <algorithm>
#include <mutex>
#include <string>

#include "engine/Text.h"
#include "read/Documents.h"
#include "read/HtmlReader.h"

namespace tessarine {

namespace {

// GMime's set-up is not safe to run twice at once; after it, objects of separate messages may be
// used on separate threads (its charset tables and converter cache have locks of their own).
void InitGmime() {
  static std::once_flag once;
  std::call_once(once, [] { g_mime_init(); });
}

// Drops one reference of a GObject when it goes out of scope.
template <typename T>
struct Ref {
  T* p;
  explicit Ref(T* object) : p(object) {}
  ~Ref() {
    if (p) g_object_unref(p);
  }
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  T* get() const { return p; }
  explicit operator bool() const { return p != nullptr; }
};

bool IsUtf8Charset(std::string_view charset) {
  const std::string lower = AsciiLower(charset);
  return lower.empty() || lower == "utf-8" || lower == "utf8" || lower == "us-ascii" ||
         lower == "ascii";
}

enum class Decoded { Whole, TooLarge, Stopped };

// A part's content with its transfer encoding undone and, when a charset is named, converted to
// UTF-8, decoded straight into content a piece at a time: after each MiB the caller is asked
// whether to stop (on the UI thread that runs the window's events), so a part of hundreds of MB
// neither holds the window nor sits in memory twice. A part that is damaged further on gives
// what was decoded before the damage.
Decoded DecodedContent(GMimePart* part, const char* charset, ReaderOutput& out,
                       std::string& content) {
  content.clear();
  GMimeDataWrapper* wrapper = g_mime_part_get_content(part);
  GMimeStream* source = wrapper ? g_mime_data_wrapper_get_stream(wrapper) : nullptr;
  if (!source) return Decoded::Whole;
  g_mime_stream_reset(source);
  Ref<GMimeStream> decoded(g_mime_stream_filter_new(source));
  GMimeStreamFilter* filters = GMIME_STREAM_FILTER(decoded.get());
  const GMimeContentEncoding encoding = g_mime_data_wrapper_get_encoding(wrapper);
  if (encoding != GMIME_CONTENT_ENCODING_DEFAULT) {
    GMimeFilter* filter = g_mime_filter_basic_new(encoding, FALSE);
    g_mime_stream_filter_add(filters, filter);
    g_object_unref(filter);
  }
  if (charset && !IsUtf8Charset(charset)) {
    // A charset that the system cannot convert is left as it is: decoding as UTF-8 keeps every
    // ASCII byte, and addresses are ASCII.
    if (GMimeFilter* filter = g_mime_filter_charset_new(charset, "UTF-8")) {
      g_mime_stream_filter_add(filters, filter);
      g_object_unref(filter);
    }
  }
  const size_t room = out.Room();
  // Grown once to about its decoded size instead of doubling (each doubling holds the old and
  // the new buffer at once): base64 gives three bytes for four, the other encodings at most
  // what they are given.
  const gint64 encodedSize = g_mime_stream_length(source);
  if (encodedSize > 0) {
    const uint64_t estimate = encoding == GMIME_CONTENT_ENCODING_BASE64
                                  ? uint64_t(encodedSize) / 4 * 3 + 3
                                  : uint64_t(encodedSize);
    content.reserve(static_cast<size_t>(std::min<uint64_t>(estimate, room)));
  }
  constexpr size_t kPiece = size_t(1) << 20;
  char buffer[64 * 1024];
  size_t asked = 0;
  Decoded result = Decoded::Whole;
  for (;;) {
    const ssize_t n = g_mime_stream_read(decoded.get(), buffer, sizeof buffer);
    if (n <= 0) break;
    if (static_cast<size_t>(n) > room - std::min(room, content.size())) {
      result = Decoded::TooLarge;
      break;
    }
    content.append(buffer, static_cast<size_t>(n));
    if (content.size() - asked >= kPiece) {
      asked = content.size();
      if (out.Stopped()) {
        result = Decoded::Stopped;
        break;
      }
    }
  }
  g_mime_stream_reset(source);
  return result;
}

class MailWalker {
 public:
  explicit MailWalker(ReaderOutput& out) : out_(out) {}

  // Gives false when reading should end.
  bool Message(GMimeMessage* message, int nesting) {
    if (out_.Stopped()) return false;
    Headers(GMIME_OBJECT(message));
    GMimeObject* body = g_mime_message_get_mime_part(message);
    return body ? Object(body, nesting) : true;
  }

  void Text(std::string_view text) {
    if (!Trim(text).empty()) out_.Text(text);
  }

 private:
  void Headers(GMimeObject* object) {
    GMimeHeaderList* list = g_mime_object_get_header_list(object);
    if (!list) return;
    std::string text;
    const int count = g_mime_header_list_get_count(list);
    for (int i = 0; i < count; ++i) {
      GMimeHeader* header = g_mime_header_list_get_header_at(list, i);
      const char* name = g_mime_header_get_name(header);
      const char* value = g_mime_header_get_value(header);
      if (!value) continue;
      if (name) text.append(name).append(": ");
      text.append(value).append("\n");
    }
    Text(DecodeUtf8Lossy(text));
  }

  bool Object(GMimeObject* object, int nesting) {
    if (out_.Stopped()) return false;
    if (GMIME_IS_MULTIPART(object)) {
      GMimeMultipart* multipart = GMIME_MULTIPART(object);
      const int count = g_mime_multipart_get_count(multipart);
      for (int i = 0; i < count; ++i) {
        if (!Object(g_mime_multipart_get_part(multipart, i), nesting + 1)) return false;
      }
      return true;
    }
    if (GMIME_IS_MESSAGE_PART(object)) {
      GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object));
      // Forwarded messages count against the same depth as any other nesting.
      if (!inner || nesting >= kMaxNestingDepth) return true;
      return Message(inner, nesting + 1);
    }
    if (GMIME_IS_PART(object)) return Part(GMIME_PART(object));
    return true;
  }

  bool Part(GMimePart* part) {
    GMimeObject* object = GMIME_OBJECT(part);
    GMimeContentType* type = g_mime_object_get_content_type(object);
    const char* filename = g_mime_part_get_filename(part);
    const bool text = type && g_mime_content_type_is_type(type, "text", "*");
    const bool attachment = g_mime_part_is_attachment(part) || (filename && *filename);
    std::string content;
    if (text && !attachment) {
      const char* charset = g_mime_content_type_get_parameter(type, "charset");
      const Decoded decoded = DecodedContent(part, charset, out_, content);
      if (decoded != Decoded::Whole) return decoded == Decoded::TooLarge;
      if (g_mime_content_type_is_type(type, "text", "html")) {
        // Converted to UTF-8 when its charset was named; the HTML may name it otherwise.
        ReadHtml(content, "", out_);
      } else {
        // Most text is valid already: no second copy of it.
        if (IsValidUtf8(content)) {
          Text(content);
        } else {
          Text(DecodeUtf8Lossy(content));
        }
      }
      return !out_.Stopped();
    }
    // Anything else is a file of its own, with the bytes it had before it was sent.
    const Decoded decoded = DecodedContent(part, nullptr, out_, content);
    if (decoded != Decoded::Whole) return decoded == Decoded::TooLarge;
    return out_.File(filename ? filename : "", content);
  }

  ReaderOutput& out_;
};

// Parses bytes as one message or, for mbox, as many, each handed to walker.
void ParseMail(std::string_view bytes, bool mbox, ReaderOutput& out) {
  InitGmime();
  if (bytes.size() > G_MAXUINT) return;
  // The parser reads the bytes where they lie, through an array that only borrows them: the
  // stream is told not to own it, and the array's own record is freed after the stream, its
  // bytes left alone. (A copy would double the memory that a large mbox takes.)
  struct Borrowed {
    GByteArray* array;
    ~Borrowed() { g_byte_array_free(array, FALSE); }
  } borrowed{g_byte_array_new_take(reinterpret_cast<guint8*>(const_cast<char*>(bytes.data())),
                                   static_cast<gsize>(bytes.size()))};
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_byte_array(borrowed.array));
  if (!stream) return;
  g_mime_stream_mem_set_owner(GMIME_STREAM_MEM(stream.get()), FALSE);
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  if (!parser) return;
  g_mime_parser_set_format(parser.get(), mbox ? GMIME_FORMAT_MBOX : GMIME_FORMAT_MESSAGE);
  MailWalker walker(out);
  do {
    if (out.Stopped()) return;
    Ref<GMimeMessage> message(g_mime_parser_construct_message(parser.get(), nullptr));
    if (!message) return;
    if (mbox) {
      // The "From " line names the sender as the file has it.
      if (char* marker = g_mime_parser_get_mbox_marker(parser.get())) {
        walker.Text(DecodeUtf8Lossy(marker));
        g_free(marker);
      }
    }
    if (!walker.Message(message.get(), 0)) return;
  } while (mbox && !g_mime_parser_eos(parser.get()));
}

// Apple Mail's .emlx: a line with the message's length in bytes, the message, then a property
// list of the mailbox's own (flags, dates) that holds nothing of the message. A length that
// runs past the end (a truncated file) gives what is there.
std::string_view EmlxMessage(std::string_view bytes) {
  const size_t eol = bytes.find('\n');
  if (eol == std::string_view::npos) return {};
  uint64_t length = 0;
  bool digits = false;
  for (const char c : bytes.substr(0, eol)) {
    if (c >= '0' && c <= '9') {
      digits = true;
      if (length < (uint64_t(1) << 48)) length = length * 10 + static_cast<uint64_t>(c - '0');
    } else if (c != ' ' && c != '\t' && c != '\r') {
      return {};
    }
  }
  std::string_view message = bytes.substr(eol + 1);
  if (digits && length < message.size()) message = message.substr(0, length);
  return message;
}

class EmlxReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    ParseMail(EmlxMessage(bytes), false, out);
  }
};

class MailReader : public Reader {
 public:
  explicit MailReader(bool mbox) : mbox_(mbox) {}
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    ParseMail(bytes, mbox_, out);
  }

 private:
  const bool mbox_;
};

}  // namespace

std::unique_ptr<Reader> MakeMailReader() {
  InitGmime();
  return std::make_unique<MailReader>(false);
}

std::unique_ptr<Reader> MakeEmlxReader() {
  InitGmime();
  return std::make_unique<EmlxReader>();
}

std::unique_ptr<Reader> MakeMboxReader() {
  InitGmime();
  return std::make_unique<MailReader>(true);
}

}  // namespace tessarine
