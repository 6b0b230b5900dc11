// The reader of saved Outlook items (.msg): a compound file (read/Cfb.h) whose streams are the
// item's properties. The item's string properties (sender, subject, transport headers, a
// contact's or a meeting's addresses) are read as MapiText reads them, 8-bit strings in the
// item's code page, then its recipients, then its plain, HTML and compressed RTF bodies, then
// its attachments: files handed back under their long names, embedded messages read in place
// as items of their own (no deeper than files may nest).
#pragma once

#include <memory>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeMsgReader();

}  // namespace tessarine
