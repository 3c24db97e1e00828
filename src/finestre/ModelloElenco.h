// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractListModel>
#include <QHash>
#include <QString>

class OrigineRecord;

// The lines of a list, one a row of a record source in its order. Filling the list sets only
// the number of lines; a line's text is made when the view asks for it, from the row read by
// rowid. A row deleted elsewhere since the run draws as an empty line.
class ModelloElenco final : public QAbstractListModel {
    Q_OBJECT
  public:
    // The text of the line for the row at a place of the source.
    using FaiRiga = QString (*)(const OrigineRecord& origine, int posizione);
    // A line with the identity of the row it stands for: its place in the source and its rowid.
    struct Voce {
        QString testo;
        qint64 rowid = 0;
        int posizione = 0;
    };
    enum Ruoli { RuoloRowid = Qt::UserRole + 1, RuoloPosizione };

    ModelloElenco(FaiRiga faiRiga, QObject* genitore);

    int rowCount(const QModelIndex& genitore = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int ruolo = Qt::DisplayRole) const override;
    // A letter typed in the list goes to the next line starting with what was typed (Qt's
    // keyboard search). The rows whose surname starts so are asked of the file at once, rather
    // than every line read in turn: at a million rows a letter took a minute and a half.
    QModelIndexList match(const QModelIndex& da, int ruolo, const QVariant& valore, int quante,
                          Qt::MatchFlags modo) const override;

    // One line a row of the source, as many as it counts now.
    void imposta(const OrigineRecord& origine);
    void svuota();
    // The line as it stands now; for a row deleted elsewhere, the text it showed last.
    Voce voce(int riga) const;

  private:
    QString testo(int riga) const;

    FaiRiga mFaiRiga;
    const OrigineRecord* mOrigine = nullptr;
    int mRighe = 0;
    // The last text made for the lines shown lately.
    mutable QHash<int, QString> mMostrate;
};

// RigaElenco of a row: the surname padded with blanks to 32 characters, "~Tel: ", the
// telephone, a blank, the city and the province between brackets.
QString RigaElenco(const QString& cognome, const QString& telefono, const QString& citta,
                   const QString& provincia);
// RigaElenco of the row at a place of the source, read without moving it.
QString RigaElencoIn(const OrigineRecord& origine, int posizione);

// Makes the line's own row current, read afresh from the file. On false the row is no
// longer there (deleted elsewhere since the list was filled) and the user is told so, by the
// surname the line starts with.
bool ApriRigaDellaVoce(OrigineRecord& origine, const ModelloElenco::Voce& voce);
