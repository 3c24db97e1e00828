#pragma once

#include <QAbstractListModel>
#include <QString>
#include <vector>

class OrigineRecord;

// The lines of a list, each with the identity of the row it stands for: its position in the
// source and its rowid in the file.
class ModelloElenco final : public QAbstractListModel {
    Q_OBJECT
  public:
    struct Voce {
        QString testo;
        qint64 rowid = 0;
        int posizione = 0;
    };
    enum Ruoli { RuoloRowid = Qt::UserRole + 1, RuoloPosizione };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& genitore = QModelIndex()) const override;
    QVariant data(const QModelIndex& indice, int ruolo = Qt::DisplayRole) const override;

    void imposta(std::vector<Voce> voci);
    void svuota();
    const Voce& voce(int riga) const { return mVoci[static_cast<size_t>(riga)]; }

  private:
    std::vector<Voce> mVoci;
};

// RigaElenco of a row: the surname padded with blanks to 32 characters, "~Tel: ", the
// telephone, a blank, the city and the province between brackets.
QString RigaElenco(const QString& cognome, const QString& telefono, const QString& citta,
                   const QString& provincia);

// The lines of every row of the source, in its order, the source not moved.
std::vector<ModelloElenco::Voce> VociElenco(const OrigineRecord& origine);

// Makes the line's own row current and reads it again from the file. On false the row is no
// longer there (deleted elsewhere since the list was filled) and the user is told so, by the
// surname the line starts with.
bool ApriRigaDellaVoce(OrigineRecord& origine, const ModelloElenco::Voce& voce);
