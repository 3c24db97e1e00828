// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArrayView>
#include <QList>
#include <QString>

// Offset of the first byte that is not valid UTF-8 (overlong forms, surrogates and code points
// beyond U+10FFFF included), or -1 when the whole text is valid.
qsizetype PrimoErroreUtf8(QByteArrayView testo);

// What a text holds of UTF-8: its valid sequences of more than one byte, and the offsets of the
// first `primi` bytes that are not valid UTF-8 and how many there are in all.
struct EsameUtf8 {
    qsizetype sequenzeValide = 0;
    QList<qsizetype> errori;
    qsizetype erroriTotali = 0;
};
EsameUtf8 EsaminaUtf8(QByteArrayView testo, int primi);

// Windows-1252 (the code page of an Italian spreadsheet's "CSV" on Windows) to Unicode.
QString DaWindows1252(QByteArrayView testo);
// The same into `esito`, in the memory it already has when there is room.
void DaWindows1252(QByteArrayView testo, QString& esito);

// The line, counting from `primaRiga`, of the byte at `posizione`.
int RigaDi(QByteArrayView testo, qsizetype posizione, int primaRiga = 1);
