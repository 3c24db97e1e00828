/*
 * Opens an Access database with libmdb and reads its user tables as text. FormatoAccess names the
 * engine from the first 0x18 bytes alone, without libmdb. The constructor checks the header for a
 * password or encryption first, and only then opens the file and reads its catalog; each problem
 * ends in fallisci with CodiceErrore::NonDatabase. Tabelle filters that catalog, HaTabella and
 * Leggi match names against it in any case, and Leggi returns a whole table as column names plus
 * rows of strings. The handle stays open for the object's lifetime and is closed by the
 * destructor.
 */
#include "access/FileAccess.h"

#include "access/IntestazioneAccess.h"
#include "store/Errore.h"

#include <QFile>
#include <mdbtools.h>
#include <memory>
#include <vector>

namespace {

// A memo longer than this many bytes of text comes cut by libmdb: room for whole notes.
constexpr size_t SpazioValore = size_t(1) << 20;

[[noreturn]] void fallisci(const QString& descrizione) {
    Fallisci(CodiceErrore::NonDatabase, QStringLiteral("Access"), descrizione);
}

// mMdb is stored untyped, so every libmdb call goes through this cast.
MdbHandle* mdb(void* m) {
    return static_cast<MdbHandle*>(m);
}

// Deleter for Leggi's unique_ptr, so the table definition is freed on every way out of Leggi,
// fallisci included.
struct LiberaTabella {
    void operator()(MdbTableDef* t) const { mdb_free_tabledef(t); }
};

} // namespace

// A file that can't be opened, is shorter than 0x18 bytes or carries neither signature gives
// nullopt, not an error. Bytes 4 to 18 hold the signature. For Jet, byte 0x14 being zero means Jet
// 3 and any other value means Jet 4.
std::optional<QString> FormatoAccess(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    const QByteArray inizio = f.read(0x18);
    if (inizio.size() < 0x18) {
        return std::nullopt;
    }
    const QByteArray tipo = inizio.mid(4, 15);
    const auto versione = static_cast<unsigned char>(inizio[0x14]);
    if (tipo == "Standard ACE DB") {
        return QStringLiteral("ACE");
    }
    if (tipo == "Standard Jet DB") {
        return versione == 0 ? QStringLiteral("Jet 3") : QStringLiteral("Jet 4");
    }
    return std::nullopt;
}

FileAccess::FileAccess(const QString& percorso) : mPercorso(percorso) {
    QFile file(percorso);
    // Only the first 0x100 bytes are inspected. A file that cannot be opened here counts as
    // unprotected, and what happens to it is left to mdb_open below.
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
    // A failed open and an unreadable catalog give the same message. A handle that opened before
    // the catalog failed is closed first.
    mMdb = mdb_open(QFile::encodeName(percorso).constData(), MDB_NOFLAGS);
    if (!mMdb || !mdb_read_catalog(mdb(mMdb), MDB_ANY)) {
        if (mMdb) {
            mdb_close(mdb(mMdb));
            mMdb = nullptr;
        }
        fallisci(QStringLiteral("Impossibile leggere il database di Access '%1': il file è "
                                "danneggiato o incompleto. Aprirlo con Access, ripararlo (Compatta "
                                "e ripristina database) e riprovare.")
                     .arg(percorso));
    }
    // This must stay equal to the per-column buffers Leggi allocates with the same constant, since
    // it is what libmdb may write into each of them.
    mdb_set_bind_size(mdb(mMdb), SpazioValore);
    // Dates with their four-digit year.
    mdb_set_date_fmt(mdb(mMdb), "%Y-%m-%d %H:%M:%S");
}

FileAccess::~FileAccess() {
    if (mMdb) {
        mdb_close(mdb(mMdb));
    }
}

// Tables are kept in catalog order. An entry is dropped when libmdb flags it as a system table or
// when its name starts with MSys in any case.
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

// The table list is rebuilt on each call. A name the catalog lacks therefore fails through
// fallisci before libmdb is asked to read it.
FileAccess::Tabella FileAccess::Leggi(const QString& nome) const {
    const QString trovato = nomeNelFile(Tabelle(), nome);
    QByteArray nomeUtf8 = trovato.toUtf8();
    std::unique_ptr<MdbTableDef, LiberaTabella> tabella(
        trovato.isEmpty() ? nullptr
                          : mdb_read_table_by_name(mdb(mMdb), nomeUtf8.data(), MDB_TABLE));
    if (!tabella) {
        fallisci(QStringLiteral("Nel database di Access '%1' non c'è la tabella '%2'.")
                     .arg(mPercorso, nome));
    }
    if (!mdb_read_columns(tabella.get())) {
        fallisci(QStringLiteral("Impossibile leggere le colonne della tabella '%1' del database "
                                "di Access '%2'.")
                     .arg(trovato, mPercorso));
    }
    Tabella t;
    const int n = static_cast<int>(tabella->num_cols);
    // One SpazioValore buffer per column lives for the whole read. A 10-column table holds 10 MiB
    // while its rows are fetched.
    std::vector<std::vector<char>> valori(static_cast<size_t>(n), std::vector<char>(SpazioValore));
    std::vector<int> lunghezze(static_cast<size_t>(n), 0);
    for (int c = 0; c < n; ++c) {
        const auto* colonna = static_cast<MdbColumn*>(g_ptr_array_index(tabella->columns, c));
        t.colonne << QString::fromUtf8(colonna->name);
        // libmdb numbers columns from 1, hence c + 1. After each fetch it leaves the column's text
        // in its buffer and the byte count in lunghezze.
        mdb_bind_column(tabella.get(), c + 1, valori[static_cast<size_t>(c)].data(),
                        &lunghezze[static_cast<size_t>(c)]);
    }
    // Every row is read from the table's start and held in memory in the returned Tabella.
    mdb_rewind_table(tabella.get());
    while (mdb_fetch_row(tabella.get())) {
        QStringList riga;
        for (int c = 0; c < n; ++c) {
            const int l = lunghezze[static_cast<size_t>(c)];
            // libmdb gives a NULL value and an empty text alike: no length.
            riga << (l > 0 ? QString::fromUtf8(valori[static_cast<size_t>(c)].data(), l)
                           : QString());
        }
        t.righe << riga;
    }
    return t;
}
