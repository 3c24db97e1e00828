// SPDX-License-Identifier: GPL-3.0-or-later
#include "mdb/FileAccess.h"

#include "access/FlussoAccess.h"
#include "access/IntestazioneAccess.h"
#include "store/Errore.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <mdbtools.h>
#include <memory>
#include <vector>

namespace {

// A memo longer than a column's room comes cut by libmdb: room for whole notes, 1 MB a column,
// less when a table has so many columns that they would pass 16 MB, never under 64 KB.
constexpr size_t SpazioValore = size_t(1) << 20;
constexpr size_t SpazioMinimo = size_t(1) << 16;
constexpr size_t MemoriaValori = size_t(16) << 20;

[[noreturn]] void fallisci(const QString& descrizione) {
    Fallisci(CodiceErrore::NonDatabase, QStringLiteral("Access"), descrizione);
}

MdbHandle* mdb(void* m) {
    return static_cast<MdbHandle*>(m);
}

struct LiberaTabella {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

} // namespace

FileAccess::FileAccess(const QString& percorso) : mPercorso(percorso) {
    QFile file(percorso);
    const Protezione protezione =
        file.open(QIODevice::ReadOnly) ? ProtezioneAccess(file.read(0x100)) : Protezione::Nessuna;
    file.close();
    if (protezione == Protezione::Password) {
        // Only Access asks for it, but it is the owner's wish: it is not skipped here.
        fallisci(QStringLiteral("Il database di Access '%1' è protetto da una password. Aprirlo "
                                "con Access, togliere la password (menu Strumenti, Protezione, "
                                "oppure File, Informazioni) e riprovare.")
                     .arg(percorso));
    }
    if (protezione == Protezione::Cifratura) {
        fallisci(QStringLiteral("Il database di Access '%1' è cifrato con una password, e questo "
                                "programma non sa leggerlo. Aprirlo con Access, togliere la "
                                "password (File, Informazioni, Rimuovi password database) e "
                                "riprovare.")
                     .arg(percorso));
    }
    // Access writes whole pages: a file cut anywhere else lost its end.
    const std::optional<QString> formato = FormatoAccess(percorso);
    if (!formato || QFileInfo(percorso).size() % PaginaAccess(*formato) != 0) {
        FallisciAccessDanneggiato(percorso);
    }
    mMdb = mdb_open(QFile::encodeName(percorso).constData(), MDB_NOFLAGS);
    if (!mMdb || !mdb_read_catalog(mdb(mMdb), MDB_ANY)) {
        if (mMdb) {
            mdb_close(mdb(mMdb));
            mMdb = nullptr;
        }
        FallisciAccessDanneggiato(percorso);
    }
    // Dates with their four-digit year.
    mdb_set_date_fmt(mdb(mMdb), "%Y-%m-%d %H:%M:%S");
}

FileAccess::~FileAccess() {
    if (mMdb) {
        mdb_close(mdb(mMdb));
    }
}

QStringList FileAccess::Tabelle() const {
    QStringList nomi;
    for (guint i = 0; i < mdb(mMdb)->num_catalog; ++i) {
        auto* voce = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb(mMdb)->catalog, i));
        const QString nome = QString::fromUtf8(voce->object_name);
        if (voce->object_type == MDB_TABLE && !mdb_is_system_table(voce) &&
            !nome.startsWith(QLatin1String("MSys"), Qt::CaseInsensitive)) {
            nomi << nome;
        }
    }
    return nomi;
}

namespace {
// The name as the file writes it, or an empty text.
QString nomeNelFile(const QStringList& tabelle, const QString& nome) {
    for (const QString& t : tabelle) {
        if (t.compare(nome, Qt::CaseInsensitive) == 0) {
            return t;
        }
    }
    return {};
}
} // namespace

bool FileAccess::HaTabella(const QString& nome) const {
    return !nomeNelFile(Tabelle(), nome).isEmpty();
}

struct RigheAccess::Stato {
    MdbHandle* mdb = nullptr;
    std::unique_ptr<MdbTableDef, LiberaTabella> tabella;
    std::vector<std::vector<char>> valori;
    std::vector<int> lunghezze;
    bool finita = false; // libmdb starts over when asked past the last row
    qint64 lette = 0;
    QString percorso;
};

RigheAccess::RigheAccess(const FileAccess& file, const QString& nome)
    : mStato(std::make_unique<Stato>()) {
    const QString trovato = nomeNelFile(file.Tabelle(), nome);
    QByteArray nomeUtf8 = trovato.toUtf8();
    mStato->mdb = mdb(file.mMdb);
    mStato->percorso = file.mPercorso;
    mStato->tabella.reset(trovato.isEmpty()
                              ? nullptr
                              : mdb_read_table_by_name(mStato->mdb, nomeUtf8.data(), MDB_TABLE));
    if (trovato.isEmpty()) {
        fallisci(QStringLiteral("Nel database di Access '%1' non c'è la tabella '%2'.")
                     .arg(file.mPercorso, nome));
    }
    if (!mStato->tabella) {
        FallisciAccessDanneggiato(file.mPercorso);
    }
    mNome = trovato;
    MdbTableDef* tabella = mStato->tabella.get();
    if (!mdb_read_columns(tabella)) {
        fallisci(QStringLiteral("Impossibile leggere le colonne della tabella '%1' del database "
                                "di Access '%2'.")
                     .arg(trovato, file.mPercorso));
    }
    const auto n = static_cast<size_t>(tabella->num_cols);
    // Room for whole notes, within a few tens of megabytes however many columns there are.
    const size_t spazio =
        std::clamp(MemoriaValori / std::max<size_t>(n, 1), SpazioMinimo, SpazioValore);
    mdb_set_bind_size(mStato->mdb, static_cast<int>(spazio));
    mStato->valori.assign(n, std::vector<char>(spazio));
    mStato->lunghezze.assign(n, 0);
    for (size_t c = 0; c < n; ++c) {
        const auto* colonna = static_cast<MdbColumn*>(g_ptr_array_index(tabella->columns, c));
        mColonne << QString::fromUtf8(colonna->name);
        mdb_bind_column(tabella, static_cast<int>(c) + 1, mStato->valori[c].data(),
                        &mStato->lunghezze[c]);
    }
    mdb_rewind_table(tabella);
}

RigheAccess::~RigheAccess() = default;

qint64 RigheAccess::numeroRighe() const {
    return static_cast<qint64>(mStato->tabella->num_rows);
}

bool RigheAccess::prossima(QStringList& riga) {
    if (mStato->finita) {
        return false;
    }
    if (!mdb_fetch_row(mStato->tabella.get())) {
        mStato->finita = true;
        // A page the library skipped (zeroed, or past a cut end) takes its rows with it.
        if (mStato->lette != numeroRighe()) {
            FallisciAccessDanneggiato(mStato->percorso);
        }
        return false;
    }
    ++mStato->lette;
    riga.clear();
    for (size_t c = 0; c < mStato->valori.size(); ++c) {
        const int l = mStato->lunghezze[c];
        // A long note whose page the library found empty comes as no text at all: the row
        // says how long it is.
        const auto* colonna =
            static_cast<MdbColumn*>(g_ptr_array_index(mStato->tabella->columns, c));
        if (l == 0 && colonna->col_type == MDB_MEMO &&
            colonna->cur_value_len >= MDB_MEMO_OVERHEAD && colonna->cur_value_start >= 0 &&
            colonna->cur_value_start + 4 <= MDB_PGSIZE &&
            (mdb_get_int32(mStato->mdb->pg_buf, colonna->cur_value_start) & 0x3FFFFFFF) > 0) {
            FallisciAccessDanneggiato(mStato->percorso);
        }
        // libmdb gives a NULL value and an empty text alike: no length.
        riga << (l > 0 ? QString::fromUtf8(mStato->valori[c].data(), l) : QString());
    }
    return true;
}
