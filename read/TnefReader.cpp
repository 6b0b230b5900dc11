#include "read/TnefReader.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "engine/Text.h"
#include "read/MapiText.h"

namespace tessarine {

namespace {

constexpr uint32_t kSignature = 0x223E9F78;
constexpr uint8_t kLevelAttachment = 0x02;

// Attribute identifiers (the low half of the attribute's tag).
constexpr uint16_t kAttFrom = 0x8000;
constexpr uint16_t kAttSubject = 0x8004;
constexpr uint16_t kAttBody = 0x800C;
constexpr uint16_t kAttAttachData = 0x800F;
constexpr uint16_t kAttAttachTitle = 0x8010;
constexpr uint16_t kAttAttachTransportFilename = 0x9001;
constexpr uint16_t kAttAttachRenddata = 0x9002;
constexpr uint16_t kAttMsgProps = 0x9003;
constexpr uint16_t kAttRecipTable = 0x9004;
constexpr uint16_t kAttAttachment = 0x9005;
constexpr uint16_t kAttOemCodepage = 0x9007;

// An embedded message's object value opens with the interface identifier of a message.
constexpr std::string_view kMessageIid(
    "\x07\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);

// Reads little-endian values from a span of bytes; a read past the end fails and every read
// after it fails too.
class Cursor {
 public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool Ok() const { return ok_; }
  size_t Left() const { return bytes_.size() - pos_; }
  std::string_view Rest() const { return bytes_.substr(pos_); }

  uint32_t U32() { return static_cast<uint32_t>(Number(4)); }
  uint16_t U16() { return static_cast<uint16_t>(Number(2)); }
  uint8_t U8() { return static_cast<uint8_t>(Number(1)); }

  std::string_view Take(size_t size) {
    if (!ok_ || size > Left()) {
      ok_ = false;
      return {};
    }
    const std::string_view taken = bytes_.substr(pos_, size);
    pos_ += size;
    return taken;
  }
  // Skips the padding that aligns a value of this size to four bytes.
  void Pad(size_t size) { Take((4 - size % 4) % 4); }

 private:
  uint64_t Number(size_t size) {
    const std::string_view bytes = Take(size);
    uint64_t value = 0;
    for (size_t i = bytes.size(); i-- > 0;) {
      value = value << 8 | static_cast<unsigned char>(bytes[i]);
    }
    return value;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  bool ok_ = true;
};

// The size of a value of a fixed-size type in a property list, or 0 for a type that has none.
size_t FixedSize(uint16_t type) {
  switch (type) {
    case 0x0001:  // null
    case 0x0002:  // 16-bit integer, padded
    case 0x0003:  // 32-bit integer
    case 0x0004:  // float
    case 0x000A:  // error code
    case 0x000B:  // boolean, padded
      return 4;
    case 0x0005:  // double
    case 0x0006:  // currency
    case 0x0007:  // application time
    case 0x0014:  // 64-bit integer
    case 0x0040:  // time
      return 8;
    case 0x0048:  // GUID
      return 16;
    default:
      return 0;
  }
}

bool IsVariable(uint16_t type) {
  return type == mapi::kTypeString8 || type == mapi::kTypeUnicode || type == mapi::kTypeBinary ||
         type == mapi::kTypeObject;
}

// What an attachment has told of itself so far.
struct Attachment {
  bool open = false;
  std::string_view data;          // attAttachData
  std::string_view propertyData;  // its data property (an embedded message: after the IID)
  std::string longName, title, displayName, shortName, transportName;

  std::string Name() const {
    for (const std::string* name : {&longName, &title, &transportName, &shortName, &displayName}) {
      if (!Trim(*name).empty()) return *name;
    }
    return {};
  }
};

class TnefParser {
 public:
  explicit TnefParser(ReaderOutput& out) : out_(out), text_(out, 1252) {}

  void Run(std::string_view bytes) {
    Cursor stream(bytes);
    if (stream.U32() != kSignature) return;
    stream.U16();  // the legacy key
    while (stream.Ok() && stream.Left() > 0) {
      if (out_.Stopped()) return;
      const uint8_t level = stream.U8();
      const uint32_t tag = stream.U32();
      const uint32_t length = stream.U32();
      if (!stream.Ok()) break;
      // A truncated last attribute gives what it holds.
      const bool whole = length <= stream.Left();
      const std::string_view data = stream.Take(whole ? length : stream.Left());
      stream.U16();  // the checksum, not checked: a damaged value is still read
      if (!Attribute(level, static_cast<uint16_t>(tag & 0xFFFF), data)) return;
      if (!whole) break;
    }
    if (!EndAttachment()) return;
    text_.Flush();
  }

 private:
  // Gives false when reading should end.
  bool Attribute(uint8_t level, uint16_t id, std::string_view data) {
    if (id == kAttAttachRenddata) {
      if (!EndAttachment()) return false;
      attachment_.open = true;
      return true;
    }
    const bool forAttachment = level == kLevelAttachment && attachment_.open;
    switch (id) {
      case kAttOemCodepage: {
        Cursor value(data);
        const uint32_t codePage = value.U32();
        if (value.Ok() && codePage != 0) text_.SetCodePage(codePage);
        return true;
      }
      case kAttFrom:
        From(data);
        return true;
      case kAttSubject:
      case kAttBody:
        text_.String8(data);
        return true;
      case kAttMsgProps:
        return PropertyList(data, nullptr);
      case kAttRecipTable: {
        Cursor rows(data);
        const uint32_t count = rows.U32();
        for (uint32_t row = 0; row < count && rows.Ok(); ++row) {
          if (!Properties(rows, nullptr)) return false;
        }
        return true;
      }
      default:
        break;
    }
    if (!forAttachment) return true;
    switch (id) {
      case kAttAttachData:
        attachment_.data = data;
        return true;
      case kAttAttachTitle:
        attachment_.title = text_.StringValue(mapi::kTypeString8, data);
        return true;
      case kAttAttachTransportFilename:
        attachment_.transportName = text_.StringValue(mapi::kTypeString8, data);
        return true;
      case kAttAttachment:
        return PropertyList(data, &attachment_);
      default:
        return true;
    }
  }

  // attFrom: a triple of the sender's display name and address. The strings are taken as the
  // NUL-ended runs after its header, whatever padding a writer put between them.
  void From(std::string_view data) {
    if (data.size() <= 8) return;
    std::string_view strings = data.substr(8);
    while (!strings.empty()) {
      const size_t end = std::min(strings.find('\0'), strings.size());
      if (end > 0) text_.String8(strings.substr(0, end));
      strings.remove_prefix(std::min(end + 1, strings.size()));
    }
  }

  bool PropertyList(std::string_view data, Attachment* attachment) {
    Cursor list(data);
    return Properties(list, attachment);
  }

  // One list of properties: a count, then each property's tag, name and values.
  bool Properties(Cursor& list, Attachment* attachment) {
    const uint32_t count = list.U32();
    for (uint32_t i = 0; i < count && list.Ok(); ++i) {
      const uint32_t tag = list.U32();
      const auto type = static_cast<uint16_t>(tag & 0xFFFF);
      const auto id = static_cast<uint16_t>(tag >> 16);
      if (id >= 0x8000) {
        // A named property: its set and its number or name, then its value as any other.
        list.Take(16);
        if (list.U32() == 0) {
          list.U32();
        } else {
          const uint32_t nameSize = list.U32();
          list.Take(nameSize);
          list.Pad(nameSize);
        }
      }
      const uint16_t base = type & ~mapi::kMultiValued;
      const bool variable = IsVariable(base);
      const size_t fixed = FixedSize(base);
      // A type of no known size: the rest of the list cannot be found.
      if (!variable && fixed == 0) return true;
      const uint32_t values = variable || (type & mapi::kMultiValued) ? list.U32() : 1;
      for (uint32_t v = 0; v < values && list.Ok(); ++v) {
        if (!variable) {
          Cursor value(list.Take(fixed));
          if (id == mapi::kMessageCodePage && base == mapi::kTypeLong) {
            const uint32_t codePage = value.U32();
            if (value.Ok() && codePage != 0) text_.SetCodePage(codePage);
          }
          continue;
        }
        const uint32_t size = list.U32();
        const std::string_view value = list.Take(size);
        list.Pad(size);
        if (!list.Ok()) break;
        if (attachment && !AttachmentProperty(*attachment, id, base, value)) continue;
        text_.Property(id, base, value);
        if (out_.Stopped()) return false;
      }
    }
    return true;
  }

  // Takes what an attachment's property tells of it; gives false for a property that is no
  // text of its own (the data).
  bool AttachmentProperty(Attachment& attachment, uint16_t id, uint16_t type,
                          std::string_view value) {
    if (id == mapi::kAttachData) {
      if (type == mapi::kTypeObject && value.substr(0, 16) == kMessageIid) {
        attachment.propertyData = value.substr(16);
      } else if (type == mapi::kTypeBinary || type == mapi::kTypeObject) {
        attachment.propertyData = value;
      }
      return false;
    }
    const bool string = type == mapi::kTypeString8 || type == mapi::kTypeUnicode;
    if (!string) return true;
    if (id == mapi::kAttachLongFilename) attachment.longName = text_.StringValue(type, value);
    if (id == mapi::kAttachFilename) attachment.shortName = text_.StringValue(type, value);
    if (id == mapi::kDisplayName) attachment.displayName = text_.StringValue(type, value);
    return true;
  }

  // Hands the attachment read so far back as a file; false when reading should end.
  bool EndAttachment() {
    if (!attachment_.open) return true;
    Attachment done = std::move(attachment_);
    attachment_ = Attachment{};
    const std::string_view data = !done.propertyData.empty() ? done.propertyData : done.data;
    if (data.empty()) return true;
    text_.Flush();
    return out_.File(done.Name(), data);
  }

  ReaderOutput& out_;
  MapiText text_;
  Attachment attachment_;
};

class TnefReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    TnefParser parser(out);
    parser.Run(bytes);
  }
};

}  // namespace

std::unique_ptr<Reader> MakeTnefReader() {
  return std::make_unique<TnefReader>();
}

}  // namespace tessarine
