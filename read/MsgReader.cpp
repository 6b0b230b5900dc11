/*
 * Walks a compound file as one Outlook item and hands its text and files to the output. Item sorts
 * the children of a storage into properties, recipients, bodies and attachments, then sends them
 * on in that order. Strings and bodies go through a MapiText that belongs to that item, attachment
 * bytes straight to the output. An attachment that holds a message leads back into Item one level
 * deeper. A false result means the output wants no more, and it is passed up through every level.
 */
#include "read/MsgReader.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "read/Cfb.h"
#include "read/Documents.h"
#include "read/MapiText.h"
#include "read/OutlookFiles.h"

namespace tessarine {

namespace {

constexpr std::string_view kRecipient = "__recip_version1.0_#";
constexpr std::string_view kAttachment = "__attach_version1.0_#";

// The identifier and type that a property stream's name holds ("__substg1.0_0037001F", and
// "-00000001" after it for one value of a multi-valued property).
struct PropertyName {
  uint16_t id = 0;
  uint16_t type = 0;  // without the multi-value flag
};

// Gives nothing for a name without the prefix or without eight hex digits after it. What follows
// the digits is ignored, so each value of a multi-valued property gives the same id and type.
std::optional<PropertyName> ParsePropertyName(std::string_view name) {
  if (!name.starts_with(kPropertyStream)) return std::nullopt;
  name.remove_prefix(kPropertyStream.size());
  if (name.size() < 8) return std::nullopt;
  uint32_t tag = 0;
  for (const char c : name.substr(0, 8)) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else {
      return std::nullopt;
    }
    tag = tag << 4 | static_cast<uint32_t>(digit);
  }
  // The upper half is the id, the lower half the type: "0037101F" gives id 0x0037 and, with the
  // flag 0x1000 cleared, type 0x001F.
  return PropertyName{static_cast<uint16_t>(tag >> 16),
                      static_cast<uint16_t>(tag & 0xFFFF & ~mapi::kMultiValued)};
}

// Little-endian, whatever the machine's own order: the bytes 03 00 FD 3F give 0x3FFD0003. The
// caller must make sure that four bytes exist at the offset.
uint32_t Le32(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 4; i-- > 0;) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

bool IsBody(uint16_t id) {
  return id == mapi::kBody || id == mapi::kHtml || id == mapi::kRtfCompressed;
}

// Holds references only, so the file and the output must outlive it. What belongs to one item, its
// code page and gathered lines, is local to Item.
class MsgWalker {
 public:
  MsgWalker(const CompoundFile& file, ReaderOutput& out) : file_(file), out_(out) {}

  // Reads the item in the storage at index storage (kNoParent: the root), whose fixed
  // properties start after a header of headerSize bytes. Gives false when reading should end.
  bool Item(size_t storage, size_t headerSize, int nesting) {
    if (out_.Stopped()) return false;
    const std::vector<size_t> children = file_.Children(storage);
    MapiText text(out_, 1252);
    std::vector<size_t> recipients, attachments, bodies;
    // A pass of its own before any string is read: the fixed properties may come after the strings
    // among the children, and 8-bit strings need the code page first.
    for (const size_t child : children) {
      const CompoundFile::Entry& entry = file_.Entries()[child];
      if (!entry.storage && entry.name == kFixedProperties) {
        CodePage(child, headerSize, text);
      } else if (entry.storage && entry.name.starts_with(kRecipient)) {
        recipients.push_back(child);
      } else if (entry.storage && entry.name.starts_with(kAttachment)) {
        attachments.push_back(child);
      }
    }
    for (const size_t child : children) {
      const auto name = ParsePropertyName(file_.Entries()[child].name);
      if (!name || file_.Entries()[child].storage) continue;
      if (IsBody(name->id)) {
        bodies.push_back(child);
        continue;
      }
      if (!Property(child, *name, text)) return false;
    }
    // Their names order them as the item does ("#00000000", "#00000001").
    auto byName = [this](size_t a, size_t b) {
      // Digits padded to one width compare as text in number order: "#00000009" comes before
      // "#0000000A".
      return file_.Entries()[a].name < file_.Entries()[b].name;
    };
    std::sort(recipients.begin(), recipients.end(), byName);
    std::sort(attachments.begin(), attachments.end(), byName);
    for (const size_t recipient : recipients) {
      for (const size_t child : file_.Children(recipient)) {
        const auto name = ParsePropertyName(file_.Entries()[child].name);
        if (name && !file_.Entries()[child].storage && !Property(child, *name, text)) return false;
      }
    }
    // The plain body first, the others after it, each as what it is.
    std::stable_sort(bodies.begin(), bodies.end(), [this](size_t a, size_t b) {
      return ParsePropertyName(file_.Entries()[a].name)->id == mapi::kBody &&
             ParsePropertyName(file_.Entries()[b].name)->id != mapi::kBody;
    });
    for (const size_t body : bodies) {
      if (!Property(body, *ParsePropertyName(file_.Entries()[body].name), text)) return false;
    }
    // Ends the item's own text here; otherwise the first attachment's strings would be gathered
    // into it.
    text.Flush();
    for (const size_t attachment : attachments) {
      if (!Attachment(attachment, text, nesting)) return false;
    }
    return true;
  }

 private:
  // The item's code page, from its fixed properties: entries of 16 bytes after the header.
  void CodePage(size_t stream, size_t headerSize, MapiText& text) {
    const std::string bytes = file_.Read(stream, size_t(1) << 20);
    // An entry cut off at the end of the stream is not read. The tag is the first four bytes of an
    // entry, the value starts at its byte 8.
    for (size_t at = headerSize; at + 16 <= bytes.size(); at += 16) {
      const uint32_t tag = Le32(bytes, at);
      if (tag == (uint32_t(mapi::kMessageCodePage) << 16 | mapi::kTypeLong)) {
        const uint32_t codePage = Le32(bytes, at + 8);
        // Zero names no code page, so the one already set stays.
        if (codePage != 0) text.SetCodePage(codePage);
      }
    }
  }

  // False only when the output has stopped. A property of an unwanted type gives true without its
  // stream being read.
  bool Property(size_t stream, PropertyName name, MapiText& text) {
    const bool wanted = name.type == mapi::kTypeString8 || name.type == mapi::kTypeUnicode ||
                        (name.type == mapi::kTypeBinary &&
                         (name.id == mapi::kHtml || name.id == mapi::kRtfCompressed));
    if (!wanted) return true;
    text.Property(name.id, name.type, file_.Read(stream, out_.Room()));
    return !out_.Stopped();
  }

  // The strings are read in one pass before the data is handed over, because the name may come
  // after the data among the children.
  bool Attachment(size_t storage, MapiText& text, int nesting) {
    std::string longName, shortName, displayName;
    std::optional<size_t> data, embedded;
    for (const size_t child : file_.Children(storage)) {
      const CompoundFile::Entry& entry = file_.Entries()[child];
      const auto name = ParsePropertyName(entry.name);
      if (!name) continue;
      if (name->id == mapi::kAttachData) {
        if (entry.storage && name->type == mapi::kTypeObject) embedded = child;
        if (!entry.storage && name->type == mapi::kTypeBinary) data = child;
        continue;
      }
      if (entry.storage) continue;
      if (name->type == mapi::kTypeString8 || name->type == mapi::kTypeUnicode) {
        // Decoded here for the file's name; the same string also goes out as a line of text
        // through Property below.
        const std::string value = text.StringValue(name->type, file_.Read(child, 1 << 16));
        if (name->id == mapi::kAttachLongFilename) longName = value;
        if (name->id == mapi::kAttachFilename) shortName = value;
        if (name->id == mapi::kDisplayName) displayName = value;
      }
      if (!Property(child, *name, text)) return false;
    }
    // The attachment's strings go out before its file or embedded message, which write to the
    // output directly and would otherwise overtake them.
    text.Flush();
    if (data) {
      std::string name = !longName.empty()    ? longName
                         : !shortName.empty() ? shortName
                                              : displayName;
      return out_.File(name, file_.Read(*data, out_.Room()));
    }
    // An embedded message is an item of its own in the attachment's storage (its fixed
    // properties after a header of 24 bytes); other embedded objects are left.
    if (embedded && nesting < kMaxNestingDepth && IsItem(*embedded)) {
      // The embedded item starts with a MapiText of its own, so its code page does not change the
      // one used for the outer item's later attachments.
      return Item(*embedded, 24, nesting + 1);
    }
    return true;
  }

  bool IsItem(size_t storage) const {
    for (const size_t child : file_.Children(storage)) {
      const std::string& name = file_.Entries()[child].name;
      if (name == kFixedProperties || name.starts_with(kPropertyStream)) return true;
    }
    return false;
  }

  const CompoundFile& file_;
  ReaderOutput& out_;
};

class MsgReader : public Reader {
 public:
  void Read(std::string_view bytes, ReaderOutput& out) const override {
    const auto file = CompoundFile::Open(bytes);
    // Bytes that do not open as a compound file give no output.
    if (!file) return;
    MsgWalker walker(*file, out);
    // The result is not needed: after the root item nothing is left to read, whether it ended or
    // was stopped.
    walker.Item(CompoundFile::kNoParent, 32, 0);
  }
};

}  // namespace

std::unique_ptr<Reader> MakeMsgReader() {
  return std::make_unique<MsgReader>();
}

}  // namespace tessarine
