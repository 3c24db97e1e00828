// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/LettoreCsv.h"

#include "scambio/FileABlocchi.h"
#include "scambio/IntestazioneRubrica.h"
#include "vcard/Codifiche.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The end of the last whole UTF-8 sequence, and of the text before a final CR: the rest waits
// for the next block.
qsizetype fineSequenze(const QByteArray& t) {
    qsizetype n = t.size();
    for (qsizetype k = 1; k <= 3 && k <= n; ++k) {
        const auto c = static_cast<unsigned char>(t[n - k]);
        if (c < 0x80) {
            break;
        }
        if (c >= 0xC0) {
            const int lunghezza = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            if (lunghezza > k) {
                n -= k;
            }
            break;
        }
    }
    if (n > 0 && t[n - 1] == '\r') {
        --n;
    }
    return n;
}

// Drops the first `n` bytes, keeping the buffer's memory: after QByteArray::remove from the
// front, the next block appended would move the whole buffer to new memory.
void togliInizio(QByteArray& dati, qsizetype n) {
    std::memmove(dati.data(), dati.constData() + n, static_cast<size_t>(dati.size() - n));
    dati.truncate(dati.size() - n);
}

// What a first reading of the whole file tells, a block at a time: whether it starts with a
// BOM, whether it is UTF-8 (else Windows-1252), whether it holds only blanks, how many lines.
struct PrimaLettura {
    bool bom = false;
    bool utf8 = true;
    bool soloSpazi = true;
    qint64 righe = 0;
};

PrimaLettura primaLettura(FileABlocchi& file) {
    PrimaLettura p;
    QByteArray testo;
    bool inizio = true;
    int riga = 1;
    qsizetype valide = 0;
    qsizetype errori = 0;
    QStringList righeErrate; // the lines of the first bad bytes, each once
    qsizetype elencati = 0;
    for (bool fine = false; !fine;) {
        fine = !file.aggiungi(testo);
        if (inizio) {
            inizio = false;
            p.bom = testo.startsWith("\xEF\xBB\xBF");
            if (p.bom) {
                togliInizio(testo, 3);
            }
        }
        const QByteArrayView parte =
            QByteArrayView(testo).first(fine ? testo.size() : fineSequenze(testo));
        const EsameUtf8 esame = EsaminaUtf8(parte, 5);
        if (p.bom && esame.erroriTotali > 0) {
            IngressoNonValido(
                QStringLiteral("Il file dichiara UTF-8 ma alla riga %1 il testo non è UTF-8 "
                               "valido.")
                    .arg(RigaDi(parte, esame.errori.first(), riga)));
        }
        valide += esame.sequenzeValide;
        errori += esame.erroriTotali;
        for (const qsizetype e : esame.errori) {
            if (elencati < 5) {
                ++elencati;
                const QString r = QString::number(RigaDi(parte, e, riga));
                if (!righeErrate.contains(r)) {
                    righeErrate << r;
                }
            }
        }
        p.soloSpazi = p.soloSpazi && parte.trimmed().isEmpty();
        riga = RigaDi(parte, parte.size(), riga);
        togliInizio(testo, parte.size());
    }
    p.righe = riga - 1;
    p.utf8 = errori == 0;
    // Text in UTF-8 but for a few bytes: read as Windows-1252 every accented letter would come
    // in garbled, so the file is refused naming where.
    if (errori > 0 && valide > 0) {
        const QString dove =
            (errori == 1 ? QStringLiteral("un byte non lo è (riga ")
                         : QStringLiteral("%1 byte non lo sono (%2 ")
                               .arg(errori)
                               .arg(righeErrate.size() == 1 ? QStringLiteral("riga")
                                                            : QStringLiteral("righe"))) +
            righeErrate.join(QStringLiteral(", ")) +
            (errori > elencati ? QStringLiteral(" e altre)") : QStringLiteral(")"));
        IngressoNonValido(QStringLiteral("Il file è in UTF-8, ma ") + dove +
                          QStringLiteral(": letto così darebbe lettere sbagliate. Correggere "
                                         "quelle righe, o salvare il file di nuovo in UTF-8, e "
                                         "ripetere l'importazione."));
    }
    return p;
}

// The separator the header uses: the more frequent of ";" and "," outside quotes.
char separatore(QByteArrayView testo) {
    int puntoVirgola = 0;
    int virgola = 0;
    bool virgolette = false;
    for (const char c : testo) {
        if (c == '"') {
            virgolette = !virgolette;
        } else if (!virgolette && (c == '\n' || c == '\r')) {
            break;
        } else if (!virgolette && c == ';') {
            ++puntoVirgola;
        } else if (!virgolette && c == ',') {
            ++virgola;
        }
    }
    return virgola > puntoVirgola ? ',' : ';';
}

// Blanks only from field `da` on.
bool vuoto(const std::vector<std::string_view>& campi, size_t da = 0) {
    return std::all_of(campi.cbegin() + static_cast<qsizetype>(std::min(da, campi.size())),
                       campi.cend(), [](std::string_view c) { return SoloSpazi(c); });
}

} // namespace

LettoreCsv::LettoreCsv(FileABlocchi& file) : mFile(file) {
    const PrimaLettura prima = primaLettura(mFile);
    if (prima.soloSpazi) {
        IngressoNonValido(QStringLiteral("Il file è vuoto."));
    }
    mFile.riavvolgi();
    mBom = prima.bom;
    mUtf8 = prima.utf8;
    mStima = static_cast<int>(std::min<qint64>(prima.righe, std::numeric_limits<int>::max()));
    aggiungiBlocco();
    mSeparatore = separatore(mDati);
    for (const char c : {'\n', '\r', '"', '\0'}) {
        mFineCampo[static_cast<unsigned char>(c)] = true;
        mFineQuotato[static_cast<unsigned char>(c)] = true;
    }
    mFineCampo[static_cast<unsigned char>(mSeparatore)] = true;

    RecordCsv intestazione;
    leggiRecord(intestazione);
    mCampiIntestazione = static_cast<int>(intestazione.campi.size());
    mIntestazione = std::make_unique<IntestazioneRubrica>(
        comeTesto(intestazione),
        QStringLiteral("Il file non è un CSV di indirizzi: nessuna colonna "
                       "dell'intestazione (riga 1) è riconosciuta."));
}

LettoreCsv::~LettoreCsv() = default;

QStringList LettoreCsv::nonImportati() const {
    return mIntestazione->nonImportate();
}

double LettoreCsv::frazioneLetta() const {
    if (mFile.misura() == 0) {
        return 1.0;
    }
    // The share of the text read, of the file's bytes read so far.
    const double testo = double(mConsumati + mPos) / double(std::max<qint64>(1, mProdotti));
    return std::min(1.0, testo * double(mLettiFile) / double(mFile.misura()));
}

// The next block of the file after the record being read, in UTF-8.
void LettoreCsv::aggiungiBlocco() {
    mConsumati += mPos;
    togliInizio(mDati, mPos);
    mPos = 0;
    if (mDati.size() > MassimoRecord) {
        IngressoNonValido(QStringLiteral("Dalla riga %1 il file non ha una fine di riga fuori "
                                         "dalle virgolette per più di %2 MB: non è un CSV di "
                                         "indirizzi, o ha virgolette aperte e mai chiuse.")
                              .arg(mRiga)
                              .arg(MassimoRecord >> 20));
    }
    const qsizetype prima = mDati.size();
    if (mUtf8) {
        mFine = !mFile.aggiungi(mDati);
        mLettiFile += mDati.size() - prima;
        if (mProdotti == 0 && mBom) {
            togliInizio(mDati, 3);
        }
    } else {
        mGrezzi.clear();
        mFine = !mFile.aggiungi(mGrezzi);
        mLettiFile += mGrezzi.size();
        DaWindows1252(mGrezzi, mTesto1252);
        mDati += mTesto1252.toUtf8();
    }
    mProdotti += mDati.size() - prima;
}

// One record of the text from the current place: false at the end of the file. A record that
// goes on past the text read so far is read again with the next block.
bool LettoreCsv::leggiRecord(RecordCsv& record) {
    for (;;) {
        const qsizetype inizio = mPos;
        const int riga = mRiga;
        const Letto letto = leggiNeiDati(record);
        if (letto != Letto::Manca) {
            return letto == Letto::Record;
        }
        mPos = inizio;
        mRiga = riga;
        aggiungiBlocco();
    }
}

// Past a line's end at `k`: LF, CR LF or CR.
void LettoreCsv::fineRiga(qsizetype& k) {
    const char* d = mDati.constData();
    if (d[k] == '\r' && k + 1 < mDati.size() && d[k + 1] == '\n') {
        ++k;
    }
    ++k;
    ++mRiga;
}

// The record's texts, as they stand in the text read or turned in memory kept from the last
// record. Manca when the text read so far ends before the record does.
LettoreCsv::Letto LettoreCsv::leggiNeiDati(RecordCsv& record) {
    const char* d = mDati.constData();
    const char sep = mSeparatore;
    const qsizetype n = mDati.size();
    qsizetype& i = mPos;
    // Past the text read, while the file goes on.
    const auto oltre = [&](qsizetype k) { return k >= n && !mFine; };
    if (i >= n) {
        return mFine ? Letto::Fine : Letto::Manca;
    }
    record.riga = mRiga;
    record.copiati.clear();
    size_t campi = 0;
    for (;;) {
        if (campi == MassimoCampi) {
            IngressoNonValido(QStringLiteral("Alla riga %1 ci sono più di %2 campi: non è un CSV "
                                             "di indirizzi.")
                                  .arg(record.riga)
                                  .arg(MassimoCampi));
        }
        if (campi == record.campi.size()) {
            record.campi.emplace_back();
        }
        std::string_view& campo = record.campi[campi++];
        if (i < n && d[i] == '"') {
            // Usually a view of the text up to the closing quote; a copy, where they are
            // turned, when it holds doubled quotes or line breaks.
            const int inizio = mRiga;
            const qsizetype inizioTesto = ++i;
            std::string* copia = nullptr;
            for (;;) {
                // The run of plain characters up to the next quote, line end or NUL (the
                // text's end has one after it), in one go.
                const qsizetype inizioCorsa = i;
                while (!mFineQuotato[static_cast<unsigned char>(d[i])]) {
                    ++i;
                }
                if (copia) {
                    copia->append(d + inizioCorsa, static_cast<size_t>(i - inizioCorsa));
                }
                if (oltre(i + 1)) {
                    return Letto::Manca; // a closing quote, a doubled one or CR LF
                }
                if (i >= n) {
                    IngressoNonValido(
                        QStringLiteral("Le virgolette aperte alla riga %1 non sono mai chiuse.")
                            .arg(inizio));
                }
                if (d[i] == '"' && d[i + 1] != '"') {
                    break;
                }
                if (!copia) {
                    if (record.copie.size() < campi) {
                        record.copie.resize(campi);
                    }
                    copia = &record.copie[campi - 1];
                    copia->assign(d + inizioTesto, static_cast<size_t>(i - inizioTesto));
                    record.copiati.push_back(campi - 1);
                }
                if (d[i] == '"') {
                    *copia += '"';
                    i += 2;
                } else if (d[i] == '\0') {
                    *copia += '\0';
                    ++i;
                } else {
                    *copia += '\n';
                    fineRiga(i);
                }
            }
            campo = copia ? std::string_view()
                          : std::string_view(d + inizioTesto, static_cast<size_t>(i - inizioTesto));
            ++i;
            TogliApostrofoDiDifesa(campo);
            if (oltre(i + 1)) {
                return Letto::Manca; // what follows, or CR LF
            }
            if (i < n && d[i] != sep && d[i] != '\n' && d[i] != '\r') {
                IngressoNonValido(
                    QStringLiteral("Alla riga %1 un campo tra virgolette è seguito da altro testo "
                                   "prima del separatore \"%2\".")
                        .arg(mRiga)
                        .arg(QLatin1Char(sep)));
            }
        } else {
            const qsizetype inizio = i;
            while (!mFineCampo[static_cast<unsigned char>(d[i])]) {
                ++i;
            }
            if (oltre(i + 1)) {
                return Letto::Manca; // the field, or CR LF, may go on
            }
            if (i < n && d[i] == '"') {
                IngressoNonValido(QStringLiteral("Alla riga %1 un campo senza virgolette "
                                                 "iniziali contiene virgolette.")
                                      .arg(mRiga));
            }
            if (i < n && d[i] == '\0') {
                IngressoNonValido(
                    QStringLiteral("Il file non è un CSV: alla riga %1 contiene dati binari.")
                        .arg(mRiga));
            }
            campo = std::string_view(d + inizio, static_cast<size_t>(i - inizio));
        }
        if (i < n && d[i] == sep) {
            ++i;
            continue;
        }
        if (i < n) {
            fineRiga(i);
        }
        record.campi.resize(campi);
        for (const size_t k : record.copiati) {
            record.campi[k] = record.copie[k];
            TogliApostrofoDiDifesa(record.campi[k]);
        }
        return Letto::Record;
    }
}

const QStringList& LettoreCsv::comeTesto(const RecordCsv& record) {
    mTesti.resize(static_cast<qsizetype>(record.campi.size()));
    for (size_t k = 0; k < record.campi.size(); ++k) {
        const std::string_view t = record.campi[k];
        mTesti[static_cast<qsizetype>(k)] =
            QString::fromUtf8(t.data(), static_cast<qsizetype>(t.size()));
    }
    return mTesti;
}

bool LettoreCsv::prossimo(RecordLetto& letto) {
    RecordCsv& r = mRecord;
    // The texts of the last record let go, so that reading fills them without new memory.
    for (QString& t : letto.campi) {
        t = QString();
    }
    do {
        if (!leggiRecord(r)) {
            return false;
        }
    } while (vuoto(r.campi));
    const auto intestazione = static_cast<size_t>(mCampiIntestazione);
    if (r.campi.size() > intestazione && !vuoto(r.campi, intestazione)) {
        IngressoNonValido(
            QStringLiteral("Alla riga %1 ci sono %2 campi, ma l'intestazione ne ha %3.")
                .arg(r.riga)
                .arg(r.campi.size())
                .arg(mCampiIntestazione));
    }
    if (!mIntestazione->riempiDiretta(r.campi, r.riga, letto)) {
        mIntestazione->riempi(comeTesto(r), r.riga, letto);
    }
    return true;
}
