// The reader of TNEF ("winmail.dat", application/ms-tnef), the form in which Outlook sends a
// message's own properties beside its MIME parts: the message's attributes (sender, subject,
// body) and MAPI properties (recipients, transport headers, plain, HTML and compressed RTF
// bodies, read as MapiText reads them), then each attachment handed back as a file under its
// long name, an embedded message as the TNEF stream it is. Our own reader of the public layout
// (MS-OXTNEF); a damaged or truncated stream gives what stands before the damage.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeTnefReader();

}  // namespace tessarine
