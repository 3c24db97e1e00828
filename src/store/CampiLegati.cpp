#include "store/CampiLegati.h"

#include <QKeyEvent>
#include <QMimeData>

int LunghezzaCaratteri(const QString& testo) {
    int n = 0;
    for (const QChar c : testo) {
        n += c.isLowSurrogate() ? 0 : 1;
    }
    return n;
}

QString PrimiCaratteri(const QString& testo, int massimo) {
    int n = 0;
    qsizetype i = 0;
    while (i < testo.size() && n < massimo) {
        i += (testo[i].isHighSurrogate() && i + 1 < testo.size()) ? 2 : 1;
        ++n;
    }
    return testo.left(i);
}

CasellaMultiriga::CasellaMultiriga(int lunghezzaMassima, QWidget* parent)
    : QPlainTextEdit(parent), mMassimo(lunghezzaMassima) {
    setTabChangesFocus(true);
}

void CasellaMultiriga::impostaTesto(const QString& testo) {
    setPlainText(PrimiCaratteri(testo, mMassimo));
}

int CasellaMultiriga::spazioLibero() const {
    const int selezionati = LunghezzaCaratteri(textCursor().selectedText());
    return mMassimo - (LunghezzaCaratteri(toPlainText()) - selezionati);
}

void CasellaMultiriga::keyPressEvent(QKeyEvent* e) {
    const bool aCapo = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString testo = aCapo ? QStringLiteral("\n") : e->text();
    const bool inserisce = aCapo || (!testo.isEmpty() && testo.front().isPrint());
    if (inserisce && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        LunghezzaCaratteri(testo) > spazioLibero()) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

bool CasellaMultiriga::canInsertFromMimeData(const QMimeData* sorgente) const {
    return sorgente->hasText();
}

void CasellaMultiriga::insertFromMimeData(const QMimeData* sorgente) {
    QString testo = sorgente->text();
    testo.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    testo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    insertPlainText(PrimiCaratteri(testo, std::max(0, spazioLibero())));
}

void CasellaMultiriga::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (mSelezionaAlFuoco) {
        selectAll();
    }
}

CampoLegato::CampoLegato(int colonna, int lunghezzaMassima, QWidget* parent)
    : QLineEdit(parent), mColonna(colonna) {
    setMaxLength(lunghezzaMassima);
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!mRiempimento) {
            mModificato = true;
        }
    });
}

void CampoLegato::riempi(const QString& testo) {
    mRiempimento = true;
    setText(testo);
    mRiempimento = false;
    mModificato = false;
}

void CampoLegato::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (mSelezionaAlFuoco) {
        selectAll();
    }
}

CampoMultirigaLegato::CampoMultirigaLegato(int colonna, int lunghezzaMassima, QWidget* parent)
    : CasellaMultiriga(lunghezzaMassima, parent), mColonna(colonna) {
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!mRiempimento) {
            mModificato = true;
        }
    });
}

void CampoMultirigaLegato::riempi(const QString& testo) {
    mRiempimento = true;
    setPlainText(testo);
    mRiempimento = false;
    mModificato = false;
}
