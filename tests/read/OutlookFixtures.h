// Writers of the Outlook forms the tests read, byte by byte after the public layouts: TNEF
// streams (MS-OXTNEF) with their attributes and MAPI property lists, and compressed RTF
// (MS-OXRTFCP) as literals. Test thread only.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessarine::testing {

inline void PutLe(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// UTF-16 LE of ASCII or Latin-1 text, NUL-terminated as MAPI strings are.
inline std::string Utf16z(std::string_view latin1) {
  std::string out;
  for (const char c : latin1) PutLe(out, static_cast<unsigned char>(c), 2);
  PutLe(out, 0, 2);
  return out;
}

// A MAPI property list as TNEF holds it: a count, then each property.
class PropertyList {
 public:
  PropertyList& String8(uint16_t id, std::string_view value) {
    return Variable(id, 0x001E, std::string(value) + '\0');
  }
  PropertyList& Unicode(uint16_t id, std::string_view latin1) {
    return Variable(id, 0x001F, Utf16z(latin1));
  }
  PropertyList& Binary(uint16_t id, std::string_view value) { return Variable(id, 0x0102, value); }
  PropertyList& Object(uint16_t id, std::string_view value) { return Variable(id, 0x000D, value); }
  PropertyList& Long(uint16_t id, uint32_t value) {
    Tag(id, 0x0003);
    PutLe(body_, value, 4);
    return *this;
  }
  // A named property (a contact's e-mail field) with a numeric name.
  PropertyList& NamedUnicode(uint32_t lid, std::string_view latin1) {
    ++count_;
    PutLe(body_, uint32_t(0x8001) << 16 | 0x001F, 4);
    body_ += std::string(16, '\x42');  // the property set
    PutLe(body_, 0, 4);
    PutLe(body_, lid, 4);
    Values(Utf16z(latin1));
    return *this;
  }
  std::string Bytes() const {
    std::string out;
    PutLe(out, count_, 4);
    return out + body_;
  }
  // The properties without their count, for a row of the recipient table.
  uint32_t Count() const { return count_; }

 private:
  void Tag(uint16_t id, uint16_t type) {
    ++count_;
    PutLe(body_, uint32_t(id) << 16 | type, 4);
  }
  PropertyList& Variable(uint16_t id, uint16_t type, std::string_view value) {
    Tag(id, type);
    Values(value);
    return *this;
  }
  void Values(std::string_view value) {
    PutLe(body_, 1, 4);
    PutLe(body_, value.size(), 4);
    body_ += value;
    body_ += std::string((4 - value.size() % 4) % 4, '\0');
  }

  uint32_t count_ = 0;
  std::string body_;
};

class TnefWriter {
 public:
  static constexpr uint8_t kMessage = 1, kAttachment = 2;
  TnefWriter() {
    PutLe(bytes_, 0x223E9F78, 4);
    PutLe(bytes_, 0x0001, 2);
  }
  TnefWriter& Attribute(uint8_t level, uint32_t tag, std::string_view data) {
    bytes_.push_back(static_cast<char>(level));
    PutLe(bytes_, tag, 4);
    PutLe(bytes_, data.size(), 4);
    bytes_ += data;
    uint32_t sum = 0;
    for (const char c : data) sum += static_cast<unsigned char>(c);
    PutLe(bytes_, sum & 0xFFFF, 2);
    return *this;
  }
  // The attributes that the tests use, by name (their tags hold their type).
  TnefWriter& Subject(std::string_view text) {
    return Attribute(kMessage, 0x00018004, std::string(text) + '\0');
  }
  TnefWriter& Body(std::string_view text) { return Attribute(kMessage, 0x0002800C, text); }
  TnefWriter& From(std::string_view name, std::string_view address) {
    std::string triple;
    const std::string nameZ = std::string(name) + '\0', addressZ = std::string(address) + '\0';
    PutLe(triple, 0x0004, 2);
    PutLe(triple, nameZ.size() + addressZ.size(), 2);
    PutLe(triple, nameZ.size(), 2);
    PutLe(triple, addressZ.size(), 2);
    triple += nameZ + addressZ;
    triple += std::string(8, '\0');  // the closing triple
    return Attribute(kMessage, 0x00008000, triple);
  }
  TnefWriter& CodePage(uint32_t codePage) {
    std::string data;
    PutLe(data, codePage, 4);
    PutLe(data, 0, 4);
    return Attribute(kMessage, 0x00069007, data);
  }
  TnefWriter& MessageProperties(const PropertyList& list) {
    return Attribute(kMessage, 0x00069003, list.Bytes());
  }
  TnefWriter& Recipients(std::initializer_list<PropertyList> rows) {
    std::string data;
    PutLe(data, rows.size(), 4);
    for (const PropertyList& row : rows) data += row.Bytes();
    return Attribute(kMessage, 0x00069004, data);
  }
  TnefWriter& StartAttachment() {
    return Attribute(kAttachment, 0x00069002, std::string(14, '\0'));
  }
  TnefWriter& AttachTitle(std::string_view title) {
    return Attribute(kAttachment, 0x00018010, std::string(title) + '\0');
  }
  TnefWriter& AttachData(std::string_view data) { return Attribute(kAttachment, 0x0006800F, data); }
  TnefWriter& AttachProperties(const PropertyList& list) {
    return Attribute(kAttachment, 0x00069005, list.Bytes());
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// The interface identifier that opens an embedded message's object value.
inline std::string MessageIid() {
  return std::string("\x07\x03\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46", 16);
}

// Compressed RTF in its simplest valid form: every byte a literal, then the end reference.
inline std::string CompressRtfLiterally(std::string_view rtf) {
  std::string data;
  size_t write = 207;  // the dictionary's preloaded text
  size_t i = 0;
  for (bool ended = false; !ended;) {
    uint8_t control = 0;
    std::string run;
    for (int bit = 0; bit < 8; ++bit) {
      if (i < rtf.size()) {
        run.push_back(rtf[i++]);
        write = (write + 1) % 4096;
      } else {
        control |= static_cast<uint8_t>(1u << bit);
        run.push_back(static_cast<char>((write << 4) >> 8));
        run.push_back(static_cast<char>((write << 4) & 0xFF));
        ended = true;
        break;
      }
    }
    data.push_back(static_cast<char>(control));
    data += run;
  }
  std::string out;
  PutLe(out, data.size() + 12, 4);
  PutLe(out, rtf.size(), 4);
  out += "LZFu";
  PutLe(out, 0, 4);  // the CRC, which readers need not check
  return out + data;
}

}  // namespace tessarine::testing
