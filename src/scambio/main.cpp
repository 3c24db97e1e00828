// SPDX-License-Identifier: GPL-3.0-or-later
// taccuvelo-scambio: addresses of the book out to vCard or CSV, and in from them.
#include "access/FlussoAccess.h"
#include "access/IntestazioneAccess.h"
#include "access/LetturaAccess.h"
#include "mdb/InvioAccess.h"
#include "scambio/ComandiLibro.h"
#include "scambio/ComandoEtichette.h"
#include "scambio/ComandoSincronia.h"
#include "scambio/Destinazione.h"
#include "scambio/Esportazione.h"
#include "scambio/FileABlocchi.h"
#include "scambio/FoglioOds.h"
#include "scambio/Importazione.h"
#include "scambio/LettoreCsv.h"
#include "scambio/LettoreTabella.h"
#include "scambio/LettoreVCard.h"
#include "scambio/TabellaAccess.h"
#include "scambio/UscitaComando.h"
#include "store/ArchivioScambio.h"
#include "store/CopiaLibro.h"
#include "store/OrigineRecord.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QSaveFile>
#include <QTranslator>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

// Files with more records than this show a progress bar, when standard error is a terminal.
constexpr int RecordPerAvanzamento = 5000;

// The text printed for --help or -h, and for `etichette --help`. It is turned into a QString from
// UTF-8 and written back out by `Scrivi`. Its exit codes 0, 1 and 2 are `Fatto`, `Rifiutato` and
// `UsoErrato`.
const char* const Aiuto =
    R"(Uso:
  taccuvelo-scambio esporta --formato vcard|csv|ods [--versione 3.0|4.0] [--separatore ;|,] [FILE]
  taccuvelo-scambio importa FILE [--formato vcard|csv|ods] [--prova]
  taccuvelo-scambio importa FILE.mdb|FILE.accdb [--tabella NOME] [--prova]
  taccuvelo-scambio copia DESTINAZIONE
  taccuvelo-scambio ripristina COPIA
  taccuvelo-scambio cestino [--ripristina N]
  taccuvelo-scambio sincronizza --configura URL --utente NOME [--comando-password COMANDO]
                                [--impronta SHA256]
  taccuvelo-scambio sincronizza [--prova] [--vince locale|server] [--consenti-eliminazioni]
                                [--notifica]
  taccuvelo-scambio sincronizza --stato
  taccuvelo-scambio sincronizza --cestino [--ripristina N]
  taccuvelo-scambio sincronizza --scollega
  taccuvelo-scambio etichette --foglio NOME|--foglio-file FILE [--cerca TESTO] [--dalla N]
                              [--mittente [COPIE]] --pdf FILE|--stampa
  taccuvelo-scambio etichette --fogli

Sposta gli indirizzi della rubrica di Taccuvelo (Rubrica.mdb) verso altri programmi
e da altri programmi: telefoni, posta elettronica, fogli di calcolo.

Comandi:
  esporta       scrive tutti gli indirizzi nel FILE (senza FILE, sull'uscita standard)
                come vCard 3.0 (una scheda per indirizzo; 4.0 con --versione 4.0) o come
                CSV (UTF-8 con BOM, un'intestazione con gli otto nomi delle colonne)
  importa       aggiunge alla rubrica gli indirizzi del FILE, vCard (4.0, 3.0, 2.1), CSV
                (UTF-8 o Windows-1252, separatore ";" o ","), foglio di calcolo ODS, o una
                tabella di un database di Access (.mdb, .accdb), tutti o nessuno; un
                indirizzo uguale in tutte le colonne a uno già presente viene saltato
  copia         scrive in DESTINAZIONE una copia della rubrica così com'è in quel momento,
                anche mentre il programma la usa
  ripristina    rimette la COPIA al posto della rubrica, a programma chiuso: controlla
                che sia una rubrica sana e conserva prima la rubrica attuale nella
                cartella copie accanto a essa
  cestino       elenca gli indirizzi che la rubrica ha perso (eliminati da una finestra o
                dalla sincronizzazione), con quando e perché; --ripristina N ne rimette uno
  sincronizza   tiene la rubrica al passo con una rubrica CardDAV (Nextcloud, Radicale,
                Fastmail...) nei due sensi, colonna per colonna: --configura la collega
                (URL del server o della rubrica); --prova mostra cosa farebbe; --vince
                risolve i conflitti elencati; --cestino elenca indirizzi e schede eliminati
                o sovrascritti, --ripristina N ne riporta uno da entrambe le parti;
                --scollega toglie il collegamento; --stato dice com'è finita l'ultima
                volta e cosa resta in sospeso; --notifica (la usa il timer) mostra sul
                desktop conflitti, schede rimandate ed errori, una volta per ciascuna
                situazione. La password non è mai scritta in un file:
                --comando-password è un comando che la stampa (pass, secret-tool...)
  etichette     stampa gli indirizzi su un foglio A4 di etichette adesive, con le righe
                della busta (nome, indirizzo, CAP città e provincia), nell'ordine
                dell'elenco: tutti, o quelli che --cerca trova come la ricerca libera
                (cognome, attività, indirizzo, città, note); --dalla N comincia
                dall'etichetta N del primo foglio (un foglio già usato in parte);
                --mittente stampa l'indirizzo del mittente, COPIE volte (senza COPIE,
                fino in fondo al foglio). --pdf scrive un PDF da guardare prima;
                --stampa manda alla stampante predefinita, su A4 a grandezza reale.
                Un testo troppo lungo si rimpicciolisce; quello che non entra nemmeno
                così è elencato nel resoconto. --fogli elenca i fogli noti;
                --foglio-file legge un foglio proprio da un file di testo con le righe
                "nome =", "larghezza =", "altezza =", "colonne =", "righe =",
                "margine sinistro =", "margine superiore =", "passo orizzontale =",
                "passo verticale =" (misure in millimetri)

Opzioni:
  --formato vcard|csv|ods
                         il formato (per importa, se manca, dal nome o dal contenuto del
                         file); ods è un foglio di calcolo OpenDocument, ogni cella un testo
  --versione 3.0|4.0     la versione delle vCard esportate (predefinita 3.0)
  --separatore ;|,       il separatore del CSV esportato (predefinito ";")
  --tabella NOME         la tabella del database di Access da importare (predefinita:
                         Rubrica)
  --prova                importa senza scrivere nulla: mostra soltanto il resoconto
  --archivio PERCORSO    la rubrica da usare (predefinita: quella del programma, Rubrica.mdb
                         accanto al programma o, se installato nel sistema,
                         ~/.local/share/taccuvelo/Rubrica.mdb)
  --help                 mostra questo aiuto

Il file della rubrica non viene mai creato, tranne la prima volta dopo un'installazione di
sistema (il pacchetto Debian), quando la rubrica dell'utente nasce da quella vuota del pacchetto;
mai quella indicata con --archivio. La tabella del mittente non viene mai toccata.

Codici di uscita: 0 fatto, 1 file non valido o operazione rifiutata, 2 uso errato;
per sincronizza, 3 al passo tranne i conflitti elencati.
)";

// The parsed command line for esporta, importa and copia. `separatoreDato` and `versioneData`
// record whether the option was written at all, because the defaults ';' and V3 alone cannot tell.
// `leggiComando` needs that to reject the options where they do not apply. An unset `formato`
// means detection from the file for importa, and an error for esporta.
struct Comando {
    QString azione;
    QString file;
    std::optional<FormatoScambio> formato;
    char separatore = ';';
    VersioneVCard versione = VersioneVCard::V3;
    bool separatoreDato = false;
    bool versioneData = false;
    bool prova = false;
    QString archivio;
    QString tabella;
};

// Thrown for misuse of the command line. While parsing, `main` reports it through
// `UsoSbagliatoDetto` with the help pointer. Later, when esporta or `apriLettore` throw it, only
// the message is shown. Either way the exit code is `UsoErrato`.
struct UsoNonValido {
    QString messaggio;
};

std::optional<FormatoScambio> formatoDa(const QString& nome) {
    // The comparison ignores case, so "VCARD" or "Csv" match too. Any other word gives nullopt,
    // which `leggiComando` turns into an error.
    if (nome.compare(QLatin1String("vcard"), Qt::CaseInsensitive) == 0) {
        return FormatoScambio::VCard;
    }
    if (nome.compare(QLatin1String("csv"), Qt::CaseInsensitive) == 0) {
        return FormatoScambio::Csv;
    }
    if (nome.compare(QLatin1String("ods"), Qt::CaseInsensitive) == 0) {
        return FormatoScambio::Ods;
    }
    return std::nullopt;
}

Comando leggiComando(const QStringList& argomenti) {
    Comando c;
    QStringList posizionali;
    // Index 0 is the program's path and is skipped.
    for (qsizetype i = 1; i < argomenti.size(); ++i) {
        QString a = argomenti[i];
        QString valore;
        bool conValore = false;
        // The split is at the first '=' only, so "--archivio=/a=b" gives the value "/a=b".
        if (a.startsWith(QLatin1String("--")) && a.contains(u'=')) {
            valore = a.mid(a.indexOf(u'=') + 1);
            a = a.left(a.indexOf(u'='));
            conValore = true;
        }
        // The value is the inline one when there was an '='. Otherwise the next argument is
        // consumed by advancing `i`, whatever it looks like. So "--archivio --prova" takes
        // "--prova" as the path. With nothing left, the option is reported as missing its value.
        auto prendiValore = [&]() {
            if (conValore) {
                return valore;
            }
            if (i + 1 >= argomenti.size()) {
                throw UsoNonValido{QStringLiteral("Manca il valore dell'opzione %1.").arg(a)};
            }
            return argomenti[++i];
        };
        if (a == QLatin1String("--formato")) {
            const QString v = prendiValore();
            c.formato = formatoDa(v);
            if (!c.formato) {
                throw UsoNonValido{
                    QStringLiteral("Formato \"%1\" sconosciuto: usare vcard, csv o ods.").arg(v)};
            }
        } else if (a == QLatin1String("--separatore")) {
            const QString v = prendiValore();
            if (v != QLatin1String(";") && v != QLatin1String(",")) {
                throw UsoNonValido{
                    QStringLiteral("Separatore \"%1\" non ammesso: usare ; oppure ,.").arg(v)};
            }
            c.separatore = v == QLatin1String(",") ? ',' : ';';
            c.separatoreDato = true;
        } else if (a == QLatin1String("--archivio")) {
            c.archivio = prendiValore();
        } else if (a == QLatin1String("--versione")) {
            const QString v = prendiValore();
            if (v != QLatin1String("3.0") && v != QLatin1String("4.0")) {
                throw UsoNonValido{
                    QStringLiteral("Versione \"%1\" non ammessa: usare 3.0 oppure 4.0.").arg(v)};
            }
            c.versione = v == QLatin1String("4.0") ? VersioneVCard::V4 : VersioneVCard::V3;
            c.versioneData = true;
        } else if (a == QLatin1String("--tabella")) {
            c.tabella = prendiValore();
        } else if (a == QLatin1String("--prova") && !conValore) {
            c.prova = true;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            throw UsoNonValido{QStringLiteral("Opzione sconosciuta: %1").arg(argomenti[i])};
        } else {
            posizionali << argomenti[i];
        }
    }
    if (posizionali.isEmpty()) {
        throw UsoNonValido{QStringLiteral(
            "Manca il comando: esporta, importa, copia, ripristina, cestino, sincronizza o "
            "etichette.")};
    }
    // The first positional word is the verb, and any other is the file. Options may stand before
    // or after the verb, so "--formato csv esporta out.csv" parses the same as the usual order.
    c.azione = posizionali.takeFirst();
    // Export needs a format and refuses the import-only options. --versione fits only vCard and
    // --separatore only CSV. For example, "esporta --formato csv --versione 4.0" is rejected.
    if (c.azione == QLatin1String("esporta")) {
        if (!c.formato) {
            throw UsoNonValido{QStringLiteral("esporta vuole --formato vcard, csv oppure ods.")};
        }
        if (c.prova) {
            throw UsoNonValido{QStringLiteral("--prova vale solo per importa.")};
        }
        if (!c.tabella.isEmpty()) {
            throw UsoNonValido{QStringLiteral("--tabella vale solo per importa.")};
        }
        if (c.versioneData && *c.formato != FormatoScambio::VCard) {
            throw UsoNonValido{QStringLiteral("--versione vale solo con --formato vcard.")};
        }
        if (c.separatoreDato && *c.formato != FormatoScambio::Csv) {
            throw UsoNonValido{QStringLiteral("--separatore vale solo con --formato csv.")};
        }
    } else if (c.azione == QLatin1String("importa")) {
        // --tabella is not checked here. Whether it fits depends on the file being an Access
        // database, which `apriLettore` decides.
        if (posizionali.isEmpty()) {
            throw UsoNonValido{QStringLiteral("importa vuole il FILE da leggere.")};
        }
        if (c.versioneData || c.separatoreDato) {
            throw UsoNonValido{QStringLiteral("--versione e --separatore valgono solo per esporta: "
                                              "importa li riconosce dal file.")};
        }
    } else if (c.azione == QLatin1String("copia")) {
        if (posizionali.isEmpty()) {
            throw UsoNonValido{QStringLiteral("copia vuole la DESTINAZIONE della copia.")};
        }
        if (c.formato || c.prova || !c.tabella.isEmpty() || c.versioneData || c.separatoreDato) {
            throw UsoNonValido{QStringLiteral("copia non vuole altre opzioni che --archivio.")};
        }
    } else {
        throw UsoNonValido{
            QStringLiteral("Comando \"%1\" sconosciuto: usare esporta, importa, copia, "
                           "ripristina, cestino, sincronizza o etichette.")
                .arg(c.azione)};
    }
    // A second positional argument after the verb's file is refused. With none, `file` is empty,
    // and esporta then writes to standard output.
    if (posizionali.size() > 1) {
        throw UsoNonValido{QStringLiteral("Un solo FILE, per favore: %1 è di troppo.")
                               .arg(posizionali.mid(1).join(u' '))};
    }
    c.file = posizionali.value(0);
    // The default path is filled in here. `main` can then compare it with `PercorsoDatabase()` to
    // decide whether the user's book must be prepared.
    if (c.archivio.isEmpty()) {
        c.archivio = PercorsoDatabase();
    }
    return c;
}

int copia(const Comando& c) {
    // The destination is checked against the archive path before anything is copied. The row count
    // returned by `CopiaLibro` goes into the report on standard output.
    ControllaDestinazione(c.file, c.archivio, QStringLiteral("la copia"));
    const qint64 righe = CopiaLibro(c.archivio, c.file);
    Scrivi(stdout,
           QStringLiteral("Copiata la rubrica (%1) in '%2'.\n").arg(Indirizzi(righe), c.file));
    return Fatto;
}

int esporta(const Comando& c) {
    // A named file is checked before the archive is opened. Standard output needs no check.
    if (!c.file.isEmpty()) {
        ControllaDestinazione(c.file, c.archivio, QStringLiteral("l'esportazione"));
    }
    ArchivioScambio archivio(c.archivio);
    const bool ods = *c.formato == FormatoScambio::Ods;
    // An ODS spreadsheet is refused on standard output, so it can only go to a named file.
    if (ods && c.file.isEmpty()) {
        throw UsoNonValido{QStringLiteral("Un foglio di calcolo va scritto in un FILE.")};
    }
    if (c.file.isEmpty()) {
        // Standard output is wrapped in a QFile so that `Esporta` writes to a QIODevice in both
        // cases.
        QFile uscita;
        if (!uscita.open(stdout, QIODevice::WriteOnly)) {
            IngressoNonValido(QStringLiteral("Impossibile scrivere sull'uscita standard."));
        }
        Esporta(archivio, *c.formato, c.separatore, uscita, c.versione);
        // errno is cleared first so that `FallisciScrittura` receives the error of this flush, not
        // an older one.
        errno = 0;
        if (!uscita.flush()) {
            FallisciScrittura(errno);
        }
        return Fatto;
    }
    // Written whole or not at all: a failure leaves an earlier file as it was.
    QSaveFile uscita(c.file);
    if (!uscita.open(QIODevice::WriteOnly)) {
        IngressoNonValido(QStringLiteral("Impossibile scrivere il file '%1'.").arg(c.file));
    }
    // Both writers return the number of rows written. That number chooses between "Esportato" and
    // "Esportati" and fills `Indirizzi`.
    const int righe = ods ? EsportaOds(archivio, uscita)
                          : Esporta(archivio, *c.formato, c.separatore, uscita, c.versione);
    // errno is cleared for the same reason as above: only a failed commit's error should reach
    // `FallisciScrittura`.
    errno = 0;
    if (!uscita.commit()) {
        FallisciScrittura(errno);
    }
    // The report goes to standard error. When exporting to standard output no report is written,
    // so the exported data stay alone there.
    Scrivi(stderr, QStringLiteral("%1 %2 in '%3'.\n")
                       .arg(righe == 1 ? QStringLiteral("Esportato") : QStringLiteral("Esportati"),
                            Indirizzi(righe), c.file));
    return Fatto;
}

// The extension decides first. Then the ZIP signature, which an ODS file carries, is checked.
// Last, the first 64 bytes are tested, without a UTF-8 byte order mark and surrounding whitespace
// and in upper case, for BEGIN:VCARD. Anything else is CSV. For example, "dati.txt" starting with
// "begin:vcard" is read as vCard.
FormatoScambio formatoDelFile(const QString& file, const QByteArray& dati) {
    const QString estensione = QFileInfo(file).suffix().toLower();
    if (estensione == QLatin1String("vcf") || estensione == QLatin1String("vcard")) {
        return FormatoScambio::VCard;
    }
    if (estensione == QLatin1String("csv")) {
        return FormatoScambio::Csv;
    }
    if (estensione == QLatin1String("ods") || dati.startsWith("PK\x03\x04")) {
        return FormatoScambio::Ods;
    }
    QByteArray inizio = dati.left(64);
    if (inizio.startsWith("\xEF\xBB\xBF")) {
        inizio = inizio.mid(3);
    }
    return inizio.trimmed().toUpper().startsWith("BEGIN:VCARD") ? FormatoScambio::VCard
                                                                : FormatoScambio::Csv;
}

// The bar is 40 columns wide. 37 percent fills 37*40/100 = 14 columns with '#' (integer division)
// and 26 with spaces. The leading carriage return makes each call overwrite the last. A newline is
// added only at 100 or more.
void barra(int percento) {
    constexpr int Larghezza = 40;
    const int pieni = std::clamp(percento, 0, 100) * Larghezza / 100;
    Scrivi(stderr, QStringLiteral("\rImportazione [%1%2] %3%")
                           .arg(QString(pieni, u'#'), QString(Larghezza - pieni, u' '))
                           .arg(percento, 3) +
                       (percento >= 100 ? QStringLiteral("\n") : QString()));
}

// The reader for the file to import; `file` holds a CSV or vCard file while it is read.
std::unique_ptr<Lettore> apriLettore(const Comando& c, std::optional<FileABlocchi>& file) {
    // Access databases are recognised before anything else. With them --formato is refused, and
    // --tabella is allowed only for them.
    if (FormatoAccess(c.file)) {
        if (c.formato) {
            throw UsoNonValido{QStringLiteral("'%1' è un database di Access: --formato non "
                                              "serve.")
                                   .arg(c.file)};
        }
        return std::make_unique<LettoreTabella>(std::make_unique<TabellaAccess>(c.file, c.tabella));
    }
    if (!c.tabella.isEmpty()) {
        throw UsoNonValido{
            QStringLiteral("--tabella vale per i database di Access; '%1' non lo è.").arg(c.file)};
    }
    // The file lives in the caller's optional because the CSV and vCard readers are given a
    // reference to it rather than a copy.
    file.emplace(c.file);
    QByteArray inizio;
    // `inizio` is filled by `aggiungi`. The file is then rewound so the chosen reader sees the
    // file from its start.
    file->aggiungi(inizio);
    file->riavvolgi();
    // The file counts as empty when its size is no more than what was just read and those bytes
    // are only whitespace. For example, a file of three blank lines is refused.
    if (file->misura() <= inizio.size() && QByteArrayView(inizio).trimmed().isEmpty()) {
        IngressoNonValido(QStringLiteral("Il file '%1' è vuoto.").arg(c.file));
    }
    // An explicit --formato wins over detection from the name and the first bytes.
    switch (c.formato.value_or(formatoDelFile(c.file, inizio))) {
    case FormatoScambio::Ods:
        // The ODS reader opens the file by its name, not through the `FileABlocchi` opened above.
        return std::make_unique<LettoreTabella>(std::make_unique<RigheOds>(c.file));
    case FormatoScambio::VCard:
        return std::make_unique<LettoreVCard>(*file);
    case FormatoScambio::Csv:
        break;
    }
    return std::make_unique<LettoreCsv>(*file);
}

int importa(const Comando& c) {
    // `file` is declared before `lettore`, so it is destroyed after the reader that refers to it.
    std::optional<FileABlocchi> file;
    // The reader is opened before the archive. Errors about the file or its options therefore come
    // before the book is touched.
    const std::unique_ptr<Lettore> lettore = apriLettore(c, file);
    ArchivioScambio archivio(c.archivio);
    Importazione::Avanzamento avanzamento;
    // A progress bar is shown only when standard error is a terminal and the reader expects more
    // than `RecordPerAvanzamento` records. Otherwise `avanzamento` stays empty.
    if (isatty(STDERR_FILENO) && lettore->stimaRecord() > RecordPerAvanzamento) {
        avanzamento = barra;
    }
    // With `c.prova` set, the import runs without writing. The report is printed on standard
    // output in both cases.
    const Resoconto r = Importazione::esegui(*lettore, archivio, c.prova, avanzamento);
    Scrivi(stdout, r.testo());
    return Fatto;
}

// A package install's own book, made at the first run, unless the command names another with
// --archivio. False when it cannot be made, after saying why on standard error.
bool libroUtentePronto(const QStringList& argomenti) {
    // A command that names its own archive needs no preparation.
    if (argomenti.contains(QLatin1String("--archivio"))) {
        return true;
    }
    try {
        PreparaLibroUtente();
        return true;
    } catch (const ErroreTaccuvelo& e) {
        // The error is told here. The caller turns false into the exit code `Rifiutato`.
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
        return false;
    }
}

} // namespace

int main(int argc, char** argv) {
    // The program, and this command for an import, read an Access file through a second run of
    // this command: what the file does to the reading library ends there.
    if (argc >= 3 && std::strcmp(argv[1], VerboLettoreAccess) == 0) {
        QStringList tabelle;
        for (int i = 3; i < argc; ++i) {
            tabelle << QString::fromLocal8Bit(argv[i]);
        }
        return InviaTabelleAccess(QFile::decodeName(argv[2]), tabelle);
    }
    // This runs before every verb that uses the book, after the branch for reading Access files.
    ArchivioScambio::UnSoloFilo();
    // Labels use a QGuiApplication, because fonts are needed, while every other verb uses a
    // QCoreApplication. Only the arguments after the verb are looked at. With --fogli, which only
    // lists sheets, the user's book is not prepared.
    if (argc >= 2 && std::strcmp(argv[1], "etichette") == 0) {
        // Labels are painted with the printouts' fonts, never shown: no display is needed.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        const QStringList argomenti = QCoreApplication::arguments().mid(2);
        if (argomenti.contains(QLatin1String("--help"))) {
            Scrivi(stdout, QString::fromUtf8(Aiuto));
            return Fatto;
        }
        if (!argomenti.contains(QLatin1String("--fogli")) && !libroUtentePronto(argomenti)) {
            return Rifiutato;
        }
        return EseguiEtichette(argomenti, PercorsoDatabase());
    }
    QCoreApplication app(argc, argv);
    // Qt's own texts (network failures among them) in Italian, as in the program.
    QTranslator traduzioneQt;
    if (traduzioneQt.load(QStringLiteral("qtbase_it"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(&traduzioneQt);
    }
    // Reading an Access file runs this same executable again with `VerboLettoreAccess`, which
    // reaches the first branch of `main`.
    ImpostazioniLettoreAccess().comando = QCoreApplication::applicationFilePath();
    const QStringList argomenti = QCoreApplication::arguments();
    // --help or -h anywhere on the line wins before any other parsing.
    if (argomenti.contains(QLatin1String("--help")) || argomenti.contains(QLatin1String("-h"))) {
        Scrivi(stdout, QString::fromUtf8(Aiuto));
        return Fatto;
    }
    if (argomenti.value(1) == QLatin1String("cestino") ||
        argomenti.value(1) == QLatin1String("ripristina")) {
        // cestino and ripristina parse their own options from the arguments after the verb. They
        // receive the default book's path.
        const bool cestino = argomenti.value(1) == QLatin1String("cestino");
        if (!libroUtentePronto(argomenti)) {
            return Rifiutato;
        }
        return cestino ? EseguiCestino(argomenti.mid(2), PercorsoDatabase())
                       : EseguiRipristina(argomenti.mid(2), PercorsoDatabase());
    }
    // sincronizza likewise parses its own arguments after the user's book is ready.
    if (argomenti.value(1) == QLatin1String("sincronizza")) {
        if (!libroUtentePronto(argomenti)) {
            return Rifiutato;
        }
        return EseguiSincronizza(argomenti.mid(2), PercorsoDatabase());
    }
    Comando comando;
    try {
        comando = leggiComando(argomenti);
    } catch (const UsoNonValido& e) {
        // Parsing errors add the pointer to --help and end with exit code 2.
        return UsoSbagliatoDetto(e.messaggio);
    }
    try {
        // The user's book is prepared only for the default path, so a book named with --archivio
        // is never created here.
        if (comando.archivio == PercorsoDatabase()) {
            PreparaLibroUtente();
        }
        if (comando.azione == QLatin1String("copia")) {
            return copia(comando);
        }
        // `leggiComando` accepts only copia, esporta and importa, so anything that is not copia or
        // esporta is importa.
        return comando.azione == QLatin1String("esporta") ? esporta(comando) : importa(comando);
    } catch (const UsoNonValido& e) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.messaggio));
        return UsoErrato;
    } catch (const ErroreTaccuvelo& e) {
        Scrivi(stderr, QStringLiteral("taccuvelo-scambio: %1\n").arg(e.record().descrizione));
        return Rifiutato;
    }
}
