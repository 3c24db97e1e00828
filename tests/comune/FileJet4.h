// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Test fixtures only: a minimal Access (Jet 4) file of text, memo and date columns, written after
// the file format's public notes, enough for libmdb to read it back. No indexes, no relations.
struct TabellaJet4 {
    QString nome;
    QStringList colonne;
    QList<bool> memo;         // per column: a memo (long text) rather than a text of 255
    QList<QStringList> righe; // a null QString is a NULL value
    QList<bool> data = {};    // per column: a date ("2019-03-05" in the rows) rather than a text
};

// What guards the file, as Access writes it: a database password (which only Access checks) and
// the key with which "Encrypt database" masks every page after the first.
struct ProtezioneJet4 {
    QString password;
    quint32 chiavePagine = 0;
};

QByteArray FileJet4(const QList<TabellaJet4>& tabelle, const ProtezioneJet4& protezione = {});
