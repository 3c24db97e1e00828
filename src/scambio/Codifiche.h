#pragma once

#include <QByteArrayView>
#include <QString>

// Offset of the first byte that is not valid UTF-8 (overlong forms, surrogates and code points
// beyond U+10FFFF included), or -1 when the whole text is valid.
qsizetype PrimoErroreUtf8(QByteArrayView testo);

// Windows-1252 (the code page of an Italian spreadsheet's "CSV" on Windows) to Unicode.
QString DaWindows1252(QByteArrayView testo);

// The line, counting from `primaRiga`, of the byte at `posizione`.
int RigaDi(QByteArrayView testo, qsizetype posizione, int primaRiga = 1);
