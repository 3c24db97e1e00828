// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <string_view>

// A vCard content line folded at 75 octets (74 after the blank that marks a continuation),
// never inside a UTF-8 character, with CRLF after each piece, appended to `uscita`. Bytes that
// are no UTF-8 (another program's) still move on: a piece is never empty.
void PiegaRiga(std::string_view riga, std::string& uscita);
