// Readers of mail, on GMime 3: one MIME message, or an mbox file of many. Every header is given
// decoded (RFC 2047), every text part decoded from its transfer encoding and charset to UTF-8,
// HTML parts read as HTML, forwarded messages (message/rfc822) read in place, and attachments
// and other non-text parts handed back as files. The raw encoded form is never given as text.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeMailReader();
std::unique_ptr<Reader> MakeMboxReader();
// Apple Mail's .emlx: the byte count of its first line skipped, the message read as mail.
std::unique_ptr<Reader> MakeEmlxReader();

}  // namespace tessarine
