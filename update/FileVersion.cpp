// The version record of a program file: a small fixed record in a section of its own, written
// by the compiler into every program that links this library and read back from the file's
// section table, so that the version a file reports is the one it carries, not the one of the
// program that asks.
#include <elf.h>
#include <unistd.h>

#include <QFile>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/TextFile.h"
#include "update/UpdateCheck.h"

namespace tessarine {

namespace {

constexpr char kVersionSection[] = ".tessarine_version";
constexpr uint32_t kVersionSignature = 0xFEEF04BD;

// The file version as two 32-bit halves: major and minor in the high one, release and build in
// the low one, 16 bits each.
struct FixedVersionRecord {
  uint32_t signature;
  uint32_t fileVersionMS;
  uint32_t fileVersionLS;
};

[[gnu::section(".tessarine_version"), gnu::used]] const FixedVersionRecord kVersionRecord = {
    kVersionSignature,
    (uint32_t{TESSARINE_VERSION_MAJOR} << 16) | uint32_t{TESSARINE_VERSION_MINOR},
    (uint32_t{TESSARINE_VERSION_RELEASE} << 16) | uint32_t{TESSARINE_VERSION_BUILD},
};

bool ReadAt(int fd, void* into, size_t size, uint64_t offset) {
  auto* out = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, out, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    out += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// Finds the record in a 64-bit ELF file of this machine's byte order. Anything else, or any
// header that does not hold together, has no record.
bool ReadVersionRecord(int fd, FixedVersionRecord& record) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, &header, sizeof header, 0)) return false;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64) {
    return false;
  }
  const unsigned char nativeOrder =
      std::endian::native == std::endian::little ? ELFDATA2LSB : ELFDATA2MSB;
  if (header.e_ident[EI_DATA] != nativeOrder || header.e_shentsize != sizeof(Elf64_Shdr) ||
      header.e_shnum == 0 || header.e_shstrndx >= header.e_shnum) {
    return false;
  }
  std::vector<Elf64_Shdr> sections(header.e_shnum);
  if (!ReadAt(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr), header.e_shoff)) {
    return false;
  }
  const Elf64_Shdr& names = sections[header.e_shstrndx];
  constexpr uint64_t kMaxNames = uint64_t(1) << 20;
  if (names.sh_size == 0 || names.sh_size > kMaxNames) return false;
  std::string nameTable(names.sh_size, '\0');
  if (!ReadAt(fd, nameTable.data(), nameTable.size(), names.sh_offset)) return false;
  nameTable.push_back('\0');  // every name ends inside the table, even in a damaged file
  for (const Elf64_Shdr& section : sections) {
    if (section.sh_name >= names.sh_size || section.sh_type != SHT_PROGBITS ||
        section.sh_size < sizeof(FixedVersionRecord) ||
        std::strcmp(nameTable.c_str() + section.sh_name, kVersionSection) != 0) {
      continue;
    }
    return ReadAt(fd, &record, sizeof record, section.sh_offset) &&
           record.signature == kVersionSignature;
  }
  return false;
}

}  // namespace

QString GetFileVersionText(const QString& fileName) {
  const Result<UniqueFd> opened = OpenRegularFile(QFile::encodeName(fileName).toStdString());
  if (!opened.ok()) return {};
  FixedVersionRecord record{};
  if (!ReadVersionRecord(opened.value().get(), record)) return {};
  return QStringLiteral("%1.%2.%3.%4")
      .arg(record.fileVersionMS >> 16)
      .arg(record.fileVersionMS & 0xFFFF)
      .arg(record.fileVersionLS >> 16)
      .arg(record.fileVersionLS & 0xFFFF);
}

}  // namespace tessarine
