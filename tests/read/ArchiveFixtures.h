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

enum class Container { Zip, ZipStored, EncryptedZip, Tar, TarGz, SevenZip, Gzip, Bzip2, Xz, Zstd };

namespace detail {

inline la_ssize_t AppendBytes(archive*, void* out, const void* data, size_t size) {
  static_cast<std::string*>(out)->append(static_cast<const char*>(data), size);
  return static_cast<la_ssize_t>(size);
}

}  // namespace detail

// The members written into one container of that kind, in order. A lone compressed stream
// (Gzip, Bzip2, Xz, Zstd) takes exactly one member, whose name it does not keep.
inline std::string MakeArchive(Container kind, const std::vector<Member>& members) {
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

}  // namespace tessarine::testing
