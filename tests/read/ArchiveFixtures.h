// Archives and compressed files made by the tests themselves, in memory, with libarchive's
// writer: every fixture of the read tests is built from plain strings here. Test thread only.
#pragma once

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tessarine::testing {

struct Member {
  std::string name;
  std::string bytes;
};

// The lone compressed streams come last.
enum class Container {
  Zip,
  ZipStored,
  EncryptedZip,
  Tar,
  TarGz,
  SevenZip,
  Iso9660,
  Cpio,
  Xar,
  Warc,
  Ar,
  Rar4,
  Cab,
  Lha,
  Gzip,
  Bzip2,
  Xz,
  Zstd
};

namespace detail {

inline la_ssize_t AppendBytes(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace detail

// Formats that libarchive reads but does not write, written byte by byte with their members
// stored (not compressed): RAR 4, cabinets and LHA.
std::string MakeStoredArchive(Container kind, const std::vector<Member>& members);

// The members written into one container of that kind, in order. A lone compressed stream
// (Gzip, Bzip2, Xz, Zstd) takes exactly one member, whose name it does not keep.
inline std::string MakeArchive(Container kind, const std::vector<Member>& members) {
  if (kind == Container::Rar4 || kind == Container::Cab || kind == Container::Lha) {
    return MakeStoredArchive(kind, members);
  }
  archive* a = archive_write_new();
  bool raw = false;
  switch (kind) {
    case Container::Zip:
      archive_write_set_format_zip(a);
      break;
    case Container::ZipStored:
      archive_write_set_format_zip(a);
      archive_write_set_options(a, "zip:compression=store");
      break;
    case Container::EncryptedZip:
      archive_write_set_format_zip(a);
      EXPECT_EQ(archive_write_set_options(a, "zip:encryption=zipcrypt"), ARCHIVE_OK)
          << archive_error_string(a);
      archive_write_set_passphrase(a, "secret");
      break;
    case Container::Tar:
      archive_write_set_format_pax_restricted(a);
      break;
    case Container::TarGz:
      archive_write_set_format_pax_restricted(a);
      archive_write_add_filter_gzip(a);
      break;
    case Container::SevenZip:
      archive_write_set_format_7zip(a);
      break;
    case Container::Iso9660:
      archive_write_set_format_iso9660(a);
      // Names kept as they are (Rock Ridge), not cut to the 8.3 of plain ISO 9660.
      archive_write_set_options(a, "iso9660:rockridge");
      break;
    case Container::Cpio:
      archive_write_set_format_cpio_newc(a);
      break;
    case Container::Xar:
      EXPECT_EQ(archive_write_set_format_xar(a), ARCHIVE_OK) << archive_error_string(a);
      break;
    case Container::Ar:
      archive_write_set_format_ar_svr4(a);
      break;
    case Container::Warc:
      archive_write_set_format_warc(a);
      break;
    case Container::Rar4:
    case Container::Cab:
    case Container::Lha:
      break;
    case Container::Gzip:
      archive_write_set_format_raw(a);
      archive_write_add_filter_gzip(a);
      raw = true;
      break;
    case Container::Bzip2:
      archive_write_set_format_raw(a);
      archive_write_add_filter_bzip2(a);
      raw = true;
      break;
    case Container::Xz:
      archive_write_set_format_raw(a);
      archive_write_add_filter_xz(a);
      raw = true;
      break;
    case Container::Zstd:
      archive_write_set_format_raw(a);
      archive_write_add_filter_zstd(a);
      raw = true;
      break;
  }
  // Whole blocks are not padded out: the bytes end where the archive does.
  archive_write_set_bytes_in_last_block(a, 1);
  std::string out;
  EXPECT_EQ(archive_write_open2(a, &out, nullptr, &detail::AppendBytes, nullptr, nullptr),
            ARCHIVE_OK)
      << archive_error_string(a);
  EXPECT_TRUE(!raw || members.size() == 1);
  for (const Member& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.bytes.size()));
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    EXPECT_EQ(archive_write_header(a, entry), ARCHIVE_OK) << archive_error_string(a);
    if (!member.bytes.empty()) {
      EXPECT_EQ(archive_write_data(a, member.bytes.data(), member.bytes.size()),
                static_cast<la_ssize_t>(member.bytes.size()))
          << archive_error_string(a);
    }
    archive_entry_free(entry);
  }
  EXPECT_EQ(archive_write_close(a), ARCHIVE_OK) << archive_error_string(a);
  archive_write_free(a);
  return out;
}

namespace detail {

inline void Le(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(value >> (8 * i) & 0xFF);
}

// CRC-32 as RAR computes it (reflected, polynomial 0xEDB88320), a bit at a time: fixtures are
// small.
inline uint32_t Crc32(std::string_view bytes) {
  uint32_t crc = 0xFFFFFFFF;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
  }
  return ~crc;
}

// CRC-16 as LHA computes it (reflected, polynomial 0xA001).
inline uint16_t Crc16(std::string_view bytes) {
  uint16_t crc = 0;
  for (const char c : bytes) {
    crc ^= static_cast<unsigned char>(c);
    for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1;
  }
  return crc;
}

inline std::string Rar4(const std::vector<Member>& members) {
  // Each block: its CRC (the low half of the CRC-32 of the rest of the block), then the rest.
  auto block = [](const std::string& rest) {
    std::string out;
    Le(out, Crc32(rest) & 0xFFFF, 2);
    return out + rest;
  };
  std::string out("Rar!\x1A\x07\x00", 7);
  std::string main = "\x73";
  Le(main, 0, 2);   // flags
  Le(main, 13, 2);  // size
  Le(main, 0, 6);   // reserved
  out += block(main);
  for (const Member& member : members) {
    std::string name = member.name;
    for (char& c : name) c = c == '/' ? '\\' : c;  // DOS separators
    std::string file = "\x74";
    Le(file, 0x8000, 2);               // flags: a data area follows
    Le(file, 32 + name.size(), 2);     // header size
    Le(file, member.bytes.size(), 4);  // packed
    Le(file, member.bytes.size(), 4);  // unpacked
    file += '\0';                      // host: MS-DOS
    Le(file, Crc32(member.bytes), 4);
    Le(file, 0x5A210000, 4);  // a DOS time
    file += '\x14';           // version 2.0
    file += '\x30';           // stored
    Le(file, name.size(), 2);
    Le(file, 0x20, 4);  // an archived file
    file += name;
    out += block(file) + member.bytes;
  }
  std::string end = "\x7B";
  Le(end, 0x4000, 2);
  Le(end, 7, 2);
  return out + block(end);
}

inline std::string Cab(const std::vector<Member>& members) {
  std::string files, data;
  for (const Member& member : members) {
    std::string name = member.name;
    for (char& c : name) c = c == '/' ? '\\' : c;
    Le(files, member.bytes.size(), 4);
    Le(files, data.size(), 4);  // offset in the folder
    Le(files, 0, 2);            // folder 0
    Le(files, 0x5A21, 2);       // date
    Le(files, 0, 2);            // time
    Le(files, 0x20, 2);         // attributes
    files += name + '\0';
    data += member.bytes;
  }
  // One folder, stored, its data in blocks of at most 32 KiB without checksums.
  std::string blocks;
  size_t count = 0;
  for (size_t at = 0; at < data.size() || count == 0; at += 32768, ++count) {
    const std::string piece = data.substr(at, 32768);
    Le(blocks, 0, 4);
    Le(blocks, piece.size(), 2);
    Le(blocks, piece.size(), 2);
    blocks += piece;
  }
  const size_t filesAt = 36 + 8;
  const size_t dataAt = filesAt + files.size();
  std::string out("MSCF", 4);
  Le(out, 0, 4);
  Le(out, dataAt + blocks.size(), 4);
  Le(out, 0, 4);
  Le(out, filesAt, 4);
  Le(out, 0, 4);
  out += "\x03\x01";
  Le(out, 1, 2);  // folders
  Le(out, members.size(), 2);
  Le(out, 0, 6);  // flags, set, index
  Le(out, dataAt, 4);
  Le(out, count, 2);
  Le(out, 0, 2);  // not compressed
  return out + files + blocks;
}

inline std::string Lha(const std::vector<Member>& members) {
  std::string out;
  for (const Member& member : members) {
    std::string name = member.name;
    for (char& c : name) c = c == '/' ? '\\' : c;
    std::string header = "-lh0-";
    Le(header, member.bytes.size(), 4);
    Le(header, member.bytes.size(), 4);
    Le(header, 0x5A210000, 4);  // a DOS time
    header += '\x20';           // attribute
    header += '\0';             // level 0
    header += static_cast<char>(name.size());
    header += name;
    Le(header, Crc16(member.bytes), 2);
    unsigned sum = 0;
    for (const char c : header) sum += static_cast<unsigned char>(c);
    out += static_cast<char>(header.size());
    out += static_cast<char>(sum & 0xFF);
    out += header + member.bytes;
  }
  return out + '\0';
}

}  // namespace detail

inline std::string MakeStoredArchive(Container kind, const std::vector<Member>& members) {
  switch (kind) {
    case Container::Rar4:
      return detail::Rar4(members);
    case Container::Cab:
      return detail::Cab(members);
    default:
      return detail::Lha(members);
  }
}

}  // namespace tessarine::testing
