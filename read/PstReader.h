// The reader of Outlook data files (.pst, .ost; ANSI and Unicode, every encryption libpff knows),
// through libpff reading from the bytes in memory. Every folder in order, below it its items,
// each a part named by its folder path and its number there ("Inbox/Project X/17"): the item's
// string properties (sender, subject, transport headers, a contact's addresses, a meeting's
// organiser), the addresses of one-off entries (distribution list members), its recipients,
// its plain, HTML and RTF bodies, as MapiText reads a saved item's; then its attachments, files
// handed back under their names and embedded messages read in place. Any thread; each read has
// a libpff file of its own.
#pragma once

#include <memory>
#include <string_view>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakePstReader();

}  // namespace tessarine
