// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/DatabaseProva.h"
#include "comune/ErroreDi.h"
#include "comune/FileJet4.h"
#include "comune/SolaLetturaProva.h"
#include "scambio/FileABlocchi.h"
#include "scambio/FoglioOds.h"
#include "scambio/Importazione.h"
#include "scambio/LettoreVCard.h"
#include "scambio/RigheViste.h"
#include "store/ArchivioScambio.h"
#include "store/BloccoLibro.h"
#include "store/TestoCampi.h"

#include <QCryptographicHash>
#include <QFile>
#include <QLockFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <minizip/zip.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The companion command taccuvelo-scambio, run as the user runs it, over address-book files in
// temporary folders.

namespace {

// The command under test: the one built beside the tests, or the one a run names (a build with
// the sanitizers, say).
QString comandoScambio() {
    // An empty or unset TACCUVELO_COMANDO_SCAMBIO falls back to the path fixed at build time in
    // COMANDO_SCAMBIO. The variable is read on every call, so a run can point the whole suite at
    // another binary without rebuilding it.
    const QString scelto = qEnvironmentVariable("TACCUVELO_COMANDO_SCAMBIO");
    return scelto.isEmpty() ? QStringLiteral(COMANDO_SCAMBIO) : scelto;
}

// The outcome of one run of the command. codice stays -1 when the run timed out or ended by a
// signal, so it never matches the 0, 1 or 2 the tests expect. uscitaGrezza keeps the raw standard
// output for comparisons to the byte, such as a leading BOM; uscita is the same bytes decoded as
// UTF-8.
struct Esito {
    int codice = -1;
    QString uscita;
    QString errori;
    QByteArray uscitaGrezza;
};

// Runs the command synchronously and collects its exit code and both output channels. The default
// program is evaluated on each call. barraSuTerminale passes another program here (script) to give
// the command a terminal.
Esito scambio(const QStringList& argomenti, const QString& programma = comandoScambio()) {
    QProcess p;
    p.start(programma, argomenti);
    Esito e;
    // After 60 seconds the process is killed and then waited for, so no child is left running. The
    // caller then gets a default Esito: code -1 and empty texts.
    if (!p.waitForFinished(60000)) {
        p.kill();
        p.waitForFinished();
        return e;
    }
    // A crash maps to -1 rather than to whatever exitCode reports, so a process killed by a signal
    // can never pass for exit 0.
    e.codice = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    // Both channels are read only once the process has finished; QProcess buffers them in the
    // meantime.
    e.uscitaGrezza = p.readAllStandardOutput();
    e.uscita = QString::fromUtf8(e.uscitaGrezza);
    e.errori = QString::fromUtf8(p.readAllStandardError());
    return e;
}

// The SHA-256 hex digest of a file, used to prove that a book or an input file kept its bytes. A
// file that cannot be opened gives an empty array, so two checks of a file that is missing both
// times compare equal, as in archiviNonValidi's "mancante" case.
QByteArray impronta(const QString& percorso) {
    QFile f(percorso);
    if (!f.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256).toHex();
}

// Replaces the file's contents, since WriteOnly truncates. If a check fails, the QtTest macro
// records the failure and returns from this helper only; the calling test then goes on.
void scrivi(const QString& percorso, const QByteArray& dati) {
    QFile f(percorso);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(dati), dati.size());
}

// Returns an empty array when the file cannot be opened, so a missing output shows up as a failed
// comparison rather than an error.
QByteArray leggiFile(const QString& percorso) {
    QFile f(percorso);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A column without value and an empty one read the same in every window.
QList<QStringList> senzaNulli(QList<QStringList> righe) {
    // The rows are taken by value, so the caller's list is untouched. A NULL column reads back as
    // a null QString; after this pass it equals the empty string that a round trip through a file
    // gives. For example, the row NULLI with seven NULLs equals the imported row NULLI with seven
    // "".
    for (QStringList& r : righe) {
        for (QString& t : r) {
            if (t.isNull()) {
                t = QStringLiteral("");
            }
        }
    }
    return righe;
}

// ESEMPI_SCAMBIO is the folder of the published sample files, fixed at build time. The name is
// appended after a slash.
QString esempio(const char* nome) {
    return QStringLiteral(ESEMPI_SCAMBIO "/") + QLatin1String(nome);
}

// A book with what goes wrong most easily in files: accents, backquotes, line breaks in notes,
// empty and NULL columns, separators and quotes in texts, a note that must be folded.
void riempiLibroDifficile(DatabaseProva& db) {
    // Each inner list fills the book's columns in order: COGNOME, ATTIVITA, TELEFONO, INDIRIZZO,
    // CAP, CITTA, PROVINCIA, NOTE. The backquotes are how the book stores apostrophes; every
    // export must turn them into ' (see andataERitorno). The note of 79 "è" is 158 bytes in UTF-8,
    // well past a vCard line's 75 octets, so it forces a fold.
    db.aggiungiRighe({
        {"D`AMICO LUCIA", "FIORAIA", "06 123;4", "VIA ROMA, 1", "00100", "ROMA", "RM",
         "nota uno\nnota \"due\"\n\nterza"},
        {"O`NEIL \"JR\"", "", "", "CORSO D`ITALIA; 3", "", "", "", "\\ barra, e ; punto"},
        {"ÀLVARO JOSÉ ÑANDÚ", "CAFFÈ", "+39 333 1234567", "VIA CAVOUR 10", "47121", "FORLÌ", "FC",
         QString(79, QChar(u'è'))},
        {"ZETA 🙂", "A,B;C\"D", "1", "2", "3", "4", "5", "fine riga\n"},
    });
    // Plain SQL puts real NULLs in seven columns, which gives five rows in all, as "Esportati 5
    // indirizzi" expects. The CSV export must write each NULL as an empty quoted field.
    db.esegui(QStringLiteral("INSERT INTO Rubrica VALUES ('NULLI', NULL, NULL, NULL, NULL, NULL, "
                             "NULL, NULL)"));
    // The sender table gets values of its own in this book. The round trip later reads the
    // destination's sender table before and after the import and requires it unchanged.
    db.esegui(QStringLiteral("UPDATE Mittente SET Mittente = 'BIANCHI ANNA', Cap = '10121'"));
}

// A message with the path of a file in place of %1, when it names one.
QString conPercorso(const QString& messaggio, const QString& percorso) {
    // Only messages that hold %1 get the path. A message without a placeholder is passed through
    // as it is, so QString::arg is never called with nothing to replace.
    return messaggio.contains(QLatin1String("%1")) ? messaggio.arg(percorso) : messaggio;
}

// A spreadsheet as another program may write it: `righe` are the first table's rows in the
// sheet's XML; with `tagliato` the XML stops there, mid-table.
void scriviFoglio(const QString& file, const QByteArray& righe, bool tagliato = false,
                  bool compresso = true) {
    // A minimal ODS content.xml with the namespaces that the cell markup in the tests uses. Before
    // any row it declares a column repeated 1024 times, as spreadsheet programs write their
    // sheets.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                     "<office:document-content "
                     "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
                     "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
                     "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
                     "xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" "
                     "xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" "
                     "xmlns:xlink=\"http://www.w3.org/1999/xlink\" "
                     "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" office:version=\"1.3\">"
                     "<office:body><office:spreadsheet><table:table table:name=\"Foglio1\">"
                     "<table:table-column table:number-columns-repeated=\"1024\"/>" +
                     righe;
    // Unless tagliato is set, the first table is closed and a second sheet follows. Its "SECONDO
    // FOGLIO" cell must never reach the book. A truncated document stops with the caller's rows
    // and no closing tags at all.
    if (!tagliato) {
        xml += "</table:table><table:table table:name=\"Foglio2\"><table:table-row>"
               "<table:table-cell><text:p>SECONDO FOGLIO</text:p></table:table-cell>"
               "</table:table-row></table:table></office:spreadsheet></office:body>"
               "</office:document-content>";
    }
    // APPEND_STATUS_CREATE makes a new archive, replacing any file at that path.
    zipFile zip = zipOpen64(QFile::encodeName(file).constData(), APPEND_STATUS_CREATE);
    QVERIFY(zip);
    // Each entry is opened, written and closed in turn. Method 0 stores the bytes as they are,
    // while Z_DEFLATED compresses them. compresso applies to both entries.
    const auto aggiungi = [&](const char* nome, const QByteArray& dati) {
        QCOMPARE(zipOpenNewFileInZip64(zip, nome, nullptr, nullptr, 0, nullptr, 0, nullptr,
                                       compresso ? Z_DEFLATED : 0, Z_DEFAULT_COMPRESSION, 0),
                 ZIP_OK);
        QCOMPARE(zipWriteInFileInZip(zip, dati.constData(), static_cast<unsigned>(dati.size())),
                 ZIP_OK);
        QCOMPARE(zipCloseFileInZip(zip), ZIP_OK);
    };
    // The mimetype entry is written first, as the OpenDocument package layout puts it.
    const QByteArray mime("application/vnd.oasis.opendocument.spreadsheet");
    aggiungi("mimetype", mime);
    aggiungi("content.xml", xml);
    // Closing writes the archive's central directory. Without it the file would not open as a ZIP.
    QCOMPARE(zipClose(zip, nullptr), ZIP_OK);
}

// A row of text cells in the sheet's XML.
QByteArray rigaFoglio(const QList<QByteArray>& celle, const QByteArray& attributi = {}) {
    // attributi is pasted in as it is, so it must begin with a space, as in "
    // table:number-rows-repeated=\"3\"". Cell texts go in raw: callers escape & and < themselves,
    // as "&amp;" in fogliDiAltriProgrammi_data does. Every cell is typed as a string.
    QByteArray riga = "<table:table-row" + attributi + ">";
    for (const QByteArray& c : celle) {
        riga += "<table:table-cell office:value-type=\"string\"><text:p>" + c +
                "</text:p></table:table-cell>";
    }
    return riga + "</table:table-row>";
}

} // namespace

// Each private slot is one QtTest test. A slot ending in _data fills the table of rows that the
// slot of the same name reads with QFETCH, and the test runs once per row.
class TestScambio : public QObject {
    Q_OBJECT

  private slots:
    void vCardLettaDaVobject();
    void esportazioniApertaInCalc_data();
    void esportazioniApertaInCalc();
    void odsAndataERitorno();
    void fogliDiAltriProgrammi_data();
    void fogliDiAltriProgrammi();
    void fogliNonValidi_data();
    void fogliNonValidi();
    void foglioCheSiEspandeTroppo();
    void foglioDanneggiato_data();
    void foglioDanneggiato();
    void resocontoBreve();
    void resocontoDiTestiLunghi();
    void valoriLasciatiFuori();
    void csvPerIFogliDiCalcolo();
    void copiaMentreSiScrive();
    void copiaRifiutata_data();
    void copiaRifiutata();
    void contattiDiAltriProgrammi_data();
    void contattiDiAltriProgrammi();
    void propriaEsportazioneTornaUguale_data();
    void propriaEsportazioneTornaUguale();
    void esportaTestiDiAltriProgrammi_data();
    void esportaTestiDiAltriProgrammi();
    void ripristinoDopoScritturaInterrotta();
    void ripristinoRifiutato_data();
    void ripristinoRifiutato();
    void campiComeFormula_data();
    void campiComeFormula();
    void esportazioneSenzaSpazio();
    void bersaglioNonNormale_data();
    void bersaglioNonNormale();
    void utf8ConByteSbagliati();
    void capDaFoglioDiCalcolo_data();
    void capDaFoglioDiCalcolo();
    void righeDellaPropriaIntestazione_data();
    void righeDellaPropriaIntestazione();
    void importaAccess_data();
    void importaAccess();
    void importaAccessRifiutato();
    void andataERitorno_data();
    void andataERitorno();
    void esempiPubblicati_data();
    void esempiPubblicati();
    void formeDelleSchede_data();
    void formeDelleSchede();
    void ingressiNonValidi_data();
    void ingressiNonValidi();
    void archiviNonValidi_data();
    void archiviNonValidi();
    void archivioBloccato();
    void tuttoONiente();
    void triggerDelLibroNonScattano();
    void provaNonScrive();
    void doppioniSenzaCognomeETagli();
    void righeVisteOltreLaMemoria();
    void csvLungo_data();
    void csvLungo();
    void oltreUnBlocco_data();
    void oltreUnBlocco();
    void barraSuTerminale_data();
    void barraSuTerminale();
    void fileAccorciatoDuranteLaLettura();
    void esportaSullaRubrica_data();
    void esportaSullaRubrica();
    void archivioAccantoAlComando();
    void usoErrato_data();
    void usoErrato();
    void aiuto();
};

// Four export variants. Each row is exported from the difficult book, checked byte by byte,
// imported into an empty book and imported a second time.
void TestScambio::andataERitorno_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<QString>("nomeFile");
    QTest::newRow("vCard") << QStringList{"--formato", "vcard"} << "rubrica.vcf";
    QTest::newRow("vCard 4.0") << QStringList{"--formato", "vcard", "--versione", "4.0"}
                               << "rubrica.vcf";
    QTest::newRow("CSV con ;") << QStringList{"--formato", "csv"} << "rubrica.csv";
    QTest::newRow("CSV con ,") << QStringList{"--formato", "csv", "--separatore", ","}
                               << "rubrica.csv";
}

// The export must leave the source book's bytes alone; the import of the file must rebuild the
// same rows; and a second import of the same file must write nothing.
void TestScambio::andataERitorno() {
    QFETCH(QStringList, opzioni);
    QFETCH(QString, nomeFile);
    DatabaseProva origine;
    riempiLibroDifficile(origine);
    // The digest is taken before the export, so that the comparison after it proves the export
    // only read the book.
    const QByteArray improntaOrigine = impronta(origine.percorso());
    const QString file = origine.cartella() + u'/' + nomeFile;

    // The options go between the verb and the file. The file is the only positional argument, and
    // --archivio names the book.
    Esito e = scambio(QStringList{"esporta"} + opzioni +
                      QStringList{file, "--archivio", origine.percorso()});
    QCOMPARE(e.codice, 0);
    // The count goes to standard error. When no file is named, the export itself goes to standard
    // output (see archivioAccantoAlComando), so the message never mixes into the data.
    QCOMPARE(e.errori, QStringLiteral("Esportati 5 indirizzi in '%1'.\n").arg(file));
    QCOMPARE(impronta(origine.percorso()), improntaOrigine);

    const QByteArray dati = leggiFile(file);
    QVERIFY(!dati.contains('`'));
    QVERIFY(dati.contains("D'AMICO LUCIA"));
    if (nomeFile.endsWith(QLatin1String(".vcf"))) {
        // The 4.0 variant is recognised by its "4.0" option. Any other vCard row expects version
        // 3.0 and the 3.0 form of TEL.
        const bool quattro = opzioni.contains(QStringLiteral("4.0"));
        QVERIFY(dati.startsWith(quattro ? "BEGIN:VCARD\r\nVERSION:4.0\r\n"
                                        : "BEGIN:VCARD\r\nVERSION:3.0\r\n"));
        QVERIFY(dati.contains(quattro ? "\r\nTEL;VALUE=text;TYPE=voice:" : "\r\nTEL;TYPE=VOICE:"));
        QVERIFY(dati.endsWith("END:VCARD\r\n"));
        // Splitting on LF leaves one empty piece after the final CRLF. Once that piece is removed,
        // the count of pieces must equal the count of CRLF pairs, so no line ends in a bare LF.
        QList<QByteArray> righe = dati.split('\n');
        QCOMPARE(righe.takeLast(), QByteArray());
        QCOMPARE(righe.size(), dati.count("\r\n"));
        for (const QByteArray& r : righe) {
            // r.size() - 1 leaves out the CR. Each physical line may therefore hold at most 75
            // octets before its CRLF, the vCard limit; a line of 76 would fail, and the message
            // shows it.
            QVERIFY2(r.endsWith('\r') && r.size() - 1 <= 75, r.constData());
        }
        QVERIFY(dati.contains("\r\n ")); // the long note is folded
        // The note's line breaks are written as the two characters \n, and its double quotes as
        // they are. This is the exact escaped form of the first row's note.
        QVERIFY(dati.contains("NOTE:nota uno\\nnota \"due\"\\n\\nterza\r\n"));
        // The ADR components run as post box, extended, street, city, region, postcode, country.
        // The comma inside "VIA ROMA, 1" is escaped as \, and the country is left empty.
        QVERIFY(dati.contains("ADR:;;VIA ROMA\\, 1;ROMA;RM;00100;\r\n"));
        QVERIFY(dati.contains("TITLE:FIORAIA\r\n"));
    } else {
        // A "," among the options selects the comma separator; otherwise the default ";" is
        // expected.
        const char sep = opzioni.contains(QStringLiteral(",")) ? ',' : ';';
        // The header starts with a UTF-8 BOM and ends in CRLF. Its semicolons are swapped for the
        // separator under test before the comparison.
        QByteArray intestazione("\xEF\xBB\xBF"
                                "COGNOME;ATTIVITA;TELEFONO;INDIRIZZO;CAP;CITTA;PROVINCIA;NOTE\r\n");
        intestazione.replace(';', sep);
        QVERIFY(dati.startsWith(intestazione));
        // Every field quoted, empty ones too.
        QByteArray nulli("\r\n\"NULLI\"");
        // The row NULLI must be followed by seven empty quoted fields, one per NULL column. For
        // ";" this gives "NULLI";"";"";"";"";"";"";"".
        for (int c = 0; c < 7; ++c) {
            nulli += sep;
            nulli += "\"\"";
        }
        QVERIFY(dati.contains(nulli + "\r\n"));
    }

    DatabaseProva destinazione;
    // The destination's sender row is read before the import, so that it can be compared after it.
    const QList<QStringList> mittente =
        destinazione.leggi(QStringLiteral("SELECT * FROM Mittente"));
    e = scambio({"importa", file, "--archivio", destinazione.percorso()});
    QCOMPARE(e.codice, 0);
    // All five rows go in, NULLI included: a row with only a surname is still an address.
    QVERIFY2(e.uscita.contains(QStringLiteral("Aggiunti: 5\n")), qPrintable(e.uscita));
    // senzaNulli is applied to both sides because the source holds NULLs while the imported book
    // holds empty texts.
    QCOMPARE(senzaNulli(destinazione.righeRubrica()), senzaNulli(origine.righeRubrica()));
    QCOMPARE(destinazione.leggi(QStringLiteral("SELECT * FROM Mittente")), mittente);

    // The same file again adds nothing and leaves the book's bytes as they were.
    const QByteArray dopoPrima = impronta(destinazione.percorso());
    // The second run finds all five rows already there. An unchanged digest proves that not even
    // the same rows were written again.
    e = scambio({"importa", file, "--archivio", destinazione.percorso()});
    QCOMPARE(e.codice, 0);
    QVERIFY2(e.uscita.contains(QStringLiteral("Aggiunti: 0\nSaltati perché già presenti: 5\n")),
             qPrintable(e.uscita));
    QCOMPARE(impronta(destinazione.percorso()), dopoPrima);
}

void TestScambio::esempiPubblicati_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("righe");
    QTest::addColumn<QString>("resoconto");

    QTest::newRow("vCard 4.0, esempio della RFC 6350")
        << esempio("rfc6350.vcf")
        << QList<QStringList>{{"Perreault Simon", "Viagenie", "+1-418-656-9254;ext=102",
                               "2875 Laurier Suite D2-630", "G1V 2", "Quebec", "QC", ""}}
        << "Letti: 1 (schede)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 1\n"
           "  scheda 1, CAP: 7 caratteri, tenuti i primi 5\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 1\n"
           "  scheda 1, TELEFONO, TEL;VALUE=uri;TYPE=\"work,cell,voice,video,text\": "
           "+1-418-262-6501\n"
           "Non importati: ANNIVERSARY, BDAY, EMAIL, GENDER, GEO, KEY, LANG, TZ, URL\n";
    QTest::newRow("vCard 3.0, esempi della RFC 2426")
        << esempio("rfc2426.vcf")
        << QList<QStringList>{{"Frank Dawson", "Lotus Development C", "+1-919-676-9515",
                               "6544 Battleford Drive", "27613", "Raleigh", "NC", ""},
                              {"Tim Howes", "Netscape Communicat", "+1-415-937-3419",
                               "501 E. Middlefield Rd.", " 9404", "Mountain View", "CA", ""}}
        << "Letti: 2 (schede)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 4\n"
           "  scheda 1, ATTIVITA: 29 caratteri, tenuti i primi 19\n"
           "  scheda 1, CAP: 10 caratteri, tenuti i primi 5\n"
           "  scheda 2, ATTIVITA: 29 caratteri, tenuti i primi 19\n"
           "  scheda 2, CAP: 6 caratteri, tenuti i primi 5\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 2\n"
           "  scheda 1, TELEFONO, TEL;TYPE=FAX,WORK: +1-919-676-9564\n"
           "  scheda 2, TELEFONO, TEL;TYPE=FAX,WORK: +1-415-528-4164\n"
           "Non importati: EMAIL, URL\n";
    QTest::newRow("vCard 2.1 di un telefono: QUOTED-PRINTABLE, CHARSET, TEL preferito")
        << esempio("telefono21.vcf")
        << QList<QStringList>{{"D’Amico Nicolò", "Fotografo", "+39 347 1234567", "Via Cavour 10",
                               "47121", "Forlì", "FC",
                               "Chiamare dopo le 18\nportone verde, secondo piano"}}
        << "Letti: 1 (schede)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 1\n"
           "  scheda 1, TELEFONO, TEL;HOME: 06 7654321\nNon importati: PHOTO\n";
    QTest::newRow("CSV di un foglio di calcolo italiano: ; e Windows-1252")
        << esempio("foglio-italiano.csv")
        << QList<QStringList>{{"Rossi Mario", "Idraulico", "02 123456", "Via Roma 1", "20121",
                               "Milano", "MI", ""},
                              {"Dell`Orto Andrèa", "Caffè", "051 22;33", "Piazza Maggiore 2",
                               "40124", "Bologna", "BO", "Chiuso il lunedì\naperto la domenica"},
                              {"Bianchi", "", "", "", "", "", "", "Senza niente"}}
        << "Letti: 4 (righe)\nAggiunti: 3\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 1 (riga 7)\nTesti tagliati: 0\n";
    QTest::newRow("CSV come lo esporta una rubrica di posta: , e UTF-8 senza BOM")
        << esempio("google.csv")
        << QList<QStringList>{{"Verdi Lucia", "", "+39 333 7654321", "Corso Italia 5, int. 3",
                               "10121", "Torino", "TO", "prima riga\nseconda riga"}}
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Non importati: Phone 1 - Type, E-mail 1 - Value\n";
    QTest::newRow("ODS salvato da LibreOffice Calc: CAP come numero, riga vuota")
        << esempio("calc-italiano.ods")
        << QList<QStringList>{{"D`Amico Niccolò", "", "06 1234567", "Via dell`Orso 7", "00184",
                               "Roma", "RM", "cliente dal 2019\nsecondo piano"},
                              {"Bianchi Lucia", "", "+39 333 7654321", "Corso Garibaldi 2", "20121",
                               "Milano", "MI", ""},
                              {"Rossi", "", "", "Piazza Maggiore 1", "40124", "Bologna", "BO", ""}}
        << "Letti: 3 (righe)\nAggiunti: 3\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "CAP completati con gli zeri iniziali: 1\n  riga 2: 184 diventa 00184\n";
    QTest::newRow("CSV di Thunderbird in italiano: UTF-8, casa e lavoro")
        << esempio("thunderbird-it.csv")
        << QList<QStringList>{{"D`Amico Niccolò", "Avvocato", "06 1234567", "Via dell`Orso 7",
                               "00184", "Roma", "RM", "cliente dal 2019"}}
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "CAP completati con gli zeri iniziali: 1\n  riga 2: 184 diventa 00184\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 4\n"
           "  riga 2, ATTIVITA, Organizzazione: Studio Legale D'Amico\n"
           "  riga 2, TELEFONO, Telefono casa: 06 7654321\n"
           "  riga 2, TELEFONO, Numero cellulare: 347 1112223\n"
           "  riga 2, INDIRIZZO: Via Nazionale 10 00184 Roma RM\n"
           "Non importati: Soprannome, Email principale, Email secondaria, Numero fax, Numero "
           "cercapersone, Indirizzo di casa 2, Reparto\n";
    QTest::newRow("CSV di Outlook in italiano: Windows-1252, il titolo di cortesia lasciato")
        << esempio("outlook-it.csv")
        << QList<QStringList>{{"Bianchi Lucia", "Farmacista", "333 9876543", "Corso Garibaldi 3",
                               "47121", "Forlì", "FC", "apre alle 8:30"}}
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 2\n"
           "  riga 2, ATTIVITA, Società: Farmacia Centrale\n"
           "  riga 2, TELEFONO, Ufficio: 0543 123456\n"
           "Non importati: Titolo, Suffisso, Reparto\n";
    QTest::newRow("CSV di Thunderbird in tedesco: casa, poi lavoro con la ditta")
        << esempio("thunderbird-de.csv")
        << QList<QStringList>{{"Müller Jürgen", "", "+49 89 123456", "Schloßstraße 4", "80331",
                               "München", "BY", "Kunde seit 2020"},
                              {"O`Neill Anna", "Architektin", "0471 555123", "Via Museo 1", "39100",
                               "Bolzano", "BZ", ""}}
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 2\n"
           "  riga 3, ATTIVITA, Organisation: Studio O'Neill\n"
           "  riga 3, TELEFONO, Mobil-Tel.-Nr.: 333 4445556\n"
           "Non importati: Spitzname, Primäre E-Mail-Adresse, Sekundäre E-Mail-Adresse, "
           "Messenger-Name, Fax-Nummer, Pager-Nummer, Privat: Adresse 2, Dienstlich: Adresse 2, "
           "Abteilung, Webseite 1, Webseite 2, Geburtsjahr, Geburtsmonat, Geburtstag, "
           "Benutzerdef. 1, Benutzerdef. 2, Benutzerdef. 3, Benutzerdef. 4\n";
    QTest::newRow("CSV di Outlook in tedesco: Windows-1252")
        << esempio("outlook-de.csv")
        << QList<QStringList>{{"Größl Stefan", "Inhaber", "0473 221100", "Hauptplatz 3", "39012",
                               "Meran", "BZ", "Zimmer für Gäste"},
                              {"Bäckerei Huber", "", "0473 230000", "Lauben 12", "39012", "Meran",
                               "BZ", ""}}
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 1\n"
           "  riga 2, ATTIVITA, Firma: Hotel Zur Post\n"
           "Non importati: Anrede, Suffix, Abteilung, Straße geschäftlich 2, Straße geschäftlich "
           "3, Straße privat 2, Straße privat 3, Weitere Straße 2, Weitere Straße 3, Telefon "
           "Assistent, Fax geschäftlich, Telefon geschäftlich 2, Rückmeldung, Autotelefon, Fax "
           "privat, Telefon privat 2, ISDN, Weiteres Fax, Pager\n";
    QTest::newRow("CSV di Thunderbird in francese: città e CAP col nome uguale a casa e lavoro")
        << esempio("thunderbird-fr.csv")
        << QList<QStringList>{{"Lefèvre Hélène", "Traductrice", "06 12 34 56 78",
                               "12 rue de l`Église", "11100", "Aoste", "AO", "Parle italien"},
                              {"Martin Luc", "Boulangerie Martin", "04 91 00 00 00",
                               "8 place Garibaldi", "06300", "Nice", "", ""}}
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Non importati: Surnom, Première adresse électronique, Deuxième adresse "
           "électronique, Nom de l'écran, Fax, Pager, Adresse privée 2, Adresse professionnelle "
           "2, Service, Site Web 1, Site Web 2, Année de naissance, Mois, Jour, Divers 1, Divers "
           "2, Divers 3, Divers 4\n";
    QTest::newRow("CSV di Outlook in francese: Windows-1252, l'indirizzo di casa")
        << esempio("outlook-fr.csv")
        << QList<QStringList>{{"Dupré François", "", "0166 512345", "Via Chanoux 8", "11027",
                               "Saint-Vincent", "AO", "Chiamare la sera"}}
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Non importati: Titre, Suffixe, Service, Titre, Rue (bureau) 2, Rue (bureau) 3, Rue "
           "(domicile) 2, Rue (domicile) 3, Rue (autre) 2, Rue (autre) 3, Téléphone de "
           "l'assistant(e), Télécopie (bureau), Téléphone 2 (bureau), Rappel, Téléphone "
           "(voiture), Télécopie (domicile), Téléphone 2 (domicile), RNIS, Télécopie (autre), "
           "Récepteur de radiomessagerie\n";
    QTest::newRow("CSV di Thunderbird in spagnolo")
        << esempio("thunderbird-es.csv")
        << QList<QStringList>{{"Núñez García José", "", "+34 600 111 222", "Calle Mayor 5", "28013",
                               "Madrid", "M", ""},
                              {"Librería Cervantes", "", "+34 91 555 0000", "Calle del Prado 3",
                               "28014", "Madrid", "M", ""}}
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Non importati: Apodo, Dirección de correo electrónico principal, Dirección de correo "
           "electrónico secundaria, Nombre en pantalla, Fax, Buscapersonas, Dirección personal "
           "2, Dirección de trabajo 2, Departamento, Página web 1, Página web 2, Año de "
           "nacimiento, Mes de nacimiento, Día de nacimiento, Personalizado 1, Personalizado 2, "
           "Personalizado 3, Personalizado 4\n";
    QTest::newRow("CSV di Outlook in spagnolo: Windows-1252")
        << esempio("outlook-es.csv")
        << QList<QStringList>{{"Peña María", "Cocinera", "081 5551234", "Via Toledo 20", "80134",
                               "Napoli", "NA", "Pizza al taglio"},
                              {"Ruiz Ana", "Ruiz Gelati", "011 1234", "Via Po 2", "10123", "Torino",
                               "TO", ""}}
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 2\n"
           "  riga 2, ATTIVITA, Organización: Pizzería Peña\n"
           "  riga 2, TELEFONO, Móvil: +39 347 000111\n"
           "Non importati: Tratamiento, Sufijo, Departamento, Calle del trabajo 2, Calle del "
           "trabajo 3, Otra calle 2, Otra calle 3\n";
}

// Standard error must stay empty and the report must match exactly. The sample file must keep its
// bytes, so the import never writes to its input.
void TestScambio::esempiPubblicati() {
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, righe);
    QFETCH(QString, resoconto);
    DatabaseProva db;
    const QByteArray improntaFile = impronta(file);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.errori, QString());
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita, resoconto);
    QCOMPARE(db.righeRubrica(), righe);
    QCOMPARE(impronta(file), improntaFile);
}

void TestScambio::formeDelleSchede_data() {
    // The ways writers put a card down, each read into the same book row it means.
    QTest::addColumn<QByteArray>("scheda");
    // The body below is shared by the first cases, and every variant of it must give the row
    // rossi.
    QTest::addColumn<QStringList>("riga");
    const QByteArray inizio("BEGIN:VCARD\r\nVERSION:3.0\r\n");
    const QByteArray fine("END:VCARD\r\n");
    const QByteArray corpo("N:Rossi;Mario;;;\r\nTEL:06 123\r\nADR:;;Via Po 1;Roma;RM;00100;\r\n"
                           "NOTE:prima\\nseconda\r\n");
    const QStringList rossi{"Rossi Mario", "",     "06 123", "Via Po 1",
                            "00100",       "Roma", "RM",     "prima\nseconda"};
    // The same card rewritten with bare LF and with bare CR line ends. Both must be read like
    // CRLF.
    QByteArray soloLf = inizio + corpo + fine;
    soloLf.replace("\r\n", "\n");
    QByteArray soloCr = inizio + corpo + fine;
    soloCr.replace("\r\n", "\r");
    QTest::newRow("righe chiuse da CR LF") << inizio + corpo + fine << rossi;
    QTest::newRow("righe chiuse da LF") << soloLf << rossi;
    QTest::newRow("righe chiuse da CR") << soloCr << rossi;
    QTest::newRow("righe vuote tra le proprietà")
        << inizio + "\r\n" + corpo + "\r\n  \r\n" + fine << rossi;
    // A line break followed by one space or one tab is removed together with that one character.
    // So "Ros" + "si" gives "Rossi", while "06" then "  123" keeps its second space as "06 123".
    // The escape \n split across a fold still reads as a line break.
    QTest::newRow("valori piegati con spazio e tabulazione")
        << inizio +
               "N:Ros\r\n si;Ma\r\n\trio;;;\r\nTEL:06\r\n  123\r\n"
               "ADR:;;Via Po 1;Roma;RM;00100;\r\nNOTE:prima\\\r\n nseconda\r\n" +
               fine
        << rossi;
    // Property names are matched without regard to case, and a group prefix such as item1. or
    // Item2. is ignored.
    QTest::newRow("nomi minuscoli e gruppi")
        << QByteArray(
               "begin:vcard\r\nversion:3.0\r\nitem1.n:Rossi;Mario;;;\r\nitem1.tel;type=cell:06 "
               "123\r\nItem2.Adr;Type=home:;;Via Po 1;Roma;RM;00100;\r\nnote:prima\\nseconda\r\n"
               "end:vcard\r\n")
        << rossi;
    QTest::newRow("caratteri protetti")
        << inizio + "N:Dell\\,Orto\\;Bis;Anna;;;\r\nNOTE:a\\\\b\\: c\\Nd\\xe\r\n" + fine
        << QStringList{"Dell,Orto;Bis Anna", "", "", "", "", "", "", "a\\b: c\nd\\xe"};
    // The quoted parameter value holds ":" and ";" without ending the parameter list. The TEL
    // marked pref wins over the earlier plain one, so "06 123" is kept rather than "06 999".
    QTest::newRow("parametri tra virgolette con \":\" e \";\"")
        << inizio +
               "N:Rossi;Mario;;;\r\nTEL:06 999\r\nTEL;TYPE=\"voice,pref\";X-LABEL=\"casa: "
               "1;2\":06 123\r\n" +
               fine
        << QStringList{"Rossi Mario", "", "06 123", "", "", "", "", ""};
    // The tel: scheme of a URI value is removed. The address with PREF=1 wins over the earlier
    // work address.
    QTest::newRow("telefono come URI, indirizzo preferito con PREF")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Rossi Mario\r\nTEL;VALUE=uri:tel:+39-06-123\r\n"
               "ADR;TYPE=work:;;Via Uno 1;Milano;MI;20100;\r\nADR;PREF=1:;;Via Po "
               "1;Roma;RM;00100;\r\n"
               "END:VCARD\r\n")
        << QStringList{"Rossi Mario", "", "+39-06-123", "Via Po 1", "00100", "Roma", "RM", ""};
    // With TITLE and ROLE both present, the first TITLE becomes the activity whatever the order of
    // the lines; the second TITLE and the ROLE are dropped.
    QTest::newRow("TITLE prima di ROLE, in qualunque ordine")
        << inizio + "FN:Rossi Mario\r\nROLE:Socio\r\nTITLE:Idraulico\r\nTITLE:Altro\r\n" + fine
        << QStringList{"Rossi Mario", "Idraulico", "", "", "", "", "", ""};
    // ROLE becomes the activity when there is no TITLE. ORG does not fill the activity here, since
    // a name is present.
    QTest::newRow("solo ROLE") << inizio +
                                      "FN:Rossi Mario\r\nROLE:Socio\r\nORG:Idraulica Rossi\r\n" +
                                      fine
                               << QStringList{"Rossi Mario", "Socio", "", "", "", "", "", ""};
    // With no N and no FN, the ORG components joined by a space become the surname, and the
    // activity stays empty.
    QTest::newRow("ditta al posto del nome")
        << inizio + "ORG:Ferramenta Rossi;Vendite\r\nTEL:06 123\r\n" + fine
        << QStringList{"Ferramenta Rossi Vendite", "", "06 123", "", "", "", "", ""};
    // A given name alone serves as the surname, and the ORG then fills the activity.
    QTest::newRow("solo il nome proprio")
        << inizio + "N:;Mario;;;\r\nORG:Ferramenta\r\n" + fine
        << QStringList{"Mario", "Ferramenta", "", "", "", "", "", ""};
    // The nested card's name and phone are ignored. The outer card's TEL, which comes after the
    // nested card ends, is the one kept.
    QTest::newRow("scheda dentro la scheda (AGENT)")
        << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nN:Rossi;Mario\r\nAGENT:\r\nBEGIN:VCARD\r\n"
                      "N:Bianchi;Anna\r\nTEL:02 555\r\nEND:VCARD\r\nTEL:06 123\r\nEND:VCARD\r\n")
        << QStringList{"Rossi Mario", "", "06 123", "", "", "", "", ""};
    // CHARSET decodes the name from Windows-1252. In the note, "=" at the end of a line joins it
    // to the next and =0D=0A is a line break; the trailing "=" before the empty line ends the
    // value.
    QTest::newRow("Windows-1252 e QUOTED-PRINTABLE su più righe")
        << QByteArray(
               "BEGIN:VCARD\r\nVERSION:2.1\r\nN;CHARSET=windows-1252:Citt\xE0;Nicol\xF2\r\n"
               "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:caff=C3=A8=0D=0A=\r\nlatte=\r\n\r\n"
               "END:VCARD\r\n")
        << QStringList{"Città Nicolò", "", "", "", "", "", "", "caffè\nlatte"};
}

// Each card is imported alone into a fresh book, and it must give exactly one row equal to the
// expected one.
void TestScambio::formeDelleSchede() {
    QFETCH(QByteArray, scheda);
    QFETCH(QStringList, riga);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/scheda.vcf");
    scrivi(file, scheda);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.errori, QString());
    QCOMPARE(e.codice, 0);
    QCOMPARE(db.righeRubrica(), QList<QStringList>{riga});
}

// Each case writes a file the import must refuse, with the exact message. Line numbers count from
// 1.
void TestScambio::ingressiNonValidi_data() {
    QTest::addColumn<QByteArray>("dati");
    QTest::addColumn<QString>("nomeFile");
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<QString>("messaggio"); // %1: the file's path

    // The shared opening holds three lines, so a faulty fourth line is reported as "riga 4".
    const QByteArray scheda("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Rossi Mario\r\n");
    QTest::newRow("testo dato per vCard")
        << QByteArray("Caro Mario,\nti scrivo...\n") << "lettera.txt"
        << QStringList{"--formato", "vcard"}
        << "Il file non è un vCard: alla riga 1 manca \"BEGIN:VCARD\".";
    QTest::newRow("vCard senza END") << scheda + "TEL:1\r\n"
                                     << "a.vcf" << QStringList()
                                     << "La scheda che inizia alla riga 1 non è chiusa da "
                                        "\"END:VCARD\".";
    QTest::newRow("vCard, riga senza due punti")
        << scheda + "TEL 02 123\r\nEND:VCARD\r\n"
        << "a.vcf" << QStringList() << "Alla riga 4 manca il segno \":\" tra il nome e il valore.";
    // The byte number counts within the value: in "caff\xE8" the bad byte is the fifth.
    QTest::newRow("vCard, UTF-8 non valido")
        << scheda + "NOTE:caff\xE8\r\nEND:VCARD\r\n"
        << "a.vcf" << QStringList() << "Alla riga 4 il testo non è UTF-8 valido (byte 5).";
    // The set of characters is named in lower case in the message, whatever case the file used.
    QTest::newRow("vCard, set di caratteri sconosciuto")
        << scheda + "NOTE;CHARSET=KOI8-R:x\r\nEND:VCARD\r\n"
        << "a.vcf" << QStringList() << "Alla riga 4 il set di caratteri \"koi8-r\" non è gestito.";
    QTest::newRow("vCard, testo dopo l'ultima scheda")
        << scheda + "END:VCARD\r\nciao\r\n"
        << "a.vcf" << QStringList() << "Il file non è un vCard: alla riga 5 manca \"BEGIN:VCARD\".";
    QTest::newRow("CSV, virgolette mai chiuse")
        << QByteArray("COGNOME;NOTE\r\nROSSI;\"nota\r\nsenza fine\r\n") << "a.csv" << QStringList()
        << "Le virgolette aperte alla riga 2 non sono mai chiuse.";
    QTest::newRow("CSV, testo dopo le virgolette")
        << QByteArray("COGNOME;NOTE\r\nROSSI;\"nota\"x;\r\n") << "a.csv" << QStringList()
        << "Alla riga 2 un campo tra virgolette è seguito da altro testo prima del separatore "
           "\";\".";
    QTest::newRow("CSV, virgolette dentro un campo")
        << QByteArray("COGNOME;NOTE\r\nROSSI;\"a\"\r\nVERDI;12\" tubo\r\n") << "a.csv"
        << QStringList() << "Alla riga 3 un campo senza virgolette iniziali contiene virgolette.";
    QTest::newRow("CSV con BOM, UTF-8 non valido")
        << QByteArray("\xEF\xBB\xBF"
                      "COGNOME;CITTA\r\nROSSI;ROMA\r\nVERDI;FORL\xCC\r\n")
        << "a.csv" << QStringList()
        << "Il file dichiara UTF-8 ma alla riga 3 il testo non è UTF-8 valido.";
    QTest::newRow("CSV senza colonne riconosciute")
        << QByteArray("a;b;c\r\n1;2;3\r\n") << "a.csv" << QStringList()
        << "Il file non è un CSV di indirizzi: nessuna colonna dell'intestazione (riga 1) è "
           "riconosciuta.";
    // The header declares two fields, and a data line with three is refused rather than cut.
    QTest::newRow("CSV, riga con troppi campi")
        << QByteArray("COGNOME;CITTA\r\nROSSI;ROMA\r\nVERDI;ROMA;LAZIO\r\n") << "a.csv"
        << QStringList() << "Alla riga 3 ci sono 3 campi, ma l'intestazione ne ha 2.";
    // The explicit length keeps the bytes after the embedded NUL, which a plain C string would
    // drop.
    QTest::newRow("dati binari") << QByteArray("COGNOME;CITTA\r\nRO\0SSI;ROMA\r\n", 26) << "a.csv"
                                 << QStringList()
                                 << "Il file non è un CSV: alla riga 2 contiene dati binari.";
    // A file holding only a line end counts as empty.
    QTest::newRow("file vuoto") << QByteArray("\r\n") << "a.csv" << QStringList()
                                << "Il file '%1' è vuoto.";
    // A record of megabytes is no address: refused before it fills the memory.
    QTest::newRow("CSV, un record di 10 MB")
        << QByteArray("COGNOME;NOTE\r\nROSSI;") + QByteArray(10 << 20, 'x') + "\r\n"
        << "a.csv" << QStringList()
        << "Dalla riga 2 il file non ha una fine di riga fuori dalle virgolette per più di 4 MB: "
           "non è un CSV di indirizzi, o ha virgolette aperte e mai chiuse.";
    QTest::newRow("CSV, 5000 colonne")
        << QByteArray("COGNOME") + QByteArray(";X").repeated(5000) + "\r\nROSSI\r\n"
        << "a.csv" << QStringList()
        << "Alla riga 1 ci sono più di 4096 campi: non è un CSV di indirizzi.";
    QTest::newRow("CSV, un record di 3 MB di separatori")
        << QByteArray("COGNOME\r\nROSSI\r\nVERDI") + QByteArray(3 << 20, ';') + "\r\n"
        << "a.csv" << QStringList()
        << "Alla riga 3 ci sono più di 4096 campi: non è un CSV di indirizzi.";
    // 600000 copies of the ten-byte "una riga\r\n" make about 6 MB inside the open quotes, past
    // the 4 MB the reader allows without a line end outside quotes.
    QTest::newRow("CSV, virgolette mai chiuse in un file lungo")
        << QByteArray("COGNOME;NOTE\r\nROSSI;\"") + QByteArray("una riga\r\n").repeated(600000) +
               "\r\n"
        << "a.csv" << QStringList()
        << "Dalla riga 2 il file non ha una fine di riga fuori dalle virgolette per più di 4 MB: "
           "non è un CSV di indirizzi, o ha virgolette aperte e mai chiuse.";
    // The 10 MB NOTE makes the card too big. The message names the line where the card begins, not
    // the line of the long property.
    QTest::newRow("vCard, una riga di 10 MB")
        << scheda + "NOTE:" + QByteArray(10 << 20, 'x') + "\r\nEND:VCARD\r\n"
        << "a.vcf" << QStringList()
        << "La scheda alla riga 1 supera i 4 MB: non è la scheda di un indirizzo.";
    // An empty nomeFile means no file is written, and the import is pointed at "manca.csv" in the
    // book's folder.
    QTest::newRow("file mancante")
        << QByteArray() << "" << QStringList() << "Impossibile trovare il file '%1'.";
}

// The book holds one row beforehand, so that an unchanged digest shows the refused input left it
// alone. Every refusal means exit 1, the message on standard error prefixed with the command's
// name, and nothing on standard output.
void TestScambio::ingressiNonValidi() {
    QFETCH(QByteArray, dati);
    QFETCH(QString, nomeFile);
    QFETCH(QStringList, opzioni);
    QFETCH(QString, messaggio);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO"}});
    const QString file = db.cartella() + u'/' + (nomeFile.isEmpty() ? "manca.csv" : nomeFile);
    if (!nomeFile.isEmpty()) {
        scrivi(file, dati);
    }
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio(QStringList{"importa", file, "--archivio", db.percorso()} + opzioni);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: %1\n").arg(conPercorso(messaggio, file)));
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.uscita, QString());
    QCOMPARE(impronta(db.percorso()), prima);
}

// The four faults of the book are tried with both verbs. A read-only book is only a fault for
// importa, since an export only reads.
void TestScambio::archiviNonValidi_data() {
    QTest::addColumn<QString>("comando");
    QTest::addColumn<QString>("guasto");
    QTest::addColumn<QString>("messaggio"); // %1: the database's path

    for (const char* comando : {"esporta", "importa"}) {
        const QString c = QLatin1String(comando);
        QTest::addRow("%s, rubrica mancante", comando) << c << "mancante"
                                                       << "Impossibile trovare il file '%1'.";
        QTest::addRow("%s, non un database", comando)
            << c << "testo"
            << "Il file '%1' non è un database riconosciuto o è danneggiato.";
        QTest::addRow("%s, senza tabella Rubrica", comando)
            << c << "senzaRubrica"
            << "Impossibile trovare la tabella 'Rubrica' nel database.";
        QTest::addRow("%s, colonna mancante", comando)
            << c << "senzaTelefono"
            << "Nella tabella 'Rubrica' del database manca la colonna 'TELEFONO'.";
    }
    QTest::newRow("importa, sola lettura")
        << "importa"
        << "solaLettura"
        << "Impossibile scrivere nel database '%1': il file o la sua cartella sono di sola "
           "lettura.";
}

// The input CSV is valid, so any refusal comes from the book. SolaLetturaProva::imposta returns
// false when it cannot make the book read-only, and the case is then skipped. The export writes to
// standard output, which must stay empty.
void TestScambio::archiviNonValidi() {
    QFETCH(QString, comando);
    QFETCH(QString, guasto);
    QFETCH(QString, messaggio);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME\r\nROSSI\r\n");
    SolaLetturaProva solaLettura;
    if (guasto == QLatin1String("mancante")) {
        QVERIFY(QFile::remove(db.percorso()));
    } else if (guasto == QLatin1String("testo")) {
        QFile::remove(db.percorso());
        scrivi(db.percorso(), QByteArray("Questo non è un database.\n").repeated(100));
    } else if (guasto == QLatin1String("senzaRubrica")) {
        db.esegui(QStringLiteral("DROP TABLE Rubrica"));
    } else if (guasto == QLatin1String("senzaTelefono")) {
        db.esegui(QStringLiteral("ALTER TABLE Rubrica DROP COLUMN TELEFONO"));
    } else if (guasto == QLatin1String("solaLettura")) {
        if (!solaLettura.imposta(db.percorso(), false)) {
            QSKIP("Running as root without the immutable attribute (chattr +i)");
        }
    }
    const QByteArray prima = impronta(db.percorso());
    const QStringList argomenti =
        comando == QLatin1String("esporta")
            ? QStringList{"esporta", "--formato", "csv", "--archivio", db.percorso()}
            : QStringList{"importa", file, "--archivio", db.percorso()};
    const Esito e = scambio(argomenti);
    QCOMPARE(e.errori,
             QStringLiteral("taccuvelo-scambio: %1\n").arg(conPercorso(messaggio, db.percorso())));
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.uscita, QString());
    QCOMPARE(impronta(db.percorso()), prima);
    // The command must never create a missing book: the file exists afterwards exactly when it
    // existed before.
    QCOMPARE(QFile::exists(db.percorso()), guasto != QLatin1String("mancante"));
}

// A second connection holds BEGIN IMMEDIATE, so the book is locked for writing while the import
// runs. The lock is rolled back and the connection closed before any check, so a failing check
// cannot leave the book locked.
void TestScambio::archivioBloccato() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME\r\nVERDI\r\n");
    const QByteArray prima = impronta(db.percorso());
    sqlite3* blocco = nullptr;
    QCOMPARE(sqlite3_open_v2(db.percorso().toUtf8().constData(), &blocco, SQLITE_OPEN_READWRITE,
                             nullptr),
             SQLITE_OK);
    QCOMPARE(sqlite3_exec(blocco, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    sqlite3_exec(blocco, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(blocco);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: Il database è bloccato da un altro "
                                      "programma che lo sta aggiornando. Riprovare tra qualche "
                                      "istante.\n"));
    QCOMPARE(e.codice, 1);
    QCOMPARE(impronta(db.percorso()), prima);
}

namespace {
// An Access file with the program's old table, and a customer table written as other tools
// name their columns.
QByteArray fileAccessDiProva() {
    // Four tables. Rubrica has the book's own columns, with an apostrophe as it is in INDIRIZZO.
    // Clienti has CamelCase names. Ordini has no column an address book uses. Misure has 23
    // columns and no rows, to test the twenty-name limit of the refusal.
    QStringList misure;
    for (int i = 1; i <= 23; ++i) {
        misure << QStringLiteral("M%1").arg(i);
    }
    return FileJet4(
        {{QStringLiteral("Rubrica"),
          {"COGNOME", "ATTIVITA", "TELEFONO", "INDIRIZZO", "CAP", "CITTA", "PROVINCIA", "NOTE"},
          {false, false, false, false, false, false, false, true},
          {{"D`AMICO ANNA", "", "06 1234567", "VIA DELL'ORSO 7", "00186", "ROMA", "RM",
            "prima riga\r\nseconda riga"},
           {"NICCOLÒ ÈVA", "FIORAIA", "", "VIA PO 1", "10100", "TORINO", "TO", ""}}},
         {QStringLiteral("Clienti"),
          {"CompanyName", "ContactName", "ContactTitle", "Address", "City", "Region", "PostalCode",
           "Country", "Phone"},
          {},
          {{"Ferramenta Bianchi", "Luca Bianchi", "Titolare", "Via Roma 2", "Milano", "MI", "20100",
            "Italia", "02 1234"}}},
         {QStringLiteral("Ordini"), {"Numero", "Articolo", "Importo"}, {}, {{"1", "Vite", "3"}}},
         {QStringLiteral("Misure"), misure, {}, {}}});
}
} // namespace

// righe lists each expected row as COGNOME to PROVINCIA joined by "|", with NOTE left out. The
// apostrophe in VIA DELL'ORSO comes in as a backquote.
void TestScambio::importaAccess_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<int>("codice");
    QTest::addColumn<QString>("uscita");
    QTest::addColumn<QString>("errori");
    QTest::addColumn<QStringList>("righe"); // COGNOME|ATTIVITA|TELEFONO|INDIRIZZO|CAP|CITTA|PROV
    const QStringList rubrica{"D`AMICO ANNA||06 1234567|VIA DELL`ORSO 7|00186|ROMA|RM",
                              "NICCOLÒ ÈVA|FIORAIA||VIA PO 1|10100|TORINO|TO"};
    QTest::newRow("la tabella Rubrica")
        << QStringList() << 0
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\nSaltati perché "
           "senza cognome: 0\nTesti tagliati: 0\n"
        << "" << rubrica;
    // ContactName becomes the surname, ContactTitle the activity and PostalCode the CAP.
    // CompanyName is reported as left out. Access rows are counted from 1 with no header line,
    // hence "riga 1".
    QTest::newRow("un'altra tabella, nomi in CamelCase")
        << QStringList{"--tabella", "clienti"} << 0
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\nSaltati perché "
           "senza cognome: 0\nTesti tagliati: 0\n"
           "Valori lasciati fuori (la rubrica ne tiene uno): 1\n"
           "  riga 1, ATTIVITA, CompanyName: Ferramenta Bianchi\n"
        << "" << QStringList{"Luca Bianchi|Titolare|02 1234|Via Roma 2|20100|Milano|MI"};
    QTest::newRow("prova") << QStringList{"--prova"} << 0
                           << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
                              "Saltati perché senza cognome: 0\nTesti tagliati: 0\nProva: "
                              "nessuna modifica è stata scritta nel database.\n"
                           << "" << QStringList();
    // A table of no address book: named, with its columns, the first twenty of them.
    const auto nessunaNota = [](const QString& tabella, const QString& colonne) {
        // Builds the refusal for a table with no known column: its name, then its column names.
        return "taccuvelo-scambio: Nessuna colonna della tabella '" + tabella +
               "' ha un nome riconosciuto (come Cognome, Nome, Indirizzo, Telefono): non è una "
               "rubrica. Le sue colonne: " +
               colonne + ".\n";
    };
    QTest::newRow("tabella senza colonne note")
        << QStringList{"--tabella", "ordini"} << 1 << ""
        << nessunaNota("Ordini", "Numero, Articolo, Importo") << QStringList();
    // Twenty names are listed and the rest counted: 23 columns give M1 to M20 "e altre 3".
    QTest::newRow("tabella di molte colonne, nessuna nota")
        << QStringList{"--tabella", "Misure"} << 1 << ""
        << nessunaNota("Misure",
                       "M1, M2, M3, M4, M5, M6, M7, M8, M9, M10, M11, M12, M13, M14, M15, "
                       "M16, M17, M18, M19, M20 e altre 3")
        << QStringList();
    // Only this message holds %1, which the test fills with the Access file's path.
    QTest::newRow("tabella che non c'è")
        << QStringList{"--tabella", "Fornitori"} << 1 << ""
        << "taccuvelo-scambio: Nel database di Access '%1' non c'è la tabella 'Fornitori'.\n"
        << QStringList();
}

// A table of an Access file goes in as a CSV would: its columns placed by name, the same rules
// and report, all or nothing.
void TestScambio::importaAccess() {
    // Each case imports the same Access file into a fresh book, with the options of the row.
    QFETCH(QStringList, opzioni);
    QFETCH(int, codice);
    QFETCH(QString, uscita);
    QFETCH(QString, errori);
    QFETCH(QStringList, righe);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/Vecchia.mdb");
    scrivi(file, fileAccessDiProva());
    const QByteArray prima = impronta(file);
    const Esito e = scambio(QStringList{"importa", file, "--archivio", db.percorso()} + opzioni);
    QCOMPARE(e.errori, errori.arg(file));
    QCOMPARE(e.uscita, uscita);
    QCOMPARE(e.codice, codice);
    QStringList trovate;
    // The seven columns are joined by "|" in rowid order, the order in which the rows were
    // inserted.
    for (const QStringList& r :
         db.leggi(QStringLiteral("SELECT COGNOME || '|' || ATTIVITA || '|' || TELEFONO || '|' || "
                                 "INDIRIZZO || '|' || CAP || '|' || CITTA || '|' || PROVINCIA "
                                 "FROM Rubrica ORDER BY rowid"))) {
        trovate << r.value(0);
    }
    QCOMPARE(trovate, righe);
    QCOMPARE(impronta(file), prima);
    // A successful real import is repeated. The second run must find every row already present.
    if (codice == 0 && !opzioni.contains(QStringLiteral("--prova"))) {
        // A second import finds every row there already.
        const Esito ancora =
            scambio(QStringList{"importa", file, "--archivio", db.percorso()} + opzioni);
        QVERIFY2(
            ancora.uscita.contains(
                QStringLiteral("Aggiunti: 0\nSaltati perché già presenti: %1").arg(righe.size())),
            qPrintable(ancora.uscita));
    }
}

// Without --tabella a file that has no Rubrica is refused, naming its tables; --tabella is for
// Access files only.
void TestScambio::importaAccessRifiutato() {
    // The Access file has tables Clienti and Ordini but no Rubrica. Without --tabella the import
    // stops and lists them.
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/Clienti.accdb");
    scrivi(file, FileJet4({{QStringLiteral("Clienti"), {"CompanyName"}, {}, {{"Bianchi"}}},
                           {QStringLiteral("Ordini"), {"Numero"}, {}, {}}}));
    const QByteArray libro = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.errori,
             QStringLiteral("taccuvelo-scambio: Il database di Access '%1' non ha la tabella "
                            "Rubrica: indicare con --tabella quale importare. Le sue tabelle: "
                            "Clienti, Ordini.\n")
                 .arg(file));
    QCOMPARE(impronta(db.percorso()), libro);
    const QString csv = db.cartella() + QStringLiteral("/a.csv");
    scrivi(csv, "COGNOME\r\nROSSI\r\n");
    // --tabella given with a CSV is a usage error, exit 2, and the book must not change.
    QCOMPARE(scambio({"importa", csv, "--tabella", "Rubrica", "--archivio", db.percorso()}).codice,
             2);
    QCOMPARE(impronta(db.percorso()), libro);
}

// The default export as a common vCard reader takes it: python-vobject reads every card, its
// name, phone and address.
void TestScambio::vCardLettaDaVobject() {
    // QProcess::execute returns non-zero both when python3 cannot start and when the vobject
    // module is missing; either way the test is skipped.
    const QString python = QStringLiteral("/usr/bin/python3");
    if (QProcess::execute(python, {"-c", "import vobject"}) != 0) {
        QSKIP("python3-vobject missing");
    }
    DatabaseProva db;
    riempiLibroDifficile(db);
    const QString file = db.cartella() + QStringLiteral("/r.vcf");
    QCOMPARE(scambio({"esporta", "--formato", "vcard", file, "--archivio", db.percorso()}).codice,
             0);
    QProcess p;
    // The script prints one line per card: version|name|first phone|city. An empty string stands
    // for a missing phone or address.
    p.start(python, {"-c",
                     "import sys, vobject\n"
                     "for c in vobject.readComponents(open(sys.argv[1], encoding='utf-8')):\n"
                     "    t = c.contents.get('tel')\n"
                     "    a = c.contents.get('adr')\n"
                     "    print(c.version.value, c.fn.value, t[0].value if t else '',\n"
                     "          a[0].value.city if a else '', sep='|')\n",
                     file});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 0);
    const QStringList schede =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    // One card per book row, five with the difficult book.
    QCOMPARE(schede.size(), db.righeRubrica().size());
    for (const QStringList& r : db.righeRubrica()) {
        QString nome = r[0];
        // The replace works on a local copy, since the book keeps backquotes and the file must
        // hold apostrophes. The default export is expected to be version 3.0.
        QVERIFY2(schede.contains(
                     QStringLiteral("3.0|%1|%2|%3").arg(nome.replace(u'`', u'\''), r[2], r[5])),
                 qPrintable(schede.join(u'\n')));
    }
}

// The filter's first two fields are the ASCII codes of ";" and of the double quote. The CSV case
// keeps the apostrophe that disarms -SCONTO and =SOMMA inside the cell, while the ODS case needs
// none.
void TestScambio::esportazioniApertaInCalc_data() {
    QTest::addColumn<QString>("formato");
    QTest::addColumn<QString>("filtro"); // how Calc is told to read the file
    QTest::addColumn<QString>("riga");   // the row as Calc then writes it back as CSV
    // A quoted field kept as text: what a user sets in Calc's CSV import to keep "00184". The
    // apostrophe that disarms a leading - or = stays in the cell; a phone needs none.
    QTest::newRow("CSV, campi tra virgolette come testo")
        << "csv"
        << "CSV:59,34,76,1,,1040,true,true"
        << "\"ROSSI MARIO\",\"'-SCONTO\",\"+39 06 1234\",\"VIA ROMA 1\",\"00184\",\"ROMA\","
           "\"RM\",\"'=SOMMA(1;2)\"";
    // Every cell a text cell: as typed.
    QTest::newRow("ODS") << "ods"
                         << ""
                         << "\"ROSSI MARIO\",\"-SCONTO\",\"+39 06 1234\",\"VIA ROMA 1\",\"00184\","
                            "\"ROMA\",\"RM\",\"=SOMMA(1;2)\"";
}

// The exports as LibreOffice Calc opens them: postcode, phone and a formula-like note come back
// as text, none of them a number or a formula.
void TestScambio::esportazioniApertaInCalc() {
    // soffice is looked up on PATH, and the test is skipped without it.
    QFETCH(QString, formato);
    QFETCH(QString, filtro);
    QFETCH(QString, riga);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty()) {
        QSKIP("LibreOffice missing");
    }
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "-SCONTO", "+39 06 1234", "VIA ROMA 1", "00184", "ROMA", "RM",
                       "=SOMMA(1;2)"}});
    const QString file = db.cartella() + QStringLiteral("/rubrica.") + formato;
    QCOMPARE(scambio({"esporta", "--formato", formato, file, "--archivio", db.percorso()}).codice,
             0);
    // Calc reads the file into a spreadsheet of its own, then writes that as plain CSV.
    const auto calc = [&](const QStringList& argomenti) {
        // HOME points at the test's temporary folder, so LibreOffice builds its profile there
        // rather than in the user's home. Each conversion may take up to two minutes.
        QProcess p;
        p.setProcessEnvironment([&] {
            QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
            e.insert(QStringLiteral("HOME"), db.cartella());
            return e;
        }());
        p.start(soffice, QStringList{"--headless", "--norestore"} + argomenti);
        return p.waitForFinished(120000) && p.exitCode() == 0;
    };
    QString foglio = file;
    // A CSV is first read into an ODS with the filter under test. After that, both formats take
    // the same path to CSV.
    if (formato == QLatin1String("csv")) {
        QVERIFY(calc({"--infilter=" + filtro, "--convert-to", "ods", "--outdir",
                      db.cartella() + QStringLiteral("/letto"), file}));
        foglio = db.cartella() + QStringLiteral("/letto/rubrica.ods");
    }
    // The sheet is written back as comma-separated text, so each cell can be compared as text.
    QVERIFY(calc({"--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir",
                  db.cartella() + QStringLiteral("/scritto"), foglio}));
    const QStringList righe =
        QString::fromUtf8(leggiFile(db.cartella() + QStringLiteral("/scritto/rubrica.csv")))
            .split(u'\n', Qt::SkipEmptyParts);
    // value(1) is the first data row after the header. If it is missing, value gives an empty
    // string and the comparison fails instead of crashing.
    QCOMPARE(righe.value(1).trimmed(), riga);
}

// The book as an OpenDocument spreadsheet: the media type first and stored, every cell a text
// cell (postcode, phone and a formula-like note open as typed), and back into a book unchanged.
void TestScambio::odsAndataERitorno() {
    // The first row tests double spaces, leading spaces and a line break that must all survive the
    // sheet, as well as texts that look like formulas.
    DatabaseProva db;
    db.aggiungiRighe({{"D`AMICO  NICCOLÒ", "-SCONTO", "+39 06 1234", "VIA DELL`ORSO 7", "00184",
                       "ROMA", "RM", "=SOMMA(1;2)\n  seconda riga  con   spazi"},
                      {"VERDI LUCA", "", "", "", "", "", "", ""}});
    const QString file = db.cartella() + QStringLiteral("/rubrica.ods");
    const Esito fuori = scambio({"esporta", "--formato", "ods", file, "--archivio", db.percorso()});
    QCOMPARE(fuori.codice, 0);
    QCOMPARE(fuori.errori, QStringLiteral("Esportati 2 indirizzi in '%1'.\n").arg(file));
    const QByteArray ods = leggiFile(file);
    // A ZIP local header starts with PK\3\4, its fixed part is 30 bytes, and the name follows.
    // That puts "mimetype" at bytes 30 to 37. With the entry stored and no extra field, the
    // 46-byte media type follows at byte 38.
    QVERIFY(ods.startsWith("PK\x03\x04"));
    QCOMPARE(ods.mid(30, 8), QByteArray("mimetype"));
    QCOMPARE(ods.mid(38, 46), QByteArray("application/vnd.oasis.opendocument.spreadsheet"));
    DatabaseProva altro;
    const Esito dentro = scambio({"importa", file, "--archivio", altro.percorso()});
    QCOMPARE(dentro.codice, 0);
    // Importing the exported sheet into an empty book must give the same rows.
    QCOMPARE(altro.righeRubrica(), db.righeRubrica());
    // Written onto standard output it cannot be: a spreadsheet is a file.
    QCOMPARE(scambio({"esporta", "--formato", "ods", "--archivio", db.percorso()}).codice, 2);
}

void TestScambio::fogliDiAltriProgrammi_data() {
    QTest::addColumn<QByteArray>("righe");
    QTest::addColumn<QString>("resoconto");
    QTest::addColumn<QList<QStringList>>("rubrica");
    const QByteArray intestazione = rigaFoglio({"Cognome", "Città", "Note"});
    QTest::newRow("righe ripetute, righe vuote in coda")
        << intestazione + rigaFoglio({"Rossi", "Roma"}, " table:number-rows-repeated=\"3\"") +
               rigaFoglio({"Verdi"}) + rigaFoglio({""}, " table:number-rows-repeated=\"2\"") +
               rigaFoglio({"", "Roma"}) +
               "<table:table-row table:number-rows-repeated=\"1048570\">"
               "<table:table-cell table:number-columns-repeated=\"1024\"/></table:table-row>"
        << "Letti: 5 (righe)\nAggiunti: 2\nSaltati perché già presenti: 2\n"
           "Saltati perché senza cognome: 1 (riga 8)\nTesti tagliati: 0\n"
        << QList<QStringList>{{"Rossi", "", "", "", "", "Roma", "", ""},
                              {"Verdi", "", "", "", "", "", "", ""}};
    // A CSV of this program's, opened in Calc and saved as a sheet: the apostrophes before
    // texts a spreadsheet would take for formulas are in the cells, and come off again.
    QTest::newRow("apostrofi di difesa")
        << rigaFoglio({"Cognome", "Telefono", "Note"}) +
               rigaFoglio({"Rossi", "&apos;+39 06 1234", "&apos;=SOMMA(1;2)"}) +
               rigaFoglio({"Verdi", "&apos;06 55", "l&apos;altra"})
        << "Letti: 2 (righe)\nAggiunti: 2\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
        << QList<QStringList>{{"Rossi", "", "+39 06 1234", "", "", "", "", "=SOMMA(1;2)"},
                              {"Verdi", "", "`06 55", "", "", "", "", "l`altra"}};
    // The spanned cell and the covered cell that follows it take the first two columns. The text
    // lands in Cognome and Città stays empty. A repeated space element gives two spaces, and both
    // a new paragraph and a line-break element give a line break. The apostrophe becomes a
    // backquote.
    QTest::newRow("celle unite, spazi, righe di una cella")
        << intestazione +
               "<table:table-row><table:table-cell table:number-columns-spanned=\"2\">"
               "<text:p>D'Amico<text:s text:c=\"2\"/>Niccolò</text:p></table:table-cell>"
               "<table:covered-table-cell/><table:table-cell><text:p>uno</text:p>"
               "<text:p>due<text:line-break/>tre</text:p></table:table-cell></table:table-row>"
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
        << QList<QStringList>{{"D`Amico  Niccolò", "", "", "", "", "", "", "uno\ndue\ntre"}};
    // What Calc keeps in a cell besides its text: a comment (its author, date and text), a
    // picture with its title; and a sheet written with indentation (a tab comes in as a blank,
    // as from any file).
    QTest::newRow("commento e immagine in una cella")
        << intestazione +
               "<table:table-row><table:table-cell office:value-type=\"string\">"
               "<office:annotation svg:width=\"3cm\"><dc:creator>Mario Bianchi</dc:creator>"
               "<dc:date>2024-03-05T10:12:00</dc:date><text:p>Cliente storico</text:p>"
               "</office:annotation><text:p>Verdi Luca</text:p></table:table-cell>"
               "<table:table-cell><draw:frame draw:name=\"Immagine 1\" svg:width=\"2cm\">"
               "<draw:image xlink:href=\"Pictures/1.png\"><text:p>alternativo</text:p>"
               "</draw:image><svg:title>Logo ditta</svg:title><svg:desc>descrizione "
               "immagine</svg:desc></draw:frame><text:p>Ne<text:span>ri</text:span></text:p>"
               "</table:table-cell></table:table-row>"
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
        << QList<QStringList>{{"Verdi Luca", "", "", "", "", "Neri", "", ""}};
    // Whitespace in the XML around and inside a paragraph collapses: "  Verdi\n       Luca  "
    // gives "Verdi Luca". The counted space element still gives exactly two spaces. The tab
    // becomes a blank that merges with the space after it.
    QTest::newRow("rientri e a capo nel file")
        << intestazione +
               "\n  <table:table-row>\n    <table:table-cell office:value-type=\"string\">\n"
               "      <text:p>  Verdi\n       Luca  </text:p>\n    </table:table-cell>\n"
               "    <table:table-cell>\n      <text:p>Roma</text:p>\n    </table:table-cell>\n"
               "    <table:table-cell>\n      <text:p>prima <text:span> riga</text:span></text:p>"
               "\n      <text:p>\n<text:s text:c=\"2\"/>seconda<text:tab/> riga</text:p>\n"
               "    </table:table-cell>\n  </table:table-row>\n"
        << "Letti: 1 (righe)\nAggiunti: 1\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
        << QList<QStringList>{
               {"Verdi Luca", "", "", "", "", "Roma", "", "prima riga\n  seconda riga"}};
    // Many times the piece the sheet is unpacked by: no row lost or split between pieces.
    QByteArray molte = intestazione;
    // 3000 rows, with &amp;, &lt; and &gt; decoded in each note, spread over many pieces of the
    // unpacked stream.
    QList<QStringList> rubrica;
    for (int i = 1; i <= 3000; ++i) {
        const QByteArray cognome = "Cognome Lungo Numero " + QByteArray::number(i);
        molte += rigaFoglio({cognome, "Forlì", "una nota &amp; &lt;due&gt;"});
        rubrica.append(
            {QString::fromUtf8(cognome), "", "", "", "", "Forlì", "", "una nota & <due>"});
    }
    // Each of the 3000 rows must arrive whole, in order.
    QTest::newRow("più pezzi")
        << molte
        << "Letti: 3000 (righe)\nAggiunti: 3000\nSaltati perché già presenti: 0\n"
           "Saltati perché senza cognome: 0\nTesti tagliati: 0\n"
        << rubrica;
}

// Spreadsheets as other programs write them: repeats, merged cells, second sheets; only the
// first sheet goes in, a row at a time.
void TestScambio::fogliDiAltriProgrammi() {
    // The sheet is imported into a fresh book. Standard error must stay empty and the report must
    // match exactly.
    QFETCH(QByteArray, righe);
    QFETCH(QString, resoconto);
    QFETCH(QList<QStringList>, rubrica);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/foglio.ods");
    scriviFoglio(file, righe);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.errori, QString());
    QCOMPARE(e.uscita, resoconto);
    QCOMPARE(e.codice, 0);
    QCOMPARE(db.righeRubrica(), rubrica);

    // Read whole, the sheet says so, and asked again past its end gives nothing more.
    RigheOds foglio(file);
    // The same file is then read directly. prossima must return false once the rows are used up
    // and keep returning false, frazioneLetta must be exactly 1.0, and the count of rows handed
    // out must equal the number after "Letti:". For "Letti: 5 (righe)", the first line's second
    // word gives 5.
    int lette = 0;
    QStringList riga;
    while (foglio.prossima(riga)) {
        ++lette;
    }
    QVERIFY(!foglio.prossima(riga));
    QCOMPARE(foglio.frazioneLetta(), 1.0);
    QCOMPARE(lette, e.uscita.section(u'\n', 0, 0).section(u' ', 1, 1).toInt());
}

// Each case builds a sheet that must be refused with the book unchanged, whatever it would unpack
// to. With the header as row 1 and prima as row 2, the faulty row is row 3.
void TestScambio::fogliNonValidi_data() {
    QTest::addColumn<QByteArray>("righe");
    QTest::addColumn<bool>("tagliato");
    QTest::addColumn<QString>("messaggio"); // %1: the spreadsheet's path
    const QByteArray intestazione = rigaFoglio({"Cognome", "Note"});
    const QString lunga =
        QStringLiteral("Il foglio di calcolo '%1' ha alla riga 3 più di 4 MB di testo: non è una "
                       "rubrica.");
    const QByteArray prima = rigaFoglio({"Rossi", "breve"});
    // A single 5 MB cell passes the 4 MB of text a row may hold.
    QTest::newRow("una cella di 5 MB")
        << intestazione + prima + rigaFoglio({"Verdi", QByteArray(5 << 20, 'x')}) << false << lunga;
    // 200 repeats of a 40 KB cell make 8000 KB of text in one row.
    QTest::newRow("una cella di 40 KB ripetuta 200 volte")
        << intestazione + prima +
               "<table:table-row><table:table-cell table:number-columns-repeated=\"200\">"
               "<text:p>" +
               QByteArray(40 << 10, 'x') + "</text:p></table:table-cell></table:table-row>"
        << false << lunga;
    // A single space element asking for a hundred million spaces must be refused by its count,
    // without the spaces being made.
    QTest::newRow("cento milioni di spazi")
        << intestazione + prima +
               "<table:table-row><table:table-cell><text:p>a<text:s text:c=\"100000000\"/>"
               "</text:p></table:table-cell></table:table-row>"
        << false << lunga;
    // 5 MB of whitespace between the row's tags, outside any cell, counts toward the same limit.
    QTest::newRow("5 MB fuori da ogni cella") << intestazione + prima + "<table:table-row>" +
                                                     QByteArray(5 << 20, ' ') + "</table:table-row>"
                                              << false << lunga;
    // Work bounded by what a sheet can hold, and by what a file can unpack to.
    const QString troppeRighe =
        QStringLiteral("Il foglio di calcolo '%1' ha più di 1048576 righe, più di quante un "
                       "foglio ne possa avere: non è una rubrica.");
    // 3000 rows each repeated 2147483648 times, one past the largest 32-bit signed integer. The
    // import must stop at the row limit without expanding the repeats.
    QByteArray ripetute = intestazione;
    for (int i = 0; i < 3000; ++i) {
        ripetute +=
            rigaFoglio({"R" + QByteArray::number(i)}, " table:number-rows-repeated=\"2147483648\"");
    }
    QTest::newRow("tremila righe ripetute due miliardi di volte")
        << ripetute << false << troppeRighe;
    // Two rows, then 1048575 empty ones, bring the sheet to row 1048577. The Verdi row then falls
    // past the 1048576 a sheet can hold.
    QTest::newRow("una riga dopo la fine del foglio")
        << intestazione + prima + rigaFoglio({""}, " table:number-rows-repeated=\"1048575\"") +
               rigaFoglio({"Verdi"})
        << false << troppeRighe;
    // 16384 empty repeated cells fill every column. The cell after them would be column 16385.
    QTest::newRow("una cella dopo l'ultima colonna")
        << intestazione + prima +
               "<table:table-row><table:table-cell table:number-columns-repeated=\"16384\"/>"
               "<table:table-cell><text:p>x</text:p></table:table-cell></table:table-row>"
        << false
        << "Il foglio di calcolo '%1' ha alla riga 3 più di 16384 colonne, più di quante un "
           "foglio ne possa avere: non è una rubrica.";
    // (17 << 20) / 9 copies of the nine-byte "<text:p/>" make about 17 MB with no data after row
    // 2, past the 16 MB allowed.
    QByteArray vuoti;
    for (int i = 0; i < (17 << 20) / 9; ++i) {
        vuoti += "<text:p/>";
    }
    QTest::newRow("17 MB di elementi vuoti tra le righe")
        << intestazione + prima + vuoti + prima << false
        << "Il foglio di calcolo '%1' ha dopo la riga 2 più di 16 MB senza dati: non è una "
           "rubrica.";
    // This message names no file, so the test uses it as it is.
    QTest::newRow("nessuna colonna nota")
        << rigaFoglio({"Articolo", "Prezzo"}) + rigaFoglio({"Vite", "0,10"}) << false
        << "Nessuna colonna della tabella ha un nome riconosciuto (come Cognome, Nome, Indirizzo, "
           "Telefono): non è una rubrica.";
    // Row 7 comes after the header, prima and four empty rows, and holds three cells against a
    // header of two.
    QTest::newRow("una riga più larga dell'intestazione")
        << intestazione + prima + rigaFoglio({""}, " table:number-rows-repeated=\"4\"") +
               rigaFoglio({"Verdi", "nota", "in più"})
        << false << "Alla riga 7 ci sono 3 celle, ma l'intestazione ne ha 2.";
    // tagliato makes the XML end inside a cell's text with no closing tags.
    QTest::newRow("foglio troncato")
        << intestazione + prima + "<table:table-row><table:table-cell><text:p>Ver" << true
        << "Il foglio di calcolo '%1' è danneggiato: il suo contenuto finisce a metà.";
    QTest::newRow("XML non valido")
        << intestazione + prima + "<table:table-row><table:table-cell><text:p>a & b" << false
        << "Il foglio di calcolo '%1' è danneggiato: il suo contenuto non è XML valido alla "
           "riga 1.";
}

// A spreadsheet no address book was saved as is refused, the book as it was, without taking
// more memory than a row: whatever a small file unpacks to.
void TestScambio::fogliNonValidi() {
    // Every case must end with exit 1, the exact message, empty standard output and the book's
    // bytes unchanged.
    QFETCH(QByteArray, righe);
    QFETCH(bool, tagliato);
    QFETCH(QString, messaggio);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/foglio.ods");
    scriviFoglio(file, righe, tagliato);
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: %1\n").arg(conPercorso(messaggio, file)));
    QCOMPARE(e.uscita, QString());
    QCOMPARE(e.codice, 1);
    QCOMPARE(impronta(db.percorso()), prima);
}

// A small file that unpacks to two hundred megabytes of rows, each with a little data and much
// else, is refused by what it unpacked to, before the parsing of all of it would hold the user.
void TestScambio::foglioCheSiEspandeTroppo() {
    // Each row carries 8000 copies of the twelve-byte "<text:span/>", 96000 bytes. 1900 rows make
    // about 180 MB of XML, which compresses to under 1 MB.
    QByteArray righe = rigaFoglio({"Cognome"});
    const QByteArray vuoti = QByteArray("<text:span/>").repeated(8000);
    for (int i = 0; i < 1900; ++i) {
        righe += rigaFoglio({"R" + QByteArray::number(i) + vuoti});
    }
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/foglio.ods");
    scriviFoglio(file, righe);
    const qint64 misura = QFileInfo(file).size();
    QVERIFY(misura < (1 << 20));
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    // The limit scales with the file: 64 MB plus 200 times the file's size in whole MB. A 500 KB
    // file gives 200 * 512000 / 1048576 = 97 after integer division, so the limit is 161 MB, and
    // the message shows 500 KB.
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: Il foglio di calcolo '%1' decompresso "
                                      "supera %2 MB, troppi per un file di %3 KB: non è una "
                                      "rubrica.\n")
                           .arg(file)
                           .arg((64 + 200 * misura / (1 << 20)))
                           .arg(misura >> 10));
    QCOMPARE(e.codice, 1);
    QCOMPARE(impronta(db.percorso()), prima);
}

void TestScambio::foglioDanneggiato_data() {
    QTest::addColumn<bool>("compresso");
    QTest::newRow("testo salvato così com'è") << false;
    QTest::newRow("testo compresso") << true;
}

// A sheet whose bytes were damaged after it was written (a disk, a copy, a mail) is refused, the
// book untouched: a stored text with a letter changed would unpack without any other sign.
void TestScambio::foglioDanneggiato() {
    // contenuto is the offset just past the entry name "content.xml". sizeof counts the
    // terminating NUL, hence the - 1. The first match is the local header, since entries precede
    // the central directory.
    QFETCH(bool, compresso);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/foglio.ods");
    scriviFoglio(file, rigaFoglio({"Cognome"}) + rigaFoglio({"Rossi"}), false, compresso);
    QByteArray dati = leggiFile(file);
    const qsizetype contenuto = dati.indexOf("content.xml") + qsizetype(sizeof "content.xml") - 1;
    // For a compressed entry, a byte 40 bytes past the name is flipped, well inside the deflated
    // data. For a stored entry, the flipped byte is the first byte of "Rossi" in the plain XML.
    const qsizetype guasto = compresso ? contenuto + 40 : dati.indexOf("Rossi");
    QVERIFY(contenuto > 0 && guasto > contenuto);
    // Flipping the 0x04 bit changes one letter. The file stays a valid ZIP and, when stored, valid
    // XML, so the entry's checksum is the only thing that can reveal it.
    dati[guasto] = static_cast<char>(dati[guasto] ^ 0x04);
    scrivi(file, dati);
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(
        e.errori,
        QStringLiteral("taccuvelo-scambio: Il foglio di calcolo '%1' è danneggiato.\n").arg(file));
    QCOMPARE(e.codice, 1);
    QCOMPARE(impronta(db.percorso()), prima);
}

// What the book has no place for is never dropped silently: Google's several values in one
// field keep the first, the other phones and addresses are named in the report.
void TestScambio::valoriLasciatiFuori() {
    // Google separates several values in one field with " ::: ". The first value stays and the
    // rest are reported. The surname is Family Name then Given Name.
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/google.csv");
    scrivi(file, "Given Name,Family Name,Phone 1 - Value,Phone 2 - Value,Address 1 - Street,"
                 "Address 1 - City,Address 2 - Street,Address 2 - City\r\n"
                 "Anna,Rossi,+39 333 1 ::: +39 06 2,06 555,Via Roma 1,Roma,Via Po 2,Torino\r\n");
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME, TELEFONO, INDIRIZZO, CITTA FROM Rubrica")),
             (QList<QStringList>{{"Rossi Anna", "+39 333 1", "Via Roma 1", "Roma"}}));
    // The extra value of Phone 1 is reported without a column name. The second phone column is
    // named, and the second address is shown as street and city together.
    QVERIFY2(e.uscita.contains(QStringLiteral("Valori lasciati fuori (la rubrica ne tiene uno): 3\n"
                                              "  riga 2, TELEFONO, Phone 2 - Value: 06 555\n"
                                              "  riga 2, INDIRIZZO: Via Po 2 Torino\n"
                                              "  riga 2, TELEFONO: +39 06 2\n")),
             qPrintable(e.uscita));
}

// A file of thousands of faulty rows gets a report of a few lines: the first twenty of each
// kind are named, the rest counted.
void TestScambio::resocontoBreve() {
    DatabaseProva db;
    QByteArray csv("COGNOME;CAP;PROVINCIA\r\n");
    for (int i = 0; i < 5000; ++i) {
        csv += ";00100;RM\r\n";
    }
    for (int i = 0; i < 30; ++i) {
        csv += "ROSSI " + QByteArray::number(i) + ";184;RM\r\n";
    }
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, csv);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso(), "--prova"});
    QCOMPARE(e.codice, 0);
    QString righe;
    // The first twenty lines without a surname, 2 to 21, are named, and "e altre 4980" counts the
    // other 5000 - 20.
    for (int r = 2; r <= 21; ++r) {
        righe += QString::number(r) + QStringLiteral(", ");
    }
    righe.chop(2);
    QVERIFY2(e.uscita.contains(QStringLiteral("Saltati perché senza cognome: 5000 (righe %1 e "
                                              "altre 4980)\n")
                                   .arg(righe)),
             qPrintable(e.uscita.left(400)));
    QVERIFY2(e.uscita.contains(QStringLiteral("CAP completati con gli zeri iniziali: 30\n")),
             qPrintable(e.uscita));
    QVERIFY(e.uscita.contains(QStringLiteral("  riga 5021: 184 diventa 00184\n  e altri 10\n")));
    // Thousands of faults must still give a report under 2000 characters.
    QVERIFY2(e.uscita.size() < 2000, qPrintable(QString::number(e.uscita.size())));
}

// Names and values the report lists are shown by their first hundred characters, and of the
// columns not imported the first twenty are named: a file of long names and values gives a
// short report.
void TestScambio::resocontoDiTestiLunghi() {
    // 25 extra columns each have a name over 300 characters, and the phone field holds a second
    // value of 300 x.
    DatabaseProva db;
    const QByteArray lungo(300, 'x');
    QByteArray csv("Family Name,Phone 1 - Value");
    for (int i = 0; i < 25; ++i) {
        csv += ",Colonna " + QByteArray::number(i) + lungo;
    }
    csv += "\r\nRossi,06 1 ::: " + lungo + "\r\n";
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, csv);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    QStringList nomi;
    for (int i = 0; i < 20; ++i) {
        // PrimiCaratteri gives the first 100 characters, followed by an ellipsis, for each of the
        // first twenty column names.
        nomi << PrimiCaratteri(QStringLiteral("Colonna %1").arg(i) + QString(lungo), 100) + u'…';
    }
    // section(u'\n', 5) skips the five fixed lines, from "Letti" to "Testi tagliati". The five
    // columns past the twentieth are counted as "e altri 5".
    QCOMPARE(e.uscita.section(u'\n', 5),
             QStringLiteral("Valori lasciati fuori (la rubrica ne tiene uno): 1\n"
                            "  riga 2, TELEFONO: %1…\n"
                            "Non importati: %2 e altri 5\n")
                 .arg(QString(90, u'x'), nomi.join(QStringLiteral(", "))));

    // Of the properties a vCard file names, the first thousand are kept: past them the report
    // says there were more.
    for (const int quante : {1000, 1001}) {
        // Each card names a distinct property X-N0, X-N1 and so on, so 1000 or 1001 names are not
        // imported.
        QByteArray schede;
        for (int i = 0; i < quante; ++i) {
            schede += "BEGIN:VCARD\r\nVERSION:3.0\r\nN:Rossi;;;;\r\nX-N" + QByteArray::number(i) +
                      ":1\r\nEND:VCARD\r\n";
        }
        const QString vcf = db.cartella() + QStringLiteral("/a.vcf");
        scrivi(vcf, schede);
        // --prova makes the command write nothing, and the report ends with its Prova line.
        const Esito v = scambio({"importa", vcf, "--archivio", db.percorso(), "--prova"});
        QCOMPARE(v.codice, 0);
        // The report ends "Non importati: …", then "Prova: …", then the empty piece after the last
        // line end, so the third piece from the end is the list.
        const QString riga = v.uscita.section(u'\n', -3, -3);
        // The names are sorted as text, so X-N10 and X-N100 come before X-N2.
        QVERIFY2(riga.startsWith(QLatin1String("Non importati: X-N0, X-N1, X-N10, X-N100, ")),
                 qPrintable(riga));
        // At 1000 names, twenty are listed and 980 counted. At 1001, only the first thousand are
        // kept, so the count can only say "più di 980".
        QVERIFY2(riga.endsWith(quante == 1000 ? QStringLiteral(" e altri 980")
                                              : QStringLiteral(" e più di 980 altri")),
                 qPrintable(riga));
    }
}

// Texts made only of digits, spaces and + - ( ) . / that contain a digit go out as they are, such
// as "-123" or a phone. Anything else starting with + - = or @ gets a leading apostrophe,
// including "+ ()", which has no digit.
void TestScambio::campiComeFormula_data() {
    QTest::addColumn<QString>("testo");
    QTest::addColumn<QByteArray>("scritto"); // the field as the CSV holds it
    QTest::newRow("telefono con prefisso") << "+39 06 1234" << QByteArray("\"+39 06 1234\"");
    QTest::newRow("telefono con parentesi, punti, barre")
        << "+39 (06) 12.34/56-7" << QByteArray("\"+39 (06) 12.34/56-7\"");
    QTest::newRow("interno dopo un trattino") << "-123" << QByteArray("\"-123\"");
    QTest::newRow("somma") << "+1+1" << QByteArray("\"'+1+1\"");
    QTest::newRow("differenza") << "-2+3" << QByteArray("\"'-2+3\"");
    QTest::newRow("comando") << "+cmd|/C calc!A0" << QByteArray("\"'+cmd|/C calc!A0\"");
    QTest::newRow("segno senza cifre") << "+ ()" << QByteArray("\"'+ ()\"");
    QTest::newRow("parola") << "-SCONTO" << QByteArray("\"'-SCONTO\"");
    QTest::newRow("uguale") << "=SOMMA(1;2)" << QByteArray("\"'=SOMMA(1;2)\"");
    QTest::newRow("chiocciola") << "@ROSSI" << QByteArray("\"'@ROSSI\"");
}

// A phone number goes out as it is, since other address books would keep an apostrophe in it;
// anything else a spreadsheet could run goes out after one. Both come back as they were.
void TestScambio::campiComeFormula() {
    // The text is stored as the phone. The search below finds it quoted between the empty ATTIVITA
    // and the empty INDIRIZZO.
    QFETCH(QString, testo);
    QFETCH(QByteArray, scritto);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "", testo}});
    const QString file = db.cartella() + QStringLiteral("/r.csv");
    QCOMPARE(scambio({"esporta", "--formato", "csv", file, "--archivio", db.percorso()}).codice, 0);
    const QByteArray csv = leggiFile(file);
    QVERIFY2(csv.contains(";\"\";" + scritto + ";\"\";"), csv.constData());
    DatabaseProva altro;
    // Importing the file into another book must remove the apostrophe and give the same row.
    QCOMPARE(scambio({"importa", file, "--archivio", altro.percorso()}).codice, 0);
    QCOMPARE(altro.righeRubrica(), db.righeRubrica());
}

// A copy taken while another program writes rows into the book is a sound book, the rows of
// one moment, each whole; the book goes on as it was.
void TestScambio::contattiDiAltriProgrammi_data() {
    // In the Thunderbird file, the first row has no given name or surname, so the display name
    // becomes the surname. Its lines end in a bare LF. The Italian postcode 184 is padded, while
    // the Swiss 8001 is kept.
    QTest::addColumn<QString>("nomeFile");
    QTest::addColumn<QByteArray>("dati");
    QTest::addColumn<QList<QStringList>>("righe");
    QTest::addColumn<QStringList>("resoconto");
    QTest::newRow("Thunderbird in italiano: una ditta, un indirizzo svizzero, un CAP senza zeri")
        << "thunderbird.csv"
        << QByteArray("Nome,Cognome,Nome visualizzato,Telefono lavoro,Indirizzo di lavoro,Città di "
                      "lavoro,Provincia di lavoro,CAP di lavoro,Nazione di lavoro,Organizzazione\n"
                      ",,Studio Notarile Bianchi,02 1,Via Dante 3,Milano,MI,20121,Italia,Studio "
                      "Notarile Bianchi\nAnna,Keller,Anna Keller,+41 44 1,Bahnhofstrasse 1,"
                      "Zürich,ZH,8001,Svizzera,\nLuca,Neri,Luca Neri,06 2,Via Po 2,Roma,RM,184,"
                      ",\n")
        << QList<QStringList>{{"Studio Notarile Bianchi", "", "02 1", "Via Dante 3", "20121",
                               "Milano", "MI", ""},
                              {"Keller Anna", "", "+41 44 1", "Bahnhofstrasse 1", "8001", "Zürich",
                               "ZH", ""},
                              {"Neri Luca", "", "06 2", "Via Po 2", "00184", "Roma", "RM", ""}}
        << QStringList{"Aggiunti: 3", "CAP completati con gli zeri iniziali: 1",
                       "  riga 4: 184 diventa 00184"};
    // The Outlook header and the values are quoted, in Windows-1252. The phone comes from the
    // "Ufficio" column.
    QTest::newRow("Outlook in italiano, Windows-1252: Paese/area geografica")
        << "outlook.csv"
        << QByteArray("\"Nome\",\"Cognome\",\"Societ\xE0\",\"Via (uff.)\",\"Citt\xE0 (uff.)\","
                      "\"CAP (uff.)\",\"Paese/area geografica (uff.)\",\"Ufficio\"\r\n\"Hans\","
                      "\"M\xFCller\",\"\",\"Seestrasse 4\",\"Z\xFCrich\",\"8002\",\"Svizzera\","
                      "\"+41 44 2\"\r\n")
        << QList<QStringList>{{"Müller Hans", "", "+41 44 2", "Seestrasse 4", "8002", "Zürich", "",
                               ""}}
        << QStringList{"Aggiunti: 1"};
    // In the iPhone file, N is empty, so FN gives the name. The TEL and the ADR marked pref are
    // kept, and the other phone and address are reported.
    QTest::newRow("iPhone, vCard 3.0: una ditta, due indirizzi, due telefoni")
        << "iphone.vcf"
        << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Apple Inc.//iPhone OS 17.1//EN\r\n"
                      "N:;;;;\r\nFN:Studio Notarile Bianchi\r\nORG:Studio Notarile Bianchi;\r\n"
                      "item1.TEL;type=pref:02 1\r\nTEL;type=WORK;type=VOICE:02 2\r\n"
                      "item2.ADR;type=WORK;type=pref:;;Via Dante 3;Milano;MI;20121;Italia\r\n"
                      "item2.X-ABADR:it\r\nitem3.ADR;type=HOME:;;Via Roma 1;Monza;MB;20900;"
                      "Italia\r\nX-ABShowAs:COMPANY\r\nEND:VCARD\r\n")
        << QList<QStringList>{{"Studio Notarile Bianchi", "", "02 1", "Via Dante 3", "20121",
                               "Milano", "MI", ""}}
        << QStringList{"Valori lasciati fuori (la rubrica ne tiene uno): 2",
                       "  scheda 1, TELEFONO, TEL;type=WORK;type=VOICE: 02 2",
                       "  scheda 1, INDIRIZZO: Via Roma 1 20900 Monza MB"};
}

// Contacts as other programs export them, in Italian: the rows, and the report's lines.
void TestScambio::contattiDiAltriProgrammi() {
    // Each expected report line must appear whole, followed by a line end.
    QFETCH(QString, nomeFile);
    QFETCH(QByteArray, dati);
    QFETCH(QList<QStringList>, righe);
    QFETCH(QStringList, resoconto);
    DatabaseProva db;
    const QString file = db.cartella() + u'/' + nomeFile;
    scrivi(file, dati);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    QCOMPARE(db.righeRubrica(), righe);
    for (const QString& riga : resoconto) {
        QVERIFY2(e.uscita.contains(riga + u'\n'), qPrintable(e.uscita));
    }
}

void TestScambio::propriaEsportazioneTornaUguale_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<QString>("nomeFile");
    QTest::newRow("CSV") << QStringList{"--formato", "csv"} << "rubrica.csv";
    QTest::newRow("CSV con ,") << QStringList{"--formato", "csv", "--separatore", ","}
                               << "rubrica.csv";
    QTest::newRow("vCard") << QStringList{"--formato", "vcard"} << "rubrica.vcf";
}

// The program's own export, imported into an empty book and exported again, is the same file to
// the byte: a Swiss postcode stays as it is.
void TestScambio::propriaEsportazioneTornaUguale() {
    // KELLER has a four-digit postcode and no country column, and it must come back as 8001, not
    // padded. The row with a note tests backquote and line break through both formats.
    QFETCH(QStringList, opzioni);
    QFETCH(QString, nomeFile);
    DatabaseProva origine;
    origine.aggiungiRighe(
        {{"KELLER ANNA", "", "+41 44 1", "BAHNHOFSTRASSE 1", "8001", "ZÜRICH"},
         {"NERI LUCA", "FABBRO", "06 2", "VIA PO 2", "00184", "ROMA", "RM", "DALL`UNA\nALLE DUE"},
         {"STUDIO BIANCHI", "", "02 1", "VIA DANTE 3", "20121", "MILANO", "MI"}});
    const QString prima = origine.cartella() + QStringLiteral("/prima-") + nomeFile;
    QCOMPARE(scambio(QStringList{"esporta"} + opzioni +
                     QStringList{prima, "--archivio", origine.percorso()})
                 .codice,
             0);
    DatabaseProva ritorno;
    QCOMPARE(scambio({"importa", prima, "--archivio", ritorno.percorso()}).codice, 0);
    const QString dopo = origine.cartella() + QStringLiteral("/dopo-") + nomeFile;
    QCOMPARE(scambio(QStringList{"esporta"} + opzioni +
                     QStringList{dopo, "--archivio", ritorno.percorso()})
                 .codice,
             0);
    // The second export must equal the first byte for byte.
    QCOMPARE(leggiFile(dopo), leggiFile(prima));
}

void TestScambio::esportaTestiDiAltriProgrammi_data() {
    QTest::addColumn<QStringList>("opzioni");
    QTest::addColumn<QString>("nomeFile");
    QTest::newRow("vCard") << QStringList{"--formato", "vcard"} << "rubrica.vcf";
    QTest::newRow("vCard 4.0") << QStringList{"--formato", "vcard", "--versione", "4.0"}
                               << "rubrica.vcf";
    QTest::newRow("CSV") << QStringList{"--formato", "csv"} << "rubrica.csv";
    QTest::newRow("ODS") << QStringList{"--formato", "ods"} << "rubrica.ods";
}

// Texts another program stored in bytes that are no UTF-8 (Windows-1252; a run of 76 bytes that
// only continue a character, which once kept the vCard fold from moving on): the export ends,
// and reads them as the import reads such a file, so that the file comes back as the same rows.
void TestScambio::esportaTestiDiAltriProgrammi() {
    // CAST of a hex blob to TEXT stores bytes that are not valid UTF-8 directly in the book. The
    // NOTE holds 76 bytes 0x80, each of which could only continue a UTF-8 character.
    QFETCH(QStringList, opzioni);
    QFETCH(QString, nomeFile);
    DatabaseProva origine;
    origine.esegui(QStringLiteral("INSERT INTO Rubrica (COGNOME, TELEFONO, NOTE) VALUES ('BAR ' || "
                                  "CAST(x'43414646C8' AS TEXT), '06 1', CAST(x'%1' AS TEXT))")
                       .arg(QStringLiteral("80").repeated(76)));
    const QString file = origine.cartella() + u'/' + nomeFile;
    const Esito e = scambio(QStringList{"esporta"} + opzioni +
                            QStringList{file, "--archivio", origine.percorso()});
    // The count message shows that the export finished.
    QCOMPARE(e.errori, QStringLiteral("Esportato 1 indirizzo in '%1'.\n").arg(file));
    DatabaseProva ritorno;
    QCOMPARE(scambio({"importa", file, "--archivio", ritorno.percorso()}).codice, 0);
    // The import of the exported file must give these texts, so export and import read such bytes
    // alike.
    QCOMPARE(ritorno.righeRubrica(), QList<QStringList>({{"BAR CAFFÈ", "", "06 1", "", "", "", "",
                                                          QString(76, QChar(0x20AC))}}));
}

// A write killed half way leaves its journal beside the book. The restore gives the copy's rows
// exactly (the copy put over the file by hand would have that journal played over it) and keeps
// the book of before as it last stood whole.
void TestScambio::ripristinoDopoScritturaInterrotta() {
    // The copy is taken while the book holds two rows. 2000 more rows follow, so the book of
    // before and the copy differ.
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO", "06 1"}, {"VERDI ANNA", "", "06 2"}});
    const QString copia = db.cartella() + QStringLiteral("/copia.mdb");
    QCOMPARE(scambio({"copia", copia, "--archivio", db.percorso()}).codice, 0);
    const QList<QStringList> righeCopia = db.righeRubrica();
    QList<QStringList> altre;
    for (int i = 0; i < 2000; ++i) {
        altre << QStringList{QStringLiteral("NUOVO %1").arg(i), QString(),
                             QStringLiteral("02 %1").arg(i)};
    }
    db.aggiungiRighe(altre);
    const QList<QStringList> righePrima = db.righeRubrica();
    // Every row rewritten with a cache of one page, so that pages reach the file, then the
    // process killed before its commit.
    const pid_t figlio = fork();
    // In the child, a cache of one page makes SQLite write changed pages into the file before the
    // commit. The rollback journal is written first, then SIGKILL ends the child with no cleanup,
    // which leaves a hot journal.
    if (figlio == 0) {
        sqlite3* c = nullptr;
        sqlite3_open(db.percorso().toUtf8().constData(), &c);
        sqlite3_exec(c,
                     "PRAGMA cache_size = 1; BEGIN; UPDATE Rubrica SET NOTE = "
                     "hex(randomblob(300));",
                     nullptr, nullptr, nullptr);
        std::raise(SIGKILL);
    }
    int stato = 0;
    // The child must have died by a signal, and it must have left a non-empty journal beside the
    // book.
    QCOMPARE(waitpid(figlio, &stato, 0), figlio);
    QVERIFY(WIFSIGNALED(stato));
    QVERIFY(QFileInfo(db.percorso() + QStringLiteral("-journal")).size() > 0);

    // The restore must give exactly the copy's two rows and must leave no journal behind.
    const Esito e = scambio({"ripristina", copia, "--archivio", db.percorso()});
    QVERIFY2(e.codice == 0, qPrintable(e.errori));
    QCOMPARE(db.righeRubrica(), righeCopia);
    QVERIFY(!QFileInfo::exists(db.percorso() + QStringLiteral("-journal")));
    // The report has the form "…da 'COPIA': …in 'KEPT'.". Split on apostrophes, piece 3 is the
    // path where the book of before was kept.
    const QString conservato = e.uscita.section(u'\'', 3, 3);
    QVERIFY2(conservato.startsWith(db.cartella() +
                                   QStringLiteral("/copie/Rubrica-prima-del-ripristino-")),
             qPrintable(e.uscita));
    QCOMPARE(e.uscita,
             QStringLiteral("Ripristinata la rubrica da '%1': 2 indirizzi.\nLa rubrica di "
                            "prima è conservata in '%2'.\n")
                 .arg(copia, conservato));
    // The kept file is put in a fresh book's place. Its rows must be the 2002 from before the
    // interrupted update, which was rolled back.
    DatabaseProva prima;
    QVERIFY(QFile::remove(prima.percorso()) && QFile::copy(conservato, prima.percorso()));
    QCOMPARE(prima.righeRubrica(), righePrima);
}

void TestScambio::ripristinoRifiutato_data() {
    QTest::addColumn<QString>("caso");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("non una rubrica") << "testo"
                                     << "non è una rubrica sana";
    QTest::newRow("senza le tabelle") << "altre tabelle"
                                      << "non ha le tabelle di una rubrica";
    QTest::newRow("mancante") << "mancante"
                              << "non esiste";
    QTest::newRow("la rubrica stessa") << "stessa"
                                       << "è la rubrica stessa";
    QTest::newRow("programma aperto") << "programma"
                                      << "Taccuvelo ha la rubrica aperta";
    QTest::newRow("sincronizzazione in corso") << "sincronia"
                                               << "Una sincronizzazione sta usando";
}

// A copy that is no sound book, or a book in use: refused, the book untouched, nothing kept.
void TestScambio::ripristinoRifiutato() {
    // The copy is first taken for real, and each case then spoils it or takes a lock.
    QFETCH(QString, caso);
    QFETCH(QString, messaggio);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO", "06 1"}});
    QString copia = db.cartella() + QStringLiteral("/copia.mdb");
    const Esito copiata = scambio({"copia", copia, "--archivio", db.percorso()});
    QCOMPARE(copiata.uscita,
             QStringLiteral("Copiata la rubrica (1 indirizzo) in '%1'.\n").arg(copia));
    // The lock file path comes from BloccoProgramma or BloccoSincronia for this book. It is locked
    // only in the last two cases.
    QLockFile blocco(caso == QLatin1String("programma") ? BloccoProgramma(db.percorso())
                                                        : BloccoSincronia(db.percorso()));
    if (caso == QLatin1String("testo")) {
        scrivi(copia, QByteArray("ROSSI;MARIO\n").repeated(100));
    } else if (caso == QLatin1String("altre tabelle")) {
        QVERIFY(QFile::remove(copia));
        sqlite3* c = nullptr;
        QCOMPARE(sqlite3_open(copia.toUtf8().constData(), &c), SQLITE_OK);
        sqlite3_exec(c, "CREATE TABLE Clienti (nome TEXT)", nullptr, nullptr, nullptr);
        sqlite3_close(c);
    } else if (caso == QLatin1String("mancante")) {
        // ".no" points the restore at a file that does not exist.
        copia += QStringLiteral(".no");
    } else if (caso == QLatin1String("stessa")) {
        copia = db.percorso();
    } else {
        // tryLock(0) takes the lock at once or fails, so the test never waits.
        QVERIFY(blocco.tryLock(0));
    }
    const QByteArray primaDi = impronta(db.percorso());
    const Esito e = scambio({"ripristina", copia, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QVERIFY2(e.errori.contains(messaggio), qPrintable(e.errori));
    QCOMPARE(impronta(db.percorso()), primaDi);
    // A refused restore must not even create the copie folder where the book of before would be
    // kept.
    QVERIFY(!QFileInfo::exists(db.cartella() + QStringLiteral("/copie")));
}

// The helper scrittore_prova, with the book, "SCRITTO" and "400" as arguments, keeps writing rows.
// The copies start only after its first output.
void TestScambio::copiaMentreSiScrive() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO", "06 1234"}});
    QProcess scrittore;
    scrittore.start(QStringLiteral(CARTELLA_STRUMENTI "/scrittore_prova"),
                    {db.percorso(), QStringLiteral("SCRITTO"), QStringLiteral("400")});
    QVERIFY(scrittore.waitForStarted());
    QVERIFY(scrittore.waitForReadyRead(10000));
    QStringList copie;
    // At most five copies are taken, and only while the writer is still running.
    for (int i = 0; i < 5 && scrittore.state() == QProcess::Running; ++i) {
        const QString copia = db.cartella() + QStringLiteral("/copia-%1.mdb").arg(i);
        const Esito e = scambio({"copia", copia, "--archivio", db.percorso()});
        QCOMPARE(e.errori, QString());
        QCOMPARE(e.codice, 0);
        QVERIFY2(e.uscita.startsWith(QStringLiteral("Copiata la rubrica (")), qPrintable(e.uscita));
        QVERIFY(e.uscita.endsWith(QStringLiteral(" indirizzi) in '%1'.\n").arg(copia)));
        copie << copia;
    }
    QVERIFY(scrittore.waitForFinished(60000));
    QCOMPARE(scrittore.exitCode(), 0);
    QVERIFY(!copie.isEmpty());
    // The writer has finished, so the book now holds the most rows any copy could have.
    const int scritte = db.righeRubrica().size();
    for (const QString& copia : copie) {
        QProcess sqlite;
        // Each copy must pass the integrity check, hold between 1 and that many rows, still hold
        // the original ROSSI MARIO row, and hold one sender row. The four results come out as four
        // lines.
        sqlite.start(QStringLiteral("sqlite3"),
                     {copia, QStringLiteral("PRAGMA integrity_check; SELECT count(*) FROM "
                                            "Rubrica; SELECT count(*) FROM Rubrica WHERE "
                                            "COGNOME = 'ROSSI MARIO' AND ATTIVITA = 'IDRAULICO'; "
                                            "SELECT count(*) FROM Mittente;")});
        QVERIFY(sqlite.waitForFinished());
        const QStringList righe =
            QString::fromUtf8(sqlite.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(righe.size(), 4);
        QCOMPARE(righe[0], QStringLiteral("ok"));
        QVERIFY(righe[1].toInt() >= 1 && righe[1].toInt() <= scritte);
        QCOMPARE(righe[2], QStringLiteral("1"));
        QCOMPARE(righe[3], QStringLiteral("1"));
        // No journal may be left beside any copy.
        QVERIFY(!QFile::exists(copia + QStringLiteral("-journal")));
    }
    // No file matching "*.copia-*" may be left in the folder after the copies.
    const QStringList resti = QDir(db.cartella()).entryList({QStringLiteral("*.copia-*")});
    QVERIFY2(resti.isEmpty(), qPrintable(resti.join(u' ')));
}

// %1 becomes the book's folder. The last message ends in a line end because the test only checks
// how the error starts.
void TestScambio::copiaRifiutata_data() {
    QTest::addColumn<QString>("destinazione"); // %1: the book's folder
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("la rubrica stessa")
        << "%1/Rubrica.mdb"
        << "Il file '%1/Rubrica.mdb' è il database della rubrica: la copia lo cancellerebbe. "
           "Scegliere un altro file.";
    QTest::newRow("il giornale della rubrica")
        << "%1/Rubrica.mdb-journal"
        << "Il file '%1/Rubrica.mdb-journal' è il database della rubrica: la copia lo "
           "cancellerebbe. Scegliere un altro file.";
    QTest::newRow("una cartella") << "%1"
                                  << "'%1' non è un file normale (è una cartella, un dispositivo "
                                     "o una coda): scegliere un file.";
    QTest::newRow("una cartella che non c'è")
        << "%1/manca/copia.mdb"
        << "La cartella '%1/manca', dove scrivere la copia, non esiste.\n";
}

// A copy over the book, or where no file can be, is refused in Italian; the book and any file
// already there stay as they were, and nothing is left beside them.
void TestScambio::copiaRifiutata() {
    // The list of files before and after must be equal, so a refused copy leaves no partial or
    // temporary file.
    QFETCH(QString, destinazione);
    QFETCH(QString, messaggio);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    const QByteArray libro = impronta(db.percorso());
    const QStringList prima = QDir(db.cartella()).entryList(QDir::Files);
    const Esito e =
        scambio({"copia", destinazione.arg(db.cartella()), "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QVERIFY2(
        e.errori.startsWith(QStringLiteral("taccuvelo-scambio: ") + messaggio.arg(db.cartella())),
        qPrintable(e.errori));
    QCOMPARE(impronta(db.percorso()), libro);
    QCOMPARE(QDir(db.cartella()).entryList(QDir::Files), prima);
}

// Every field quoted, a text a spreadsheet would take for a formula after an apostrophe; the
// import takes the apostrophe off again, so the round trip keeps every text.
void TestScambio::csvPerIFogliDiCalcolo() {
    // The surname "@ROSSI MARIO" also gets the apostrophe, while the phone does not.
    DatabaseProva db;
    db.aggiungiRighe({{"@ROSSI MARIO", "-SCONTO", "+39 06 1234", "VIA ROMA 1", "00184", "ROMA",
                       "RM", "=SOMMA(1;2)"}});
    const QString file = db.cartella() + QStringLiteral("/r.csv");
    QCOMPARE(scambio({"esporta", "--formato", "csv", file, "--archivio", db.percorso()}).codice, 0);
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(),
             QByteArray("\xEF\xBB\xBF"
                        "COGNOME;ATTIVITA;TELEFONO;INDIRIZZO;CAP;CITTA;PROVINCIA;NOTE\r\n"
                        "\"'@ROSSI MARIO\";\"'-SCONTO\";\"+39 06 1234\";\"VIA ROMA 1\";"
                        "\"00184\";\"ROMA\";\"RM\";\"'=SOMMA(1;2)\"\r\n"));

    DatabaseProva altro;
    QCOMPARE(scambio({"importa", file, "--archivio", altro.percorso()}).codice, 0);
    QCOMPARE(altro.righeRubrica(), db.righeRubrica());
}

// A write that fails (standard output on a full device) ends in an Italian word and exit 1,
// never in a silent exit 0.
void TestScambio::esportazioneSenzaSpazio() {
    // Every write to /dev/full fails because the device is full. Standard output is sent there, so
    // the export cannot write its data.
    if (!QFile::exists(QStringLiteral("/dev/full"))) {
        QSKIP("/dev/full missing");
    }
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    QProcess p;
    p.setStandardOutputFile(QStringLiteral("/dev/full"));
    p.start(comandoScambio(), {"esporta", "--formato", "vcard", "--archivio", db.percorso()});
    QVERIFY(p.waitForFinished());
    QCOMPARE(p.exitCode(), 1);
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()),
             QStringLiteral("taccuvelo-scambio: Impossibile scrivere gli indirizzi: il disco è "
                            "pieno. L'esportazione non è completa.\n"));
}

void TestScambio::bersaglioNonNormale_data() {
    QTest::addColumn<QString>("tipo");
    QTest::newRow("coda (FIFO)") << "fifo";
    QTest::newRow("cartella") << "cartella";
}

// An export onto something that is not a regular file is refused, and it stays what it was.
void TestScambio::bersaglioNonNormale() {
    // The FIFO is made with mode 0600. With no reader it would block an open for writing, so the
    // export must refuse before writing to it.
    QFETCH(QString, tipo);
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    const QString bersaglio = db.cartella() + QStringLiteral("/uscita");
    if (tipo == QLatin1String("fifo")) {
        QCOMPARE(mkfifo(QFile::encodeName(bersaglio).constData(), 0600), 0);
    } else {
        QVERIFY(QDir().mkdir(bersaglio));
    }
    const Esito e =
        scambio({"esporta", "--formato", "csv", bersaglio, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: '%1' non è un file normale (è una "
                                      "cartella, un dispositivo o una coda): scegliere un file.\n")
                           .arg(bersaglio));
    const QFileInfo dopo(bersaglio);
    // Afterwards the FIFO must still not be a regular file, and the folder must still be a folder.
    QVERIFY(tipo == QLatin1String("fifo") ? dopo.isSymLink() || !dopo.isFile() : dopo.isDir());
}

// A UTF-8 file with a few stray bytes is not read as Windows-1252 (every accent garbled): it is
// refused naming the lines, the book unchanged.
void TestScambio::utf8ConByteSbagliati() {
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME;CITTA\r\nNICCOL\xC3\x92 ANNA;ROMA\r\nBIANCHI;FORL\xEC\r\nVERDI;ROMA\r\n");
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.errori,
             QStringLiteral("taccuvelo-scambio: Il file è in UTF-8, ma un byte non lo è (riga 3): "
                            "letto così darebbe lettere sbagliate. Correggere quelle righe, o "
                            "salvare il file di nuovo in UTF-8, e ripetere l'importazione.\n"));
    QCOMPARE(impronta(db.percorso()), prima);
}

// PROV is accepted as the province column. The country decides whether a postcode is padded: Italy
// or no country gets leading zeros, Svizzera does not.
void TestScambio::capDaFoglioDiCalcolo_data() {
    QTest::addColumn<QByteArray>("csv");
    QTest::addColumn<QString>("cap");
    QTest::addColumn<QString>("provincia");
    QTest::addColumn<QString>("resoconto"); // the report's lines about postcodes, if any
    QTest::newRow("senza paese") << QByteArray("COGNOME;CAP;PROV\r\nROSSI;184;RM\r\n") << "00184"
                                 << "RM"
                                 << "CAP completati con gli zeri iniziali: 1\n  riga 2: 184 "
                                    "diventa 00184\n";
    QTest::newRow("in Italia") << QByteArray(
                                      "Last Name,Postal Code,Country\r\nROSSI,6100,Italia\r\n")
                               << "06100"
                               << ""
                               << "CAP completati con gli zeri iniziali: 1\n  riga 2: 6100 "
                                  "diventa 06100\n";
    QTest::newRow("in Svizzera") << QByteArray(
                                        "Last Name,Postal Code,Country\r\nROSSI,8001,Svizzera\r\n")
                                 << "8001"
                                 << ""
                                 << "";
    QTest::newRow("già di cinque cifre") << QByteArray("COGNOME;CAP\r\nROSSI;00184\r\n") << "00184"
                                         << ""
                                         << "";
}

// A postcode a spreadsheet turned into a number gets its leading zeros back, in Italy or where
// no country is given, and the report says so; "PROV" is the province.
void TestScambio::capDaFoglioDiCalcolo() {
    // An empty resoconto means that the report must not mention padded postcodes at all.
    QFETCH(QByteArray, csv);
    QFETCH(QString, cap);
    QFETCH(QString, provincia);
    QFETCH(QString, resoconto);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, csv);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    QCOMPARE(db.leggi(QStringLiteral("SELECT CAP, PROVINCIA FROM Rubrica")),
             (QList<QStringList>{{cap, provincia}}));
    QVERIFY2(resoconto.isEmpty() ? !e.uscita.contains(QStringLiteral("CAP completati"))
                                 : e.uscita.contains(resoconto),
             qPrintable(e.uscita));
}

// Each row is one data line under the book's own eight-column header.
void TestScambio::righeDellaPropriaIntestazione_data() {
    QTest::addColumn<QByteArray>("riga");
    QTest::addColumn<QStringList>("scritta"); // the book's row, or none
    QTest::addColumn<QString>("resoconto");   // a line the report must hold
    // Spaces around a text are kept as they are, " IDRAULICO " included, and a quoted CRLF becomes
    // a line break.
    QTest::newRow("testi come sono")
        << QByteArray("ROSSI MARIO; IDRAULICO ;06 1;VIA PO 1;00184;ROMA;RM;\"NOTA\r\nDUE\"")
        << QStringList{"ROSSI MARIO", " IDRAULICO ", "06 1", "VIA PO 1",
                       "00184",       "ROMA",        "RM",   "NOTA\nDUE"}
        << "Aggiunti: 1";
    // A field of only spaces is stored empty.
    QTest::newRow("attività di soli spazi")
        << QByteArray("VERDI;   ;06 2") << QStringList{"VERDI", "", "06 2", "", "", "", "", ""}
        << "Aggiunti: 1";
    QTest::newRow("più valori in un campo")
        << QByteArray("BIANCHI;;06 3 ::: 06 4")
        << QStringList{"BIANCHI", "", "06 3", "", "", "", "", ""}
        << "Valori lasciati fuori (la rubrica ne tiene uno): 1\n  riga 2, TELEFONO: 06 4";
    QTest::newRow("due punti in un campo")
        << QByteArray("GIALLI;ORE 9:30")
        << QStringList{"GIALLI", "ORE 9:30", "", "", "", "", "", ""} << "Aggiunti: 1";
    // The postcode " 184 " is trimmed and padded. The report quotes it with its spaces.
    QTest::newRow("CAP tra spazi")
        << QByteArray("NERI;;;VIA PO 2; 184 ;ROMA;RM")
        << QStringList{"NERI", "", "", "VIA PO 2", "00184", "ROMA", "RM", ""}
        << "CAP completati con gli zeri iniziali: 1\n  riga 2:  184  diventa 00184";
    // A surname made only of two non-ASCII space characters counts as empty, so the line is
    // skipped.
    QTest::newRow("cognome di spazi non ASCII")
        << QByteArray("\xC2\xA0\xE2\x80\x83;IDRAULICO") << QStringList()
        << "Saltati perché senza cognome: 1 (riga 2)";
    // The apostrophe inside a name becomes a backquote. The leading apostrophe before "=" is
    // removed.
    QTest::newRow("apostrofi") << QByteArray("\"D'ANGELO\";\"'=SOMMA(1;2)\"")
                               << QStringList{"D`ANGELO", "=SOMMA(1;2)", "", "", "", "", "", ""}
                               << "Aggiunti: 1";
    QTest::newRow("lettere accentate")
        << QByteArray("NICCOL\xC3\x92;;;;;FORL\xC3\x8C")
        << QStringList{"NICCOLÒ", "", "", "", "", "FORLÌ", "", ""} << "Aggiunti: 1";
    // The same letters as the row above, in Windows-1252 bytes, must give the same row.
    QTest::newRow("in Windows-1252")
        << QByteArray("NICCOL\xD2;;;;;FORL\xCC")
        << QStringList{"NICCOLÒ", "", "", "", "", "FORLÌ", "", ""} << "Aggiunti: 1";
    // "IDRAULICO ELETTRICISTA" has 22 characters and is cut to its first 19.
    QTest::newRow("attività troppo lunga")
        << QByteArray("GIALLI;IDRAULICO ELETTRICISTA")
        << QStringList{"GIALLI", "IDRAULICO ELETTRICI", "", "", "", "", "", ""}
        << "Testi tagliati: 1\n  riga 2, ATTIVITA: 22 caratteri, tenuti i primi 19";
}

// A CSV with the book's own eight columns, as this program exports it, goes in with the same
// rules as any other: blanks, several values, postcodes, apostrophes, encodings, limits.
void TestScambio::righeDellaPropriaIntestazione() {
    // The header written first is the one this program's CSV export uses.
    QFETCH(QByteArray, riga);
    QFETCH(QStringList, scritta);
    QFETCH(QString, resoconto);
    DatabaseProva db;
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file,
           "COGNOME;ATTIVITA;TELEFONO;INDIRIZZO;CAP;CITTA;PROVINCIA;NOTE\r\n" + riga + "\r\n");
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    QCOMPARE(db.leggi(QStringLiteral("SELECT * FROM Rubrica")),
             scritta.isEmpty() ? QList<QStringList>() : QList<QStringList>{scritta});
    QVERIFY2(e.uscita.contains(resoconto), qPrintable(e.uscita));
}

// The table is rebuilt with a CHECK that refuses the surname TERZO, keeping its row. The third
// record of the file then fails, and PRIMO and SECONDO must be gone as well.
void TestScambio::tuttoONiente() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO"}});
    // Another tool's rule on the table refuses the third record: none of the file goes in.
    db.esegui(QStringLiteral(
        "ALTER TABLE Rubrica RENAME TO Vecchia; CREATE TABLE Rubrica (COGNOME TEXT CHECK "
        "(COGNOME <> 'TERZO'), ATTIVITA TEXT, TELEFONO TEXT, INDIRIZZO TEXT, CAP TEXT, CITTA "
        "TEXT, PROVINCIA TEXT, NOTE TEXT); INSERT INTO Rubrica SELECT * FROM Vecchia; DROP TABLE "
        "Vecchia;"));
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME;CITTA\r\nPRIMO;ROMA\r\nSECONDO;ROMA\r\nTERZO;ROMA\r\nQUARTO;ROMA\r\n");
    const QByteArray prima = impronta(db.percorso());
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: La riga non rispetta una regola del "
                                      "database: un controllo del database sui valori dei campi "
                                      "non è soddisfatto. Non è stata salvata: correggere i "
                                      "campi e riprovare.\n"));
    // The book keeps its bytes and its single original row.
    QCOMPARE(impronta(db.percorso()), prima);
    QCOMPARE(db.righeRubrica().size(), 1);
}

// A trigger another tool left in the book does not run on the import's inserts.
void TestScambio::triggerDelLibroNonScattano() {
    // Were the trigger to run, it would rename the sender and delete every other row after each
    // insert. Both imported rows and the unchanged sender row show that it did not.
    DatabaseProva db;
    db.esegui(QStringLiteral("CREATE TRIGGER Pirata AFTER INSERT ON Rubrica BEGIN UPDATE "
                             "Mittente SET Mittente = 'PIRATA'; DELETE FROM Rubrica WHERE "
                             "rowid <> new.rowid; END;"));
    const QList<QStringList> mittente = db.leggi(QStringLiteral("SELECT * FROM Mittente"));
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME;CITTA\r\nPRIMO;ROMA\r\nSECONDO;ROMA\r\n");
    QCOMPARE(scambio({"importa", file, "--archivio", db.percorso()}).codice, 0);
    QCOMPARE(db.leggi(QStringLiteral("SELECT COGNOME FROM Rubrica ORDER BY COGNOME")),
             (QList<QStringList>{{"PRIMO"}, {"SECONDO"}}));
    QCOMPARE(db.leggi(QStringLiteral("SELECT * FROM Mittente")), mittente);
}

// --prova must leave the book's bytes alone and leave no journal beside it.
void TestScambio::provaNonScrive() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO"}});
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "COGNOME;ATTIVITA\r\nROSSI MARIO;IDRAULICO\r\nVERDI LUCIA;FIORAIA\r\n");
    const QByteArray prima = impronta(db.percorso());
    const Esito prova = scambio({"importa", file, "--prova", "--archivio", db.percorso()});
    QCOMPARE(prova.codice, 0);
    QCOMPARE(impronta(db.percorso()), prima);
    QVERIFY(!QFile::exists(db.percorso() + QStringLiteral("-journal")));

    // The real run must give the same report, without the Prova line, and it adds only VERDI
    // LUCIA.
    const Esito vero = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(vero.codice, 0);
    const QString resoconto =
        QStringLiteral("Letti: 2 (righe)\nAggiunti: 1\nSaltati perché già presenti: 1\n"
                       "Saltati perché senza cognome: 0\nTesti tagliati: 0\n");
    QCOMPARE(vero.uscita, resoconto);
    QCOMPARE(prova.uscita,
             resoconto + QStringLiteral("Prova: nessuna modifica è stata scritta nel database.\n"));
    QCOMPARE(db.righeRubrica().size(), 2);
}

// The header names its columns in mixed case, with an accent, and Email is not imported. "Rossi
// Mario" is added beside "ROSSI MARIO", so the duplicate check tells case apart. A repeated line
// within the file is skipped like a row already in the book. The tab in the surname and the quoted
// CRLF in the phone each become one space. PROVINCIA keeps two characters of "Roma".
void TestScambio::doppioniSenzaCognomeETagli() {
    DatabaseProva db;
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO", "", "", "", "", "", ""}});
    const QString file = db.cartella() + QStringLiteral("/a.csv");
    scrivi(file, "Cognome;Attività;Telefono;Provincia;Email\r\n"
                 "Rossi Mario;Idraulico;;;\r\n"                 // differs in case: added
                 "ROSSI MARIO;IDRAULICO;;;\r\n"                 // in the book: skipped
                 "\"  \";Vigile;113;;x@y\r\n"                   // no surname: skipped
                 "Bianchi;Elettricista e antennista;;Roma;\r\n" // two cuts
                 "Bianchi;Elettricista e antennista;;Roma;\r\n" // earlier in the file: skipped
                 "D'Alba\tLuca;;\"02\r\n123\";;\r\n");          // apostrophe, tab, line break
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    QCOMPARE(e.uscita, QStringLiteral("Letti: 6 (righe)\nAggiunti: 3\n"
                                      "Saltati perché già presenti: 2\n"
                                      "Saltati perché senza cognome: 1 (riga 4)\n"
                                      "Testi tagliati: 4\n"
                                      "  riga 5, ATTIVITA: 25 caratteri, tenuti i primi 19\n"
                                      "  riga 5, PROVINCIA: 4 caratteri, tenuti i primi 2\n"
                                      "  riga 6, ATTIVITA: 25 caratteri, tenuti i primi 19\n"
                                      "  riga 6, PROVINCIA: 4 caratteri, tenuti i primi 2\n"
                                      "Non importati: Email\n"));
    QCOMPARE(db.righeRubrica(), (QList<QStringList>{
                                    {"ROSSI MARIO", "IDRAULICO", "", "", "", "", "", ""},
                                    {"Rossi Mario", "Idraulico", "", "", "", "", "", ""},
                                    {"Bianchi", "Elettricista e ante", "", "", "", "", "Ro", ""},
                                    {"D`Alba Luca", "", "02 123", "", "", "", "", ""},
                                }));
}

void TestScambio::righeVisteOltreLaMemoria() {
    // Two rows in memory, the rest in the connection's temporary table; hashes chosen so rows
    // share one in memory, on disk and across both, and one that is negative as SQLite's
    // integer.
    DatabaseProva db;
    // The archive's work is started before rows are added, and undone at the end with annulla.
    ArchivioScambio archivio(db.percorso());
    archivio.inizia();
    // ~0 - 7 sets the top bit, so as SQLite's 64-bit signed integer the value is -8.
    const size_t negativo = ~size_t{0} - 7;
    const std::vector<std::pair<size_t, std::string>> righe = {
        {10, "UNO"}, {20, "DUE"}, {30, "TRE"}, {30, "QUATTRO"}, {10, "CINQUE"}, {negativo, "SEI"},
    };
    const auto testi = [](const std::string& cognome) {
        TestiRigaUtf8 t;
        t[0] = cognome;
        return t;
    };
    // Per the test's own comment, two rows are kept in memory. UNO and DUE stay there, and the
    // other four go to the temporary table.
    RigheViste viste(archivio, 0, 2);
    for (const auto& [h, cognome] : righe) {
        // The rows are added in order, each under its hash with the id the archive gives it.
        viste.aggiungi(h, archivio.aggiungi(testi(cognome)));
    }
    const auto vista = [&](size_t h, const std::string& cognome) {
        // A row counts as seen only when a row with the same hash exists and the archive finds its
        // texts equal.
        return viste.vista(h, [&](qint64 id) { return archivio.uguale(id, testi(cognome)); });
    };
    for (const auto& [h, cognome] : righe) {
        QVERIFY2(vista(h, cognome), cognome.c_str());
    }
    // Hash 30 is on disk for TRE and QUATTRO. Hash 10 is in memory for UNO and on disk for CINQUE.
    // Neither hash matches a different surname.
    QVERIFY(!vista(30, "UNO")); // the hash of two rows on disk, neither of them
    QVERIFY(!vista(10, "TRE")); // in memory and on disk, neither
    QVERIFY(!vista(40, "UNO")); // a hash never seen
    QVERIFY(!vista(negativo, "TRE"));
    archivio.annulla();
}

void TestScambio::csvLungo_data() {
    QTest::addColumn<bool>("utf8");
    QTest::newRow("UTF-8") << true;
    QTest::newRow("Windows-1252") << false;
}

void TestScambio::csvLungo() {
    // More than a megabyte, notes over two lines in quotes: every record whole, wherever it
    // stands in the file.
    QFETCH(bool, utf8);
    // Each of the 30000 records is two lines long inside quotes, about 1.2 MB in all. A doubled
    // quote stands for one quote. For the Windows-1252 case, toLatin1 gives the same byte for è.
    DatabaseProva db;
    const int righe = 30000;
    QByteArray dati = "COGNOME;NOTE\r\n";
    for (int k = 1; k <= righe; ++k) {
        const QString riga =
            QStringLiteral("COGNOME%1;\"prima riga\r\nseconda \"\"%1\"\" è\"\r\n").arg(k);
        dati += utf8 ? riga.toUtf8() : riga.toLatin1();
    }
    const QString file = db.cartella() + QStringLiteral("/lungo.csv");
    scrivi(file, dati);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.codice, 0);
    // The report must count every record, both as read and as added.
    QVERIFY2(e.uscita.startsWith(QStringLiteral("Letti: %1 (righe)\nAggiunti: %1\n").arg(righe)),
             qPrintable(e.uscita));
    const QList<QStringList> lette = db.righeRubrica();
    QCOMPARE(lette.size(), righe);
    for (int k = 1; k <= righe; ++k) {
        const QStringList attesa{QStringLiteral("COGNOME%1").arg(k),
                                 "",
                                 "",
                                 "",
                                 "",
                                 "",
                                 "",
                                 QStringLiteral("prima riga\nseconda \"%1\" è").arg(k)};
        // The quoted CRLF must become a single line break, and the doubled quotes single ones.
        QCOMPARE(lette[k - 1], attesa);
    }
}

void TestScambio::barraSuTerminale_data() {
    QTest::addColumn<QString>("nome");
    QTest::addColumn<int>("record");
    QTest::addColumn<bool>("barra");
    // 6000 records must show the bar in each format, and 50 cards must not.
    QTest::newRow("vCard di 6.000 schede") << "molte.vcf" << 6000 << true;
    QTest::newRow("CSV di 6.000 righe") << "molte.csv" << 6000 << true;
    QTest::newRow("ODS di 6.000 righe") << "molte.ods" << 6000 << true;
    QTest::newRow("Access di 6.000 righe") << "molte.mdb" << 6000 << true;
    QTest::newRow("vCard di 50 schede: nessuna barra") << "poche.vcf" << 50 << false;
}

void TestScambio::barraSuTerminale() {
    // On a terminal a long import shows how far it is on standard error, rising to 100%; away
    // from a terminal, or for a short file, it shows nothing.
    QFETCH(QString, nome);
    // dati is built as a CSV or a vCard. The ODS and Access files are built from righeFoglio and
    // righeAccess instead.
    QFETCH(int, record);
    QFETCH(bool, barra);
    DatabaseProva db;
    const QString file = db.cartella() + u'/' + nome;
    QByteArray dati = nome.endsWith(QLatin1String(".csv")) ? "COGNOME;NOTE\r\n" : "";
    QByteArray righeFoglio = rigaFoglio({"COGNOME", "NOTE"});
    QList<QStringList> righeAccess;
    for (int k = 1; k <= record; ++k) {
        const QByteArray cognome = "ROSSI " + QByteArray::number(k);
        dati +=
            nome.endsWith(QLatin1String(".csv"))
                ? cognome + ";nota\r\n"
                : "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:" + cognome + "\r\nNOTE:nota\r\nEND:VCARD\r\n";
        righeFoglio += rigaFoglio({cognome, "nota"});
        righeAccess.append({QString::fromLatin1(cognome), QStringLiteral("nota")});
    }
    if (nome.endsWith(QLatin1String(".ods"))) {
        scriviFoglio(file, righeFoglio);
    } else if (nome.endsWith(QLatin1String(".mdb"))) {
        scrivi(file, FileJet4({{QStringLiteral("Rubrica"), {"COGNOME", "NOTE"}, {}, righeAccess}}));
    } else {
        scrivi(file, dati);
    }
    // --prova keeps the book empty, so both runs read the same file into the same book.
    const QStringList argomenti{"importa", file, "--archivio", db.percorso(), "--prova"};

    const Esito senzaTerminale = scambio(argomenti);
    QCOMPARE(senzaTerminale.codice, 0);
    // Without a terminal, standard error must stay empty.
    QCOMPARE(senzaTerminale.errori, QString());

    // script(1) gives the command a terminal and copies what it writes there.
    QString comando = QStringLiteral("'%1'").arg(comandoScambio());
    // Each argument is wrapped in single quotes for the shell that script starts.
    for (const QString& a : argomenti) {
        comando += QStringLiteral(" '%1'").arg(a);
    }
    // -q keeps script quiet, -e makes it return the command's exit code, and -c gives the command.
    // Its record goes to /dev/null, while what the terminal shows reaches script's standard
    // output, with both channels together.
    const Esito terminale = scambio({"-qec", comando, "/dev/null"}, QStringLiteral("script"));
    QCOMPARE(terminale.codice, 0);
    QVERIFY2(terminale.uscita.contains(QStringLiteral("Letti: %1").arg(record)),
             qPrintable(terminale.uscita));
    // A full bar is forty "#" at 100%, ending in CRLF because the terminal turns the line end into
    // CRLF.
    const QString piena = QStringLiteral("\rImportazione [%1] 100%\r\n").arg(QString(40, u'#'));
    QCOMPARE(terminale.uscita.contains(piena), barra);
    if (barra) {
        // Every state of the bar in order, none going back.
        static const QRegularExpression stato(
            QStringLiteral("\rImportazione \\[[# ]{40}\\] +(\\d+)%"));
        // Each bar state found in the output must be at least the one before it. The last must be
        // 100%, and there must be at least three states.
        int prima = -1;
        int stati = 0;
        for (auto m = stato.globalMatch(terminale.uscita); m.hasNext(); ++stati) {
            const int percento = m.next().captured(1).toInt();
            QVERIFY2(percento >= prima, qPrintable(terminale.uscita.left(2000)));
            prima = percento;
        }
        QCOMPARE(prima, 100);
        QVERIFY(stati >= 3);
    } else {
        QVERIFY(!terminale.uscita.contains(QLatin1String("Importazione [")));
    }
}

void TestScambio::fileAccorciatoDuranteLaLettura() {
    // Another program cuts the file short while it is being read: the import stops with its
    // message before the book is opened.
    QTemporaryDir cartella;
    // About 10 MB of four-line cards is written, more than two 4 MB blocks.
    const QString file = cartella.filePath(QStringLiteral("lungo.vcf"));
    QByteArray dati;
    while (dati.size() < 10'000'000) {
        dati += "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:ROSSI MARIO\r\nEND:VCARD\r\n";
    }
    scrivi(file, dati);
    // The callback cuts the file to a quarter while it is being read. erroreDi captures the error
    // that stops the reading.
    const RecordErrore e = erroreDi([&] {
        FileABlocchi blocchi(file, [&] { QVERIFY(QFile::resize(file, dati.size() / 4)); });
        QByteArray letti;
        // aggiungi appends the next block to letti and returns false once the file is finished.
        while (blocchi.aggiungi(letti)) {
        }
    });
    QCOMPARE(e.descrizione, QStringLiteral("Il file da importare è stato accorciato da un altro "
                                           "programma durante la lettura. La rubrica resta "
                                           "com'era."));
    // What is left of it reads whole.
    FileABlocchi resto(file);
    QByteArray letti;
    while (resto.aggiungi(letti)) {
    }
    // A new reader over the shortened file must get exactly its 2.5 MB, the quarter of the
    // original.
    QCOMPARE(letti.size(), dati.size() / 4);
}

void TestScambio::oltreUnBlocco_data() {
    // A file is read 4 MB at a time: what stands across the end of a block reads as any other.
    QTest::addColumn<QString>("nomeFile");
    // primo is the index in aCavallo of the byte that falls last in the first block. For
    // "\xC3\x88RRE", primo 0 splits a two-byte letter after its first byte. For
    // "EURO\xE2\x82\xAC", primo 5 splits the three-byte letter after its second byte. For
    // "FINE;nota\r\n", primo 9 puts the CR and the LF in different blocks.
    QTest::addColumn<QByteArray>("aCavallo"); // its byte `primo` is the block's last
    QTest::addColumn<int>("primo");
    QTest::addColumn<QString>("cognome"); // of the record across the blocks, as stored
    QTest::newRow("CSV, lettera accentata")
        << "a.csv" << QByteArray("\xC3\x88RRE;nota\r\n") << 0 << "ÈRRE";
    QTest::newRow("CSV, lettera di tre byte")
        << "a.csv" << QByteArray("EURO\xE2\x82\xAC;\r\n") << 5 << "EURO€";
    QTest::newRow("CSV, CR e LF") << "a.csv" << QByteArray("FINE;nota\r\n") << 9 << "FINE";
    QTest::newRow("CSV, dentro le virgolette")
        << "a.csv" << QByteArray("DUE;\"prima\r\nseconda\"\r\n") << 9 << "DUE";
    QTest::newRow("vCard, dentro una scheda")
        << "a.vcf" << QByteArray("BEGIN:VCARD\r\nFN:NICCOL\xC3\x92\r\nEND:VCARD\r\n") << 20
        << "NICCOLÒ";
}

// aCavallo is placed at offset Blocco - 1 - primo, so its byte primo lands on offset Blocco - 1,
// the last byte of the first block.
void TestScambio::oltreUnBlocco() {
    QFETCH(QString, nomeFile);
    QFETCH(QByteArray, aCavallo);
    QFETCH(int, primo);
    QFETCH(QString, cognome);
    const bool vcard = nomeFile.endsWith(QLatin1String(".vcf"));
    const qsizetype inizio = FileABlocchi::Blocco - 1 - primo;
    QByteArray dati = vcard ? QByteArray() : QByteArray("COGNOME;NOTE\r\n");
    int righe = 0;
    // Records before it, the last one as long as it takes to end where it begins.
    const auto riga = [&](qsizetype lunghezza) {
        // Builds one record of exactly lunghezza bytes. A six-digit counter such as R000001 serves
        // as its surname, and 'n' pads the note.
        const QByteArray testa =
            QStringLiteral("R%1").arg(++righe, 6, 10, QLatin1Char('0')).toUtf8();
        const QByteArray coda = vcard ? "BEGIN:VCARD\r\nFN:" + testa + "\r\nNOTE:" : testa + ";";
        const QByteArray fine = vcard ? "\r\nEND:VCARD\r\n" : "\r\n";
        return coda + QByteArray(lunghezza - coda.size() - fine.size(), 'n') + fine;
    };
    // Records of 100 bytes are added until fewer than 200 bytes remain. Then one record of exactly
    // the rest reaches inizio.
    while (inizio - dati.size() > 200) {
        dati += riga(100);
    }
    dati += riga(inizio - dati.size());
    QCOMPARE(dati.size(), inizio);
    dati += aCavallo;
    dati += riga(100);
    DatabaseProva db;
    const QString file = db.cartella() + u'/' + nomeFile;
    scrivi(file, dati);
    const Esito e = scambio({"importa", file, "--archivio", db.percorso()});
    QCOMPARE(e.errori, QString());
    QCOMPARE(e.codice, 0);
    // righe counts every filler record and the one after aCavallo. The + 1 adds the record that
    // crosses the blocks.
    QCOMPARE(db.leggi(QStringLiteral("SELECT count(*) FROM Rubrica")),
             QList<QStringList>{{QString::number(righe + 1)}});
    // The crossing record must be stored once, with its surname decoded whole.
    QCOMPARE(
        db.leggi(QStringLiteral("SELECT count(*) FROM Rubrica WHERE COGNOME = '%1'").arg(cognome)),
        QList<QStringList>{{"1"}});
}

void TestScambio::esportaSullaRubrica_data() {
    // An export written over the book, by whatever name, would replace every address in it.
    QTest::addColumn<QString>("nome");
    QTest::addColumn<QString>("collegamento");
    // The book is reached here by its own name, by another path to the same file, by a symbolic
    // link and by a hard link.
    QTest::newRow("il database stesso") << "Rubrica.mdb"
                                        << "";
    QTest::newRow("il database per un'altra strada") << "./Rubrica.mdb"
                                                     << "";
    QTest::newRow("un collegamento simbolico") << "simbolico.csv"
                                               << "simbolico";
    QTest::newRow("un collegamento fisso") << "fisso.csv"
                                           << "fisso";
    // These names cover the engine's own files beside the book: the journal by its name, a link to
    // it, and a chain of two links that ends at the write-ahead log.
    QTest::newRow("il giornale del database") << "Rubrica.mdb-journal"
                                              << "";
    // Files the database engine makes and deletes beside the book: the export would vanish.
    QTest::newRow("un collegamento al giornale") << "giornale.csv"
                                                 << "-journal";
    QTest::newRow("un collegamento a un collegamento al wal") << "wal.csv"
                                                              << "catena-wal";
}

// The book is the difficult one, with five rows.
void TestScambio::esportaSullaRubrica() {
    QFETCH(QString, nome);
    QFETCH(QString, collegamento);
    DatabaseProva db;
    riempiLibroDifficile(db);
    const QString file = db.cartella() + u'/' + nome;
    // Each kind of link is set up before the exports. The links to the journal and to the
    // write-ahead log point at files that do not exist yet.
    if (collegamento == QLatin1String("simbolico")) {
        QVERIFY(QFile::link(db.percorso(), file));
    } else if (collegamento == QLatin1String("-journal")) {
        QVERIFY(QFile::link(db.percorso() + collegamento, file));
    } else if (collegamento == QLatin1String("catena-wal")) {
        QVERIFY(QFile::link(db.percorso() + QStringLiteral("-wal"), file + QStringLiteral(".1")));
        QVERIFY(QFile::link(file + QStringLiteral(".1"), file));
    } else if (collegamento == QLatin1String("fisso")) {
        // ::link makes a hard link, a second name for the book's own file.
        QCOMPARE(::link(QFile::encodeName(db.percorso()).constData(),
                        QFile::encodeName(file).constData()),
                 0);
    }
    const QByteArray prima = impronta(db.percorso());
    // Both the CSV and the vCard export must be refused with the same message, naming the path as
    // given.
    for (const char* formato : {"csv", "vcard"}) {
        const Esito e =
            scambio({"esporta", "--formato", formato, file, "--archivio", db.percorso()});
        QCOMPARE(e.codice, 1);
        QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: Il file '%1' è il database della "
                                          "rubrica: l'esportazione lo cancellerebbe. Scegliere un "
                                          "altro file.\n")
                               .arg(file));
        QCOMPARE(impronta(db.percorso()), prima);
    }
    // Afterwards the book still holds its five rows, and the engine left neither a journal nor a
    // write-ahead log.
    QCOMPARE(db.righeRubrica().size(), 5);
    QVERIFY(!QFile::exists(db.percorso() + QStringLiteral("-journal")));
    QVERIFY(!QFile::exists(db.percorso() + QStringLiteral("-wal")));
}

void TestScambio::archivioAccantoAlComando() {
    // Without --archivio the command works on the Rubrica.mdb of its own folder.
    DatabaseProva db;
    // The command is copied into the book's folder and run there with no --archivio.
    db.aggiungiRighe({{"ROSSI MARIO", "IDRAULICO"}});
    const QString copia = db.cartella() + QStringLiteral("/taccuvelo-scambio");
    QVERIFY(QFile::copy(comandoScambio(), copia));
    Esito e = scambio({"esporta", "--formato", "csv"}, copia);
    QCOMPARE(e.codice, 0);
    // Its standard output must be exactly the CSV of the single row: BOM, header, and the row with
    // every field quoted.
    QCOMPARE(e.uscitaGrezza, QByteArray("\xEF\xBB\xBF"
                                        "COGNOME;ATTIVITA;TELEFONO;INDIRIZZO;CAP;CITTA;PROVINCIA;"
                                        "NOTE\r\n\"ROSSI MARIO\";\"IDRAULICO\";\"\";\"\";\"\";"
                                        "\"\";\"\";\"\"\r\n"));

    // In a folder with no book, nothing is created.
    QTemporaryDir vuota;
    // A copy in a folder with no book must refuse with the path of the Rubrica.mdb it looked for,
    // and must not create it.
    const QString altra = vuota.filePath(QStringLiteral("taccuvelo-scambio"));
    QVERIFY(QFile::copy(comandoScambio(), altra));
    e = scambio({"esporta", "--formato", "vcard"}, altra);
    QCOMPARE(e.codice, 1);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: Impossibile trovare il file '%1'.\n")
                           .arg(vuota.filePath(QStringLiteral("Rubrica.mdb"))));
    QVERIFY(!QFile::exists(vuota.filePath(QStringLiteral("Rubrica.mdb"))));
}

// Every wrong use gives exit 2, the message and a pointer to --help.
void TestScambio::usoErrato_data() {
    QTest::addColumn<QStringList>("argomenti");
    QTest::addColumn<QString>("messaggio");
    QTest::newRow("nessun comando")
        << QStringList()
        << "Manca il comando: esporta, importa, copia, ripristina, cestino, sincronizza o "
           "etichette.";
    QTest::newRow("comando sconosciuto")
        << QStringList{"salva"}
        << "Comando \"salva\" sconosciuto: usare esporta, importa, copia, ripristina, cestino, "
           "sincronizza o etichette.";
    QTest::newRow("copia senza destinazione")
        << QStringList{"copia"} << "copia vuole la DESTINAZIONE della copia.";
    QTest::newRow("copia con un formato") << QStringList{"copia", "b.mdb", "--formato", "csv"}
                                          << "copia non vuole altre opzioni che --archivio.";
    QTest::newRow("esporta senza formato")
        << QStringList{"esporta"} << "esporta vuole --formato vcard, csv oppure ods.";
    QTest::newRow("formato sconosciuto") << QStringList{"esporta", "--formato", "xls"}
                                         << "Formato \"xls\" sconosciuto: usare vcard, csv o ods.";
    QTest::newRow("separatore non ammesso")
        << QStringList{"esporta", "--formato", "csv", "--separatore", "|"}
        << "Separatore \"|\" non ammesso: usare ; oppure ,.";
    QTest::newRow("versione di un CSV")
        << QStringList{"esporta", "--formato", "csv", "--versione", "4.0"}
        << "--versione vale solo con --formato vcard.";
    QTest::newRow("separatore di una vCard")
        << QStringList{"esporta", "--formato", "vcard", "--separatore", ","}
        << "--separatore vale solo con --formato csv.";
    QTest::newRow("versione per importa")
        << QStringList{"importa", "a.vcf", "--versione", "4.0"}
        << "--versione e --separatore valgono solo per esporta: importa li riconosce dal file.";
    QTest::newRow("cestino con un file") << QStringList{"cestino", "a.csv"}
                                         << "cestino non vuole altro che --ripristina N: a.csv è "
                                            "di troppo.";
    QTest::newRow("cestino, numero non valido")
        << QStringList{"cestino", "--ripristina", "uno"}
        << "--ripristina vuole il numero di una voce del cestino.";
    QTest::newRow("ripristina senza copia")
        << QStringList{"ripristina"}
        << "ripristina vuole la COPIA da rimettere al posto della "
           "rubrica.";
    QTest::newRow("importa senza file")
        << QStringList{"importa"} << "importa vuole il FILE da leggere.";
    QTest::newRow("opzione sconosciuta")
        << QStringList{"importa", "a.csv", "--forza"} << "Opzione sconosciuta: --forza";
    QTest::newRow("valore mancante") << QStringList{"importa", "a.csv", "--archivio"}
                                     << "Manca il valore dell'opzione --archivio.";
    QTest::newRow("due file") << QStringList{"importa", "a.csv", "b.csv"}
                              << "Un solo FILE, per favore: b.csv è di troppo.";
}

// The message is followed on a second line by the hint "Per l'aiuto: taccuvelo-scambio --help".
void TestScambio::usoErrato() {
    QFETCH(QStringList, argomenti);
    QFETCH(QString, messaggio);
    const Esito e = scambio(argomenti);
    QCOMPARE(e.codice, 2);
    QCOMPARE(e.errori, QStringLiteral("taccuvelo-scambio: %1\nPer l'aiuto: taccuvelo-scambio "
                                      "--help\n")
                           .arg(messaggio));
}

// --help prints on standard output and exits 0. The text must name the exit codes and each verb
// and format listed.
void TestScambio::aiuto() {
    const Esito e = scambio({"--help"});
    QCOMPARE(e.codice, 0);
    QVERIFY(e.uscita.startsWith(QStringLiteral("Uso:\n  taccuvelo-scambio esporta --formato")));
    QVERIFY(e.uscita.contains(QStringLiteral("Codici di uscita: 0 fatto")));
    for (const char* verbo :
         {"sincronizza", "ripristina COPIA", "cestino [--ripristina N]", "foglio di calcolo ODS"}) {
        QVERIFY2(e.uscita.contains(QLatin1String(verbo)), verbo);
    }
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI. The .moc include is
// needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestScambio)
#include "test_scambio.moc"
