/*
 * Cleans text typed or pasted into the address fields and keeps it within a limit counted in code
 * points, where a surrogate pair counts as one. pulisci is the single cleaning pass: TestoRiga
 * turns line breaks into spaces and tracks the cursor, while TestoNote keeps them as newlines.
 * One-line boxes apply it through a validator that also trims any excess, and multi-line boxes
 * refuse keys and cut pastes that would go past the free space. The bound fields record user edits
 * in mModificato, and riempi sets mRiempimento so that its own setText is not counted as an edit.
 */
#include "store/CampiLegati.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QValidator>

namespace {

// Line feed, carriage return, next line, line separator and paragraph separator.
bool aCapo(char32_t c) {
    return c == u'\n' || c == u'\r' || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Control characters, lone surrogates and invisible format marks; the joiners stay, as emoji
// sequences and some scripts need them.
bool invisibile(char32_t c) {
    switch (QChar::category(c)) {
    case QChar::Other_Control:
    case QChar::Other_Surrogate:
        return true;
    case QChar::Other_Format:
        // Tag characters from E0020 to E007F are kept too, as flag emoji sequences use them.
        return c != 0x200C && c != 0x200D && !(c >= 0xE0020 && c <= 0xE007F);
    default:
        return false;
    }
}

// The code point at `i` and how many UTF-16 units it takes (a CR LF pair counts as one).
char32_t carattereIn(const QString& t, qsizetype i, qsizetype& unita) {
    const QChar c = t[i];
    unita = 1;
    // A high surrogate without its low half counts as one unit and, being a surrogate, is dropped
    // by invisibile.
    if (c.isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate()) {
        unita = 2;
        return QChar::surrogateToUcs4(c, t[i + 1]);
    }
    // CR LF then becomes one newline or one space, not two.
    if (c == u'\r' && i + 1 < t.size() && t[i + 1] == u'\n') {
        unita = 2;
    }
    return c.unicode();
}

// In one-line mode, leading and trailing breaks are trimmed rather than turned into spaces, so
// "\nRossi\n" gives "Rossi". The cursor maps to the cleaned position of the first unit at or after
// it, or else to the end. Example: "a", U+200B, "b" with cursor 3 gives "ab" with cursor 2.
QString pulisci(const QString& testo, bool multiriga, qsizetype* cursore) {
    qsizetype inizio = 0;
    qsizetype fine = testo.size();
    if (!multiriga) {
        while (inizio < fine && aCapo(testo[inizio].unicode())) {
            ++inizio;
        }
        while (fine > inizio && aCapo(testo[fine - 1].unicode())) {
            --fine;
        }
    }
    QString esito;
    esito.reserve(fine - inizio);
    qsizetype nuovoCursore = -1;
    for (qsizetype i = inizio; i < fine;) {
        if (cursore && nuovoCursore < 0 && i >= *cursore) {
            nuovoCursore = esito.size();
        }
        qsizetype unita = 1;
        const char32_t c = carattereIn(testo, i, unita);
        if (aCapo(c)) {
            esito += multiriga ? QChar(u'\n') : QChar(u' ');
        } else if (c == u'\t' || c == 0x0B || c == 0x0C) {
            esito += QChar(u' ');
        } else if (!invisibile(c)) {
            esito += QStringView(testo).mid(i, unita);
        }
        i += unita;
    }
    if (cursore) {
        *cursore = nuovoCursore < 0 ? esito.size() : nuovoCursore;
    }
    return esito;
}

} // namespace

// Keeps a one-line box's text clean and within its limit. What goes beyond the limit is the end
// of what was just put in, which stands before the cursor.
class ValidatoreRiga final : public QValidator {
  public:
    ValidatoreRiga(int massimo, QObject* parent) : QValidator(parent), mMassimo(massimo) {}
    void impostaMassimo(int massimo) { mMassimo = massimo; }
    // Always Acceptable, since the text is rewritten here rather than refused. Example with limit
    // 5: typing "XY" into "abcde" after "c" gives "abcXYde" with cursor 5 and an excess of 2.
    // Walking back two code points removes "XY", leaving "abcde" with cursor 3. If fewer
    // characters stand before the cursor than the excess, the text is cut to its first mMassimo. A
    // limit of 0 or less means no limit.
    State validate(QString& testo, int& posizione) const override {
        qsizetype cursore = posizione;
        QString pulito = TestoRiga(testo, &cursore);
        int eccesso = mMassimo > 0 ? LunghezzaCaratteri(pulito) - mMassimo : 0;
        if (eccesso > 0) {
            qsizetype da = cursore;
            while (eccesso > 0 && da > 0) {
                da -=
                    (da >= 2 && pulito[da - 1].isLowSurrogate() && pulito[da - 2].isHighSurrogate())
                        ? 2
                        : 1;
                --eccesso;
            }
            pulito.remove(da, cursore - da);
            cursore = da;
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

// Low surrogates add nothing, so a pair counts once.
int LunghezzaCaratteri(const QString& testo) {
    int n = 0;
    for (const QChar c : testo) {
        n += c.isLowSurrogate() ? 0 : 1;
    }
    return n;
}

// A high surrogate takes its following unit with it, so a pair is never split; a limit of 0 or
// less gives an empty text.
QString PrimiCaratteri(const QString& testo, int massimo) {
    int n = 0;
    qsizetype i = 0;
    while (i < testo.size() && n < massimo) {
        i += (testo[i].isHighSurrogate() && i + 1 < testo.size()) ? 2 : 1;
        ++n;
    }
    return testo.left(i);
}

QString TestoRiga(const QString& testo, qsizetype* cursore) {
    return pulisci(testo, false, cursore);
}

QString TestoNote(const QString& testo) {
    return pulisci(testo, true, nullptr);
}

CasellaRiga::CasellaRiga(int lunghezzaMassima, QWidget* parent)
    : QLineEdit(parent), mMassimo(lunghezzaMassima),
      mValidatore(new ValidatoreRiga(lunghezzaMassima, this)) {
    setValidator(mValidatore);
}

// Raises the validator's limit to the cleaned length of a longer stored text, so the next edit
// does not cut it. The limit never drops below the configured maximum, and a box with no limit is
// left alone.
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

// Selected text would be replaced, so it does not use up room; the result is negative when the box
// holds more than mAmmessi.
int CasellaMultiriga::spazioLibero() const {
    const int selezionati = LunghezzaCaratteri(textCursor().selectedText());
    return mAmmessi - (LunghezzaCaratteri(toPlainText()) - selezionati);
}

void CasellaMultiriga::keyPressEvent(QKeyEvent* e) {
    const bool aCapo = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    const QString testo = aCapo ? QStringLiteral("\n") : e->text();
    // The first character whole: one outside the Basic Multilingual Plane is two units.
    const bool inserisce =
        aCapo || (!testo.isEmpty() && QChar::isPrint(testo.toUcs4().constFirst()));
    // Shortcuts with Control or Alt pass on even when the box is full; a refused key is accepted
    // so that it goes no further.
    if (inserisce && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
        LunghezzaCaratteri(testo) > spazioLibero()) {
        e->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

// Any text source is accepted here; insertFromMimeData then cleans and cuts it.
bool CasellaMultiriga::canInsertFromMimeData(const QMimeData* sorgente) const {
    return sorgente->hasText();
}

void CasellaMultiriga::insertFromMimeData(const QMimeData* sorgente) {
    const QString testo = TestoNote(sorgente->text());
    // max keeps the count at zero when the box already exceeds its allowance.
    insertPlainText(PrimiCaratteri(testo, std::max(0, spazioLibero())));
}

void CasellaMultiriga::focusInEvent(QFocusEvent* e) {
    QPlainTextEdit::focusInEvent(e);
    if (mSelezionaAlFuoco) {
        selectAll();
    }
}

CampoLegato::CampoLegato(int colonna, int lunghezzaMassima, QWidget* parent)
    : CasellaRiga(lunghezzaMassima, parent), mColonna(colonna) {
    // textChanged also fires for text set by code, so riempi's own fills are told apart through
    // mRiempimento.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!mRiempimento) {
            mModificato = true;
        }
    });
}

// The limit is raised before setText so the validator admits a stored text longer than the
// maximum; mModificato is cleared last, after any signal from setText.
void CampoLegato::riempi(const QString& testo) {
    mRiempimento = true;
    ammettiLunghezza(testo);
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
    mostra(testo);
    mRiempimento = false;
    mModificato = false;
}

// Unlike riempi, the new text counts as the user's change.
void CampoMultirigaLegato::sostituisci(const QString& testo) {
    mostra(testo);
    mModificato = true;
}

// A note longer than MostratiMassimo is shown cut and read-only, with its tail kept in mNascosto
// (empty otherwise), so the shown text followed by mNascosto is always the whole note.
void CampoMultirigaLegato::mostra(const QString& testo) {
    // Counted in UTF-16 units first: most texts are far below the limit.
    const bool lungo =
        testo.size() > MostratiMassimo && LunghezzaCaratteri(testo) > MostratiMassimo;
    const QString mostrato = lungo ? PrimiCaratteri(testo, MostratiMassimo) : testo;
    mNascosto = testo.mid(mostrato.size());
    setReadOnly(lungo);
    setToolTip(lungo ? QStringLiteral("Nota di %1 caratteri, troppo lunga per essere modificata "
                                      "qui: se ne mostrano i primi %2.")
                           .arg(LunghezzaCaratteri(testo))
                           .arg(MostratiMassimo)
                     : QString());
    ammettiLunghezza(lungo ? 0 : LunghezzaCaratteri(testo));
    setPlainText(mostrato);
}
