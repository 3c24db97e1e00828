// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/CampiLegati.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

// Keeps a one-line box's text clean and within its limit. What goes beyond the limit is the end
// of what was just put in, which stands before the cursor.
class ValidatoreRiga final : public QValidator {
  public:
    // A limit of 0 turns off every length check below.
    ValidatoreRiga(int massimo, QObject* parent) : QValidator(parent), mMassimo(massimo) {}
    void impostaMassimo(int massimo) { mMassimo = massimo; }
    // The text is cleaned, and the cursor is carried along with it. Characters over the limit are
    // then cut from just before the cursor. The text is always corrected in place, so the result
    // is always Acceptable.
    State validate(QString& testo, int& posizione) const override {
        qsizetype cursore = posizione;
        QString pulito = TestoRiga(testo, &cursore);
        // For example, with limit 5 and "abcdefg" typed with the cursor at 7, eccesso is 2, and
        // "fg" is removed.
        int eccesso = mMassimo > 0 ? LunghezzaCaratteri(pulito) - mMassimo : 0;
        if (eccesso > 0) {
            qsizetype da = cursore;
            while (eccesso > 0 && da > 0) {
                // Steps back over a surrogate pair as one character, so a character is never
                // split.
                da -=
                    (da >= 2 && pulito[da - 1].isLowSurrogate() && pulito[da - 2].isHighSurrogate())
                        ? 2
                        : 1;
                --eccesso;
            }
            pulito.remove(da, cursore - da);
            cursore = da;
            // The characters before the cursor were not enough to cover the excess. The text is
            // then cut to its first mMassimo characters, and the cursor is kept within it.
            if (eccesso > 0) {
                pulito = PrimiCaratteri(pulito, mMassimo);
                cursore = std::min(cursore, pulito.size());
            }
        }
        testo = pulito;
        posizione = static_cast<int>(cursore);
        return Acceptable;
    }

  private:
    int mMassimo;
};

namespace {
// True when the focus moves because the window was activated or left, or because of a popup.
bool conLaFinestra(const QFocusEvent& e) {
    return e.reason() == Qt::ActiveWindowFocusReason || e.reason() == Qt::PopupFocusReason;
}
} // namespace

// The flag is cleared at once, so a window return affects only the first focus-in after it.
bool SelezioneAlFuoco::entra(const QFocusEvent& e) {
    const bool ritorno = mUscitaConLaFinestra && conLaFinestra(e);
    mUscitaConLaFinestra = false;
    return mAttiva && !ritorno;
}

void SelezioneAlFuoco::esce(const QFocusEvent& e) {
    mUscitaConLaFinestra = conLaFinestra(e);
}

CasellaRiga::CasellaRiga(int lunghezzaMassima, QWidget* parent)
    : QLineEdit(parent), mMassimo(lunghezzaMassima),
      mValidatore(new ValidatoreRiga(lunghezzaMassima, this)) {
    // The validator has this box as its parent.
    setValidator(mValidatore);
}

// Raises the validator's limit to the cleaned text's length when the text is longer. For example,
// limit 32 and a stored text of 40 characters give 40. A shorter text puts the limit back to
// mMassimo. A limit of 0 stays none.
void CasellaRiga::ammettiLunghezza(const QString& testo) {
    if (mMassimo > 0) {
        mValidatore->impostaMassimo(std::max(mMassimo, LunghezzaCaratteri(TestoRiga(testo))));
    }
}

CasellaMultiriga::CasellaMultiriga(int lunghezzaMassima, QWidget* parent)
    : QPlainTextEdit(parent), mMassimo(lunghezzaMassima), mAmmessi(lunghezzaMassima) {
    setTabChangesFocus(true);
}

void CasellaMultiriga::impostaTesto(const QString& testo) {
    setPlainText(PrimiCaratteri(testo, mMassimo));
}

// Characters still allowed, with the selection counted as replaced. For example, 79 allowed, 79
// present and 3 selected leave 3. The result is negative when the limit is 0.
int CasellaMultiriga::spazioLibero() const {
    const int selezionati = LunghezzaCaratteri(textCursor().selectedText());
    return mAmmessi - (LunghezzaCaratteri(toPlainText()) - selezionati);
}

void CasellaMultiriga::keyPressEvent(QKeyEvent* e) {
    // Enter and Return insert a newline, which counts as one character.
    const bool aCapo = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString testo = aCapo ? QStringLiteral("\n") : e->text();
    // The first character whole: one outside the Basic Multilingual Plane is two units.
    const bool inserisce =
        aCapo || (!testo.isEmpty() && QChar::isPrint(testo.toUcs4().constFirst()));
    // Ctrl and Alt combinations are shortcuts and go through. A printable insertion that does not
    // fit is accepted here and never reaches the base class, so nothing is typed.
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
    // A paste or drop is cleaned, then cut to the free space, which counts as 0 when it is
    // negative.
    const QString testo = TestoNote(sorgente->text());
    insertPlainText(PrimiCaratteri(testo, std::max(0, spazioLibero())));
}

void CasellaMultiriga::focusInEvent(QFocusEvent* e) {
    // The base class handles the event first, and only then is the whole text selected.
    QPlainTextEdit::focusInEvent(e);
    if (mSelezione.entra(*e)) {
        selectAll();
    }
}

void CasellaMultiriga::focusOutEvent(QFocusEvent* e) {
    // The reason is recorded before the base class handles the focus loss.
    mSelezione.esce(*e);
    QPlainTextEdit::focusOutEvent(e);
}

CampoLegato::CampoLegato(int colonna, int lunghezzaMassima, QWidget* parent)
    : CasellaRiga(lunghezzaMassima, parent), mColonna(colonna) {
    // textChanged also fires on programmatic setText; mRiempimento keeps riempi from counting as
    // an edit.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!mRiempimento) {
            mModificato = true;
        }
    });
}

// Loads a stored value as unmodified. The limit is raised first, so the value is compared against
// its own length from then on.
void CampoLegato::riempi(const QString& testo) {
    mRiempimento = true;
    ammettiLunghezza(testo);
    setText(testo);
    mRiempimento = false;
    mModificato = false;
}

void CampoLegato::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    if (mSelezione.entra(*e)) {
        selectAll();
    }
}

void CampoLegato::focusOutEvent(QFocusEvent* e) {
    mSelezione.esce(*e);
    QLineEdit::focusOutEvent(e);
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
    mostra(testo);
    mRiempimento = false;
    mModificato = false;
}

// Counts as an edit even when the text is unchanged.
void CampoMultirigaLegato::sostituisci(const QString& testo) {
    mostra(testo);
    mModificato = true;
}

void CampoMultirigaLegato::mostra(const QString& testo) {
    // Counted in UTF-16 units first: most texts are far below the limit.
    const bool lungo =
        testo.size() > MostratiMassimo && LunghezzaCaratteri(testo) > MostratiMassimo;
    const QString mostrato = lungo ? PrimiCaratteri(testo, MostratiMassimo) : testo;
    // Empty unless the text is cut; testo() joins it back after what is shown.
    mNascosto = testo.mid(mostrato.size());
    // The shown part of a long text is read-only, so an edit cannot be joined to a hidden rest.
    setReadOnly(lungo);
    setToolTip(lungo ? QStringLiteral("Nota di %1 caratteri, troppo lunga per essere modificata "
                                      "qui: se ne mostrano i primi %2.")
                           .arg(LunghezzaCaratteri(testo))
                           .arg(MostratiMassimo)
                     : QString());
    // For a cut text the limit stays at mMassimo. Otherwise it rises to the text's length, so 120
    // stored characters against a limit of 79 allow 120.
    ammettiLunghezza(lungo ? 0 : LunghezzaCaratteri(testo));
    setPlainText(mostrato);
}
