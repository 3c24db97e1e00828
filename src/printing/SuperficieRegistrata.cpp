// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/SuperficieRegistrata.h"

#include <QApplication>
#include <QCursor>

// Collects the text of each recorded line in the order the lines were drawn, across all pages.
QStringList DocumentoStampato::righe() const {
    QStringList r;
    for (const TestoStampato& t : testi) {
        r << t.testo;
    }
    return r;
}

// Keeps only the lines whose page number equals `pagina`. Pages count from 1, because each line
// takes the document's page count at the moment it is drawn.
QList<TestoStampato> DocumentoStampato::diPagina(int pagina) const {
    QList<TestoStampato> r;
    for (const TestoStampato& t : testi) {
        if (t.pagina == pagina) {
            r << t;
        }
    }
    return r;
}

// A surface that is destroyed while its document is still open, with neither FineDocumento nor
// Annulla called, marks that document dropped, so consegnati() never lists it.
SuperficieRegistrata::~SuperficieRegistrata() {
    if (mIndice >= 0) {
        mRegistro.documenti[mIndice].annullato = true;
    }
}

// Opens a document lazily. The first line or page end appends a fresh document to the register and
// remembers its index, and later calls reuse it until FineDocumento or Annulla sets the index back
// to -1.
DocumentoStampato& SuperficieRegistrata::documento() {
    if (mIndice < 0) {
        mRegistro.documenti.append(DocumentoStampato{});
        mIndice = static_cast<int>(mRegistro.documenti.size()) - 1;
    }
    return mRegistro.documenti[mIndice];
}

void SuperficieRegistrata::disegna(const QString& testo) {
    // The count runs over the register's whole life, not per document. With fallisciAllaRiga 3, a
    // two-line printout succeeds and the next printout fails at its first line. The throw comes
    // before the line is recorded, so the failing text never appears in any document.
    ++mRegistro.righeTentate;
    if (mRegistro.fallisciAllaRiga > 0 && mRegistro.righeTentate == mRegistro.fallisciAllaRiga) {
        FallisciStampante(QStringLiteral("Errore della stampante: stampa annullata."));
    }
    DocumentoStampato& d = documento();
    // The inch flag and the job name are rewritten on every line, so the document keeps the values
    // that were current at its last line.
    d.inPollici = InPollici();
    d.nomeLavoro = NomeLavoro();
    // inAttesa is true only when an override cursor is set and its shape is Qt::WaitCursor. With
    // no override cursor it is false.
    const QCursor* cursore = QApplication::overrideCursor();
    d.testi.append(TestoStampato{testo, Font(), Dimensione(), Grassetto(), Orizzontale(), X(), Y(),
                                 d.pagine, cursore && cursore->shape() == Qt::WaitCursor,
                                 larghezza(testo), AltezzaRiga()});
}

void SuperficieRegistrata::chiudiPagina() {
    // Pages count from 1, so the first page end makes later lines page 2. Like a line, it also
    // opens a document when none is open.
    ++documento().pagine;
}

void SuperficieRegistrata::FineDocumento() {
    if (mIndice >= 0) {
        // Resetting the index makes the next line start a new document instead of adding to this
        // one.
        mRegistro.documenti[mIndice].consegnato = true;
        mIndice = -1;
    }
}

void SuperficieRegistrata::Annulla() {
    if (mIndice >= 0) {
        mRegistro.documenti[mIndice].annullato = true;
        mIndice = -1;
    }
}

RegistroStampe::RegistroStampe() {
    // The factory keeps a pointer to this register, so it must be cleared before the register
    // goes, and the destructor does that. Each new surface takes the paper and margins as they are
    // when NuovaSuperficieStampa creates it.
    impostaFabbricaSuperficie([this]() -> std::unique_ptr<SuperficieStampa> {
        auto superficie = std::make_unique<SuperficieRegistrata>(*this);
        superficie->ImpostaCarta(carta, margini);
        return superficie;
    });
}

RegistroStampe::~RegistroStampe() {
    impostaFabbricaSuperficie({});
}

// Returns the documents closed by FineDocumento, in the order they were opened.
QList<DocumentoStampato> RegistroStampe::consegnati() const {
    QList<DocumentoStampato> r;
    for (const DocumentoStampato& d : documenti) {
        if (d.consegnato) {
            r << d;
        }
    }
    return r;
}
