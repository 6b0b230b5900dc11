// Writes an Outlook data file of many items for the PST benchmark (bench/pst-bench.sh), with the
// tests' own writer: `make-pst OUT.pst EXPECTED ITEMS`. Items go 200 to a folder; each has a
// sender, a recipient, a plain body of about 1.5 KB and an attached text file, each holding an
// address of its own, all of which are listed in EXPECTED, one a line.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/read/PstFixtures.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: make-pst OUT.pst EXPECTED ITEMS\n");
    return 2;
  }
  using namespace tessarine::testing;
  const long count = std::atol(argv[3]);
  std::vector<std::string> folders;
  std::vector<PstItem> items;
  std::ofstream expected(argv[2]);
  const std::string filler(700, ' ');
  for (long i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    if (i % 200 == 0) folders.push_back("Inbox " + std::to_string(i / 200));
    PstItem item;
    item.folder = folders.back();
    item.properties = {PstString(0x001A, "IPM.Note"), PstString(0x0037, "Item " + n),
                       PstString(0x0C1A, "Sender " + n),
                       PstString(0x0C1F, "sender." + n + "@example.com"),
                       PstString8(0x1000, filler + "body." + n + "@example.net" + filler)};
    item.recipients = {
        {PstString(0x3001, "Recipient " + n), PstString(0x39FE, "rcpt." + n + "@example.org")}};
    item.attachments = {{"notes-" + n + ".txt", filler + "att." + n + "@example.com" + filler}};
    items.push_back(std::move(item));
    for (const char* kind : {"sender.", "body.", "rcpt.", "att."}) {
      const std::string domain = kind == std::string("body.")   ? "example.net"
                                 : kind == std::string("rcpt.") ? "example.org"
                                                                : "example.com";
      expected << kind << n << "@" << domain << "\n";
    }
  }
  folders.insert(folders.begin(), "Inbox");
  for (size_t i = 1; i < folders.size(); ++i) folders[i] = "Inbox/" + folders[i];
  for (PstItem& item : items) item.folder = "Inbox/" + item.folder;
  const std::string pst = PstWriter().Write(folders, items);
  std::ofstream(argv[1], std::ios::binary)
      .write(pst.data(), static_cast<std::streamsize>(pst.size()));
  return 0;
}
