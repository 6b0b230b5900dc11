// What the tests of the document readers share: an output that records what a reader hands
// over, and a zip container written in memory with libarchive. Test thread only.
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <cstddef>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "read/Reader.h"

namespace tessarine::testing {

class RecordingOutput : public ReaderOutput {
 public:
  void Text(std::string_view utf8) override {
    texts.emplace_back(utf8);
    if (stopAfterTexts > 0 && texts.size() >= stopAfterTexts) stop = true;
  }
  bool File(std::string_view name, std::string_view bytes) override {
    files.emplace_back(std::string(name), std::string(bytes));
    if (stopAfterFiles > 0 && files.size() >= stopAfterFiles) stop = true;
    return !stop;
  }
  size_t Room() const override { return room; }
  bool Stopped() override {
    ++stopQuestions;
    if (stopAtQuestion > 0 && stopQuestions >= stopAtQuestion) stop = true;
    return stop;
  }

  // Every text, each followed by a line break: what an address may not be found across.
  std::string All() const {
    std::string all;
    for (const std::string& text : texts) all += text + "\n";
    return all;
  }

  std::vector<std::string> texts;
  std::vector<std::pair<std::string, std::string>> files;
  size_t room = std::numeric_limits<size_t>::max();
  size_t stopAfterTexts = 0;  // 0: never
  size_t stopAfterFiles = 0;  // 0: never
  bool stop = false;
  int stopQuestions = 0;
  int stopAtQuestion = 0;  // 0: never; else stop from that question on
};

struct ZipMember {
  std::string name;
  std::string data;
};

// A zip container with the members in the order given, deflated unless stored is set.
inline std::string MakeZip(const std::vector<ZipMember>& members, bool stored = false) {
  std::string zip;
  archive* a = archive_write_new();
  archive_write_set_format_zip(a);
  if (stored) archive_write_set_options(a, "zip:compression=store");
  auto write = [](archive*, void* client, const void* buffer, size_t length) -> la_ssize_t {
    static_cast<std::string*>(client)->append(static_cast<const char*>(buffer), length);
    return static_cast<la_ssize_t>(length);
  };
  if (archive_write_open(a, &zip, nullptr, write, nullptr) != ARCHIVE_OK) {
    throw std::runtime_error(archive_error_string(a));
  }
  for (const ZipMember& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_perm(entry, 0644);
    archive_entry_set_size(entry, static_cast<la_int64_t>(member.data.size()));
    archive_write_header(a, entry);
    archive_write_data(a, member.data.data(), member.data.size());
    archive_entry_free(entry);
  }
  archive_write_close(a);
  archive_write_free(a);
  return zip;
}

}  // namespace tessarine::testing
