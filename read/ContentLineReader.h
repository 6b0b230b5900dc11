// The reader of vCard (.vcf, RFC 2426 and 6350, and the 2.1 form that Outlook writes) and
// iCalendar (.ics, .vcs, RFC 5545): the content lines unfolded (a line break followed by a space
// or a tab joins two lines), quoted-printable values decoded with their soft line breaks and
// CHARSET, backslash escapes undone and binary (base64) values left out, so that an address
// folded in two is found whole. Each line keeps its name and parameters (an attendee's CN or
// EMAIL parameter), one text per card or calendar component.
#pragma once

#include <memory>

#include "read/Reader.h"

namespace tessarine {

std::unique_ptr<Reader> MakeContentLineReader();

}  // namespace tessarine
