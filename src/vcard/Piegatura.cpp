// SPDX-License-Identifier: GPL-3.0-or-later
#include "vcard/Piegatura.h"

void PiegaRiga(std::string_view riga, std::string& uscita) {
    constexpr size_t OttettiRiga = 75;
    size_t da = 0;
    size_t spazio = OttettiRiga;
    while (riga.size() - da > spazio) {
        size_t a = da + spazio;
        // Steps back over UTF-8 continuation bytes (10xxxxxx) to a lead byte, but never as far as
        // `da`. For example, a two-byte character at offsets 74 and 75 moves whole to the next
        // line.
        while (a > da + 1 && (static_cast<unsigned char>(riga[a]) & 0xC0) == 0x80) {
            --a;
        }
        uscita.append(riga.substr(da, a - da));
        uscita += "\r\n ";
        da = a;
        spazio = OttettiRiga - 1;
    }
    uscita.append(riga.substr(da));
    uscita += "\r\n";
}
