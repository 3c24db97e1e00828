// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <array>
#include <string_view>

struct sqlite3;
struct UCollator;

// Names are sorted in Italian order, letter case ignored and accents a second-level difference:
// "ÈRRE" before "ZETA", "CANTÙ" right after "CANTU". Equality and LIKE ignore letter case,
// accented letters included: "città" equals "CITTÀ".
//
// These are installed on a connection under names of their own; SQLite's built-in NOCASE is
// never replaced, so indexes that other tools built on it stay sound.
inline constexpr char CollazioneItaliana[] = "ITALIANO";
inline constexpr char CollazioneSenzaMaiuscole[] = "SENZA_MAIUSCOLE";

// Installs both collations and the LIKE of the rule above (the pattern folded once per
// statement) on a connection.
void InstallaConfrontoSenzaMaiuscole(sqlite3* db);

// The same rules for texts held by the program: equality ignoring case, and the Italian order.
bool UgualiSenzaMaiuscole(const QString& a, const QString& b);
int ConfrontaSenzaMaiuscole(const QString& a, const QString& b);

// LIKE as the connections run it: % any run, _ any one character, `escape` (when not null)
// makes the next character literal; letter case ignored.
bool CorrispondeLike(const QString& modello, const QString& testo, QChar escape = QChar());

// ICU's Italian collator at secondary strength. Texts of printable ASCII are compared through a
// table of the collator's own weights for those characters, which gives the collator's answer
// without calling it; any other text goes to ucol_strcollUTF8.
class CollatoreItaliano final {
  public:
    CollatoreItaliano();
    ~CollatoreItaliano();
    CollatoreItaliano(const CollatoreItaliano&) = delete;
    CollatoreItaliano& operator=(const CollatoreItaliano&) = delete;

    int confronta(std::string_view a, std::string_view b) const;
    // The collator alone, without the table.
    int confrontaIcu(std::string_view a, std::string_view b) const;
    int confronta(const QString& a, const QString& b) const;

  private:
    UCollator* mCollatore = nullptr;
    // Rank of each printable ASCII character at the first level; 0 for any other byte.
    std::array<unsigned char, 128> mRango{};
};
