// SPDX-License-Identifier: GPL-3.0-or-later
#include "scambio/FoglioOds.h"

#include "scambio/Esportazione.h"
#include "scambio/Lettura.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <cerrno>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <utility>

namespace {

const QString Office = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:office:1.0");
const QString Table = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:table:1.0");
const QString Text = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:text:1.0");
const QString Draw = QStringLiteral("urn:oasis:names:tc:opendocument:xmlns:drawing:1.0");
constexpr char TipoMime[] = "application/vnd.oasis.opendocument.spreadsheet";

// A spreadsheet saves its empty tail as repeated cells and rows: beyond these, repeats are
// empty and left out.
constexpr int MassimoColonne = 256;
// A row with more text than this is no address.
constexpr qint64 MassimoRiga = qint64(4) << 20;
// What a sheet can hold, in Calc: rows and columns.
constexpr qint64 RigheFoglio = 1048576;
constexpr qint64 ColonneFoglio = 16384;
// A sheet's content with no row of data in so many bytes is no address book.
constexpr qint64 MassimoSenzaDati = qint64(16) << 20;
// Unpacked, a sheet is at most this many times its file, past a first allowance: a book's
// sheet is about 50 times (130 with most columns empty), a zip bomb up to a thousand.
constexpr qint64 MassimaEspansione = 200;
constexpr qint64 EspansioneLibera = qint64(64) << 20;

// The zip library's file functions over a Qt device.
voidpf apri(voidpf dispositivo, const void*, int) {
    return dispositivo;
}
uLong leggi(voidpf, voidpf dispositivo, void* dati, uLong n) {
    const qint64 letti =
        static_cast<QIODevice*>(dispositivo)->read(static_cast<char*>(dati), qint64(n));
    return letti < 0 ? 0 : uLong(letti);
}
uLong scrivi(voidpf, voidpf dispositivo, const void* dati, uLong n) {
    const qint64 scritti =
        static_cast<QIODevice*>(dispositivo)->write(static_cast<const char*>(dati), qint64(n));
    return scritti < 0 ? 0 : uLong(scritti);
}
ZPOS64_T dove(voidpf, voidpf dispositivo) {
    return ZPOS64_T(static_cast<QIODevice*>(dispositivo)->pos());
}
long vai(voidpf, voidpf dispositivo, ZPOS64_T posizione, int da) {
    auto* d = static_cast<QIODevice*>(dispositivo);
    const qint64 base = da == ZLIB_FILEFUNC_SEEK_CUR   ? d->pos()
                        : da == ZLIB_FILEFUNC_SEEK_END ? d->size()
                                                       : 0;
    return d->seek(base + qint64(posizione)) ? 0 : -1;
}
int chiudi(voidpf, voidpf) {
    return 0;
}
int errore(voidpf, voidpf) {
    return 0;
}

// A line of a cell as a paragraph. A reader folds the blanks of a paragraph's text (runs to
// one, none at its ends, none after a tab): such blanks, and tabs, are written as elements.
void paragrafo(QXmlStreamWriter& x, QStringView riga) {
    x.writeStartElement(Text, QStringLiteral("p"));
    const qsizetype n = riga.size();
    for (qsizetype i = 0; i < n;) {
        if (riga[i] == u'\t') {
            x.writeEmptyElement(Text, QStringLiteral("tab"));
            ++i;
            continue;
        }
        qsizetype j = i;
        if (riga[i] != u' ') {
            while (j < n && riga[j] != u' ' && riga[j] != u'\t') {
                ++j;
            }
            x.writeCharacters(riga.mid(i, j - i).toString());
            i = j;
            continue;
        }
        while (j < n && riga[j] == u' ') {
            ++j;
        }
        qsizetype bianchi = j - i;
        if (i > 0 && riga[i - 1] != u'\t' && j < n) {
            x.writeCharacters(QStringLiteral(" "));
            --bianchi;
        }
        if (bianchi > 0) {
            x.writeEmptyElement(Text, QStringLiteral("s"));
            if (bianchi > 1) {
                x.writeAttribute(Text, QStringLiteral("c"), QString::number(bianchi));
            }
        }
        i = j;
    }
    x.writeEndElement();
}

void cella(QXmlStreamWriter& x, const QString& testo) {
    x.writeStartElement(Table, QStringLiteral("table-cell"));
    x.writeAttribute(Office, QStringLiteral("value-type"), QStringLiteral("string"));
    for (const QStringView riga : QStringView(testo).split(u'\n')) {
        paragrafo(x, riga);
    }
    x.writeEndElement();
}

void rigaXml(QXmlStreamWriter& x, const QStringList& celle) {
    x.writeStartElement(Table, QStringLiteral("table-row"));
    for (const QString& c : celle) {
        cella(x, c);
    }
    x.writeEndElement();
}

const QByteArray Manifesto =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
    "manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>\n";

} // namespace

// The open content.xml of the zip, as a device the XML writer writes to: in pieces of 256 KB,
// so that the sheet is never whole in memory.
struct ScrittoreOds::Funzioni {
    zlib_filefunc64_def zip;
};

class ScrittoreOds::Voce final : public QIODevice {
  public:
    explicit Voce(void* zip) : mZip(zip) { open(QIODevice::WriteOnly); }
    bool svuota() {
        if (!mPezzo.isEmpty()) {
            errno = 0;
            if (zipWriteInFileInZip(mZip, mPezzo.constData(),
                                    static_cast<unsigned>(mPezzo.size())) != ZIP_OK) {
                mErrno = errno;
                return false;
            }
            mPezzo.clear();
        }
        return true;
    }
    int errore() const { return mErrno; }

  protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char* dati, qint64 n) override {
        mPezzo.append(dati, n);
        return mPezzo.size() < (qsizetype(256) << 10) || svuota() ? n : -1;
    }

  private:
    void* mZip;
    QByteArray mPezzo;
    int mErrno = 0;
};

ScrittoreOds::ScrittoreOds(QIODevice& uscita, const QStringList& intestazione)
    : mFunzioni(std::make_unique<Funzioni>(
          Funzioni{{apri, leggi, scrivi, dove, vai, chiudi, errore, &uscita}})) {
    errno = 0;
    mZip = zipOpen2_64("", APPEND_STATUS_CREATE, nullptr, &mFunzioni->zip);
    if (!mZip) {
        FallisciScrittura(errno);
    }
    const QDateTime adesso = QDateTime::currentDateTime();
    zip_fileinfo informazioni{};
    informazioni.tmz_date = {
        static_cast<uInt>(adesso.time().second()),    static_cast<uInt>(adesso.time().minute()),
        static_cast<uInt>(adesso.time().hour()),      static_cast<uInt>(adesso.date().day()),
        static_cast<uInt>(adesso.date().month() - 1), static_cast<uInt>(adesso.date().year())};
    auto apriVoce = [&](const char* nome, bool comprimi) {
        if (zipOpenNewFileInZip64(mZip, nome, &informazioni, nullptr, 0, nullptr, 0, nullptr,
                                  comprimi ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0) != ZIP_OK) {
            fallisci(errno);
        }
    };
    auto aggiungi = [&](const char* nome, const QByteArray& dati, bool comprimi) {
        apriVoce(nome, comprimi);
        if (zipWriteInFileInZip(mZip, dati.constData(), static_cast<unsigned>(dati.size())) !=
                ZIP_OK ||
            zipCloseFileInZip(mZip) != ZIP_OK) {
            fallisci(errno);
        }
    };
    // The media type comes first and stored, as the format asks.
    aggiungi("mimetype", QByteArray(TipoMime), false);
    aggiungi("META-INF/manifest.xml", Manifesto, true);
    apriVoce("content.xml", true);
    mVoce = std::make_unique<Voce>(mZip);
    mXml = std::make_unique<QXmlStreamWriter>(mVoce.get());
    QXmlStreamWriter& x = *mXml;
    x.writeStartDocument();
    x.writeNamespace(Office, QStringLiteral("office"));
    x.writeNamespace(Table, QStringLiteral("table"));
    x.writeNamespace(Text, QStringLiteral("text"));
    x.writeStartElement(Office, QStringLiteral("document-content"));
    x.writeAttribute(Office, QStringLiteral("version"), QStringLiteral("1.2"));
    x.writeStartElement(Office, QStringLiteral("body"));
    x.writeStartElement(Office, QStringLiteral("spreadsheet"));
    x.writeStartElement(Table, QStringLiteral("table"));
    x.writeAttribute(Table, QStringLiteral("name"), QStringLiteral("Rubrica"));
    riga(intestazione);
}

ScrittoreOds::~ScrittoreOds() {
    if (mZip) {
        zipClose(mZip, nullptr);
    }
}

void ScrittoreOds::riga(const QStringList& celle) {
    rigaXml(*mXml, celle);
    if (mXml->hasError()) {
        fallisci(mVoce->errore());
    }
}

void ScrittoreOds::concludi() {
    mXml->writeEndDocument();
    if (mXml->hasError() || !mVoce->svuota()) {
        fallisci(mVoce->errore());
    }
    errno = 0;
    if (zipCloseFileInZip(mZip) != ZIP_OK) {
        fallisci(errno);
    }
    errno = 0;
    const int chiuso = zipClose(std::exchange(mZip, nullptr), nullptr);
    if (chiuso != ZIP_OK) {
        FallisciScrittura(errno);
    }
}

void ScrittoreOds::fallisci(int codice) {
    zipClose(std::exchange(mZip, nullptr), nullptr);
    FallisciScrittura(codice);
}

RigheOds::RigheOds(const QString& file) : mFile(file) {
    mZip = unzOpen64(QFile::encodeName(file).constData());
    unz_file_info64 informazioni{};
    if (!mZip || unzLocateFile(mZip, "content.xml", 1) != UNZ_OK ||
        unzGetCurrentFileInfo64(mZip, &informazioni, nullptr, 0, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
        chiudi();
        IngressoNonValido(
            QStringLiteral("Il file '%1' non è un foglio di calcolo OpenDocument (.ods).")
                .arg(file));
    }
    mMisura = static_cast<qint64>(informazioni.uncompressed_size);
    mMassimoEspanso = EspansioneLibera + MassimaEspansione * QFileInfo(file).size();
    try {
        mVoce = unzOpenCurrentFile(mZip) == UNZ_OK;
        if (!mVoce) {
            danneggiato();
        }
        qint64 ripetuta = 0;
        leggiRiga(mColonne, ripetuta);
        mUltimoDato = mLetti;
        // The rows after it are written much as the header is.
        const qint64 fine = mXml.characterOffset();
        mStima = (mMisura - fine) / std::max<qint64>(1, fine - mInizioRigaXml);
    } catch (...) {
        chiudi();
        throw;
    }
}

RigheOds::~RigheOds() {
    chiudi();
}

void RigheOds::chiudi() {
    if (mVoce) {
        unzCloseCurrentFile(mZip);
        mVoce = false;
    }
    if (mZip) {
        unzClose(mZip);
        mZip = nullptr;
    }
}

double RigheOds::frazioneLetta() const {
    return mMisura > 0 ? std::min(1.0, double(mLetti) / double(mMisura)) : 1.0;
}

// The next piece of the unpacked sheet, 0 at its end, where its checksum is compared with the
// file's.
int RigheOds::leggiVoce(char* pezzo, int misura) {
    const int letti = mVoce ? unzReadCurrentFile(mZip, pezzo, static_cast<unsigned>(misura)) : 0;
    if (letti < 0 ||
        (letti == 0 && std::exchange(mVoce, false) && unzCloseCurrentFile(mZip) != UNZ_OK)) {
        danneggiato();
    }
    mLetti += letti;
    if (mLetti > mMassimoEspanso) {
        nonUnaRubrica(QStringLiteral("decompresso supera %1 MB, troppi per un file di %2 KB")
                          .arg(mMassimoEspanso >> 20)
                          .arg(QFileInfo(mFile).size() >> 10));
    }
    return letti;
}

// The next piece of the unpacked sheet to the parser; false at its end.
bool RigheOds::nutri() {
    char pezzo[65536];
    const int letti = leggiVoce(pezzo, sizeof pezzo);
    if (letti == 0) {
        return false;
    }
    if (mLetti - mInizioRiga > MassimoRiga) {
        rigaTroppoLunga();
    }
    if (mLetti - mUltimoDato > MassimoSenzaDati) {
        nonUnaRubrica(QStringLiteral("ha dopo la riga %1 più di %2 MB senza dati")
                          .arg(mNumeroRiga)
                          .arg(MassimoSenzaDati >> 20));
    }
    mXml.addData(QByteArray(pezzo, static_cast<qsizetype>(letti)));
    return true;
}

QXmlStreamReader::TokenType RigheOds::avanza() {
    for (;;) {
        const QXmlStreamReader::TokenType t = mXml.readNext();
        if (t != QXmlStreamReader::Invalid ||
            mXml.error() != QXmlStreamReader::PrematureEndOfDocumentError || !nutri()) {
            return t;
        }
    }
}

void RigheOds::rigaTroppoLunga() const {
    IngressoNonValido(QStringLiteral("Il foglio di calcolo '%1' ha alla riga %2 più di %3 MB di "
                                     "testo: non è una rubrica.")
                          .arg(mFile)
                          .arg(mNumeroRiga + 1)
                          .arg(MassimoRiga >> 20));
}

void RigheOds::troppeRighe() const {
    nonUnaRubrica(QStringLiteral("ha più di %1 righe, più di quante un foglio ne possa avere")
                      .arg(RigheFoglio));
}

void RigheOds::nonUnaRubrica(const QString& perche) const {
    IngressoNonValido(
        QStringLiteral("Il foglio di calcolo '%1' %2: non è una rubrica.").arg(mFile, perche));
}

void RigheOds::danneggiato(const QString& come) const {
    IngressoNonValido(
        QStringLiteral("Il foglio di calcolo '%1' è danneggiato%2.").arg(mFile, come));
}

// True for what a cell holds besides its text: a comment, a picture or a shape, a footnote's
// body, a ruby's annotation.
bool RigheOds::fuoriDalTesto() const {
    const QStringView ns = mXml.namespaceUri();
    const QStringView nome = mXml.name();
    return ns == Draw || (ns == Office && nome.startsWith(QLatin1String("annotation"))) ||
           (ns == Text &&
            (nome == QLatin1String("note-body") || nome == QLatin1String("ruby-text")));
}

// Past the end of the element just begun.
void RigheOds::salta() {
    for (int profondita = 1; profondita > 0 && !mXml.atEnd();) {
        avanza();
        profondita += mXml.isStartElement() ? 1 : mXml.isEndElement() ? -1 : 0;
    }
}

// One cell's text as Calc shows it: its paragraphs on lines; in a paragraph, a run of blanks,
// tabs and line ends as one blank and none at its ends; text:s, text:tab and text:line-break
// as written. Comments, pictures and the indentation between elements are left out.
QString RigheOds::testoCella() {
    QString testo;
    int paragrafi = 0;
    int profondita = 1;
    int paragrafo = 0;   // the depth of the paragraph the text is in; 0 outside any
    bool bianco = false; // a blank waits for the paragraph's next text
    bool piegato = true; // a blank here folds into the one before (or the paragraph's start)
    auto aggiungi = [&](QStringView t) {
        if (bianco) {
            testo += u' ';
            bianco = false;
        }
        testo += t;
    };
    while (profondita > 0 && !mXml.atEnd()) {
        avanza();
        if (mXml.isStartElement()) {
            if (fuoriDalTesto()) {
                salta();
                continue;
            }
            ++profondita;
            const bool text = mXml.namespaceUri() == Text;
            const QStringView nome = mXml.name();
            if (text && paragrafo == 0 &&
                (nome == QLatin1String("p") || nome == QLatin1String("h"))) {
                if (paragrafi++ > 0) {
                    testo += u'\n';
                }
                paragrafo = profondita;
                bianco = false;
                piegato = true;
            } else if (paragrafo == 0 || !text) {
                continue;
            } else if (nome == QLatin1String("s")) {
                const int n = mXml.attributes().value(Text, QStringLiteral("c")).toInt();
                if (n > MassimoRiga) {
                    rigaTroppoLunga();
                }
                aggiungi(QString(std::max(1, n), u' '));
                piegato = true;
            } else if (nome == QLatin1String("tab")) {
                aggiungi(u"\t");
                piegato = true;
            } else if (nome == QLatin1String("line-break")) {
                aggiungi(u"\n");
                piegato = true;
            }
        } else if (mXml.isEndElement()) {
            if (profondita == paragrafo) {
                paragrafo = 0;
            }
            --profondita;
        } else if (mXml.isCharacters() && paragrafo > 0) {
            const QStringView t = mXml.text();
            const auto spazio = [](QChar c) {
                return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r';
            };
            for (qsizetype i = 0; i < t.size();) {
                qsizetype j = i;
                if (spazio(t[i])) {
                    while (j < t.size() && spazio(t[j])) {
                        ++j;
                    }
                    bianco = bianco || !piegato;
                    piegato = true;
                } else {
                    while (j < t.size() && !spazio(t[j])) {
                        ++j;
                    }
                    aggiungi(t.mid(i, j - i));
                    piegato = false;
                }
                i = j;
            }
        }
        if (testo.size() > MassimoRiga) {
            rigaTroppoLunga();
        }
    }
    return testo;
}

// The next row of the first table as written, trailing empty cells left out, and how many
// times the file says it comes; false after the table's last row.
bool RigheOds::leggiRiga(QStringList& riga, qint64& ripetuta) {
    riga.clear();
    while (!mFineTabella && !mXml.atEnd()) {
        mInizioRiga = mLetti;
        avanza();
        if (mXml.isEndElement() && mXml.namespaceUri() == Table &&
            mXml.name() == QLatin1String("table")) {
            mFineTabella = true; // the first table only
            break;
        }
        if (!mXml.isStartElement() || mXml.namespaceUri() != Table ||
            mXml.name() != QLatin1String("table-row")) {
            continue;
        }
        if (mNumeroRiga >= RigheFoglio) {
            troppeRighe();
        }
        mInizioRigaXml = mXml.characterOffset();
        ripetuta = std::max<qint64>(
            1, mXml.attributes().value(Table, QStringLiteral("number-rows-repeated")).toLongLong());
        qint64 caratteri = 0;
        qint64 colonna = 0;
        while (!mXml.atEnd()) {
            avanza();
            if (mXml.isEndElement() && mXml.name() == QLatin1String("table-row")) {
                break;
            }
            if (!mXml.isStartElement()) {
                continue;
            }
            const bool cella = mXml.name() == QLatin1String("table-cell") ||
                               mXml.name() == QLatin1String("covered-table-cell");
            if (!cella) {
                continue;
            }
            const qint64 ripetute =
                std::max<qint64>(1, mXml.attributes()
                                        .value(Table, QStringLiteral("number-columns-repeated"))
                                        .toLongLong());
            const QString testo = testoCella();
            // Empty cells repeated to the sheet's edge are how it ends a row.
            colonna += ripetute;
            if (colonna - ripetute >= ColonneFoglio ||
                (colonna > ColonneFoglio && !testo.isEmpty())) {
                nonUnaRubrica(QStringLiteral("ha alla riga %1 più di %2 colonne, più di quante "
                                             "un foglio ne possa avere")
                                  .arg(mNumeroRiga + 1)
                                  .arg(ColonneFoglio));
            }
            for (qint64 i = 0; i < ripetute && riga.size() < MassimoColonne; ++i) {
                caratteri += testo.size();
                if (caratteri > MassimoRiga) {
                    rigaTroppoLunga();
                }
                riga << testo;
            }
        }
        mNumeroRiga += ripetuta;
        while (!riga.isEmpty() && riga.last().isEmpty()) {
            riga.removeLast();
        }
        return true;
    }
    if (mXml.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
        danneggiato(QStringLiteral(": il suo contenuto finisce a metà"));
    }
    if (mXml.hasError()) {
        danneggiato(QStringLiteral(": il suo contenuto non è XML valido alla riga %1")
                        .arg(mXml.lineNumber()));
    }
    return false;
}

bool RigheOds::prossima(QStringList& riga) {
    if (mRipetizioni > 0) {
        --mRipetizioni;
        ++mNumeroDato;
        riga = mRipetuta;
        return true;
    }
    qint64 ripetuta = 1;
    while (leggiRiga(riga, ripetuta)) {
        if (!riga.isEmpty()) {
            // Empty rows repeated to the sheet's end are how it ends; full ones are rows.
            if (mNumeroRiga > RigheFoglio) {
                troppeRighe();
            }
            mUltimoDato = mLetti;
            mNumeroDato = mNumeroRiga - ripetuta + 1;
            // A spreadsheet repeats empty rows by the million; a full one, as many times as it
            // says, up to a thousand.
            mRipetizioni = static_cast<int>(std::min<qint64>(ripetuta, 1000)) - 1;
            if (mRipetizioni > 0) {
                mRipetuta = riga;
            }
            return true;
        }
    }
    // The rest (other tables) is unpacked and let go, so that a damaged file is told.
    char pezzo[65536];
    while (leggiVoce(pezzo, sizeof pezzo) > 0) {
    }
    return false;
}
