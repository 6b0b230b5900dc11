/*
 * Tells Outlook files by content: an item by entry names at a compound file's root, a data file by
 * its first 12 bytes.
 */
#include "read/OutlookFiles.h"

#include "read/Cfb.h"

namespace tessarine {

bool LooksLikeOutlookItem(std::string_view bytes) {
  const auto file = CompoundFile::Open(bytes);
  if (!file) return false;
  // Direct children only: property streams deeper down, as in an embedded item, do not count.
  for (const size_t child : file->Children(CompoundFile::kNoParent)) {
    const std::string& name = file->Entries()[child].name;
    if (name == kFixedProperties || name.starts_with(kPropertyStream)) return true;
  }
  return false;
}

bool LooksLikeOutlookDataFile(std::string_view bytes) {
  if (bytes.size() < 12 || !bytes.starts_with("!BDN")) return false;
  const std::string_view client = bytes.substr(8, 2);
  if (client != "SM" && client != "SO" && client != "AB") return false;
  // Little-endian: hex bytes 17 00 give 23, which passes; 16 to 20 do not.
  const unsigned version = static_cast<unsigned char>(bytes[10]) |
                           static_cast<unsigned>(static_cast<unsigned char>(bytes[11])) << 8;
  return version == 14 || version == 15 || version >= 21;
}

}  // namespace tessarine
