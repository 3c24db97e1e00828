// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/Dialoghi.h"

#include "shell/AnteprimaTasti.h"
#include "shell/CorniceFinestra.h"
#include "shell/Cursore.h"

#include <QApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace {

Dialoghi* installati = nullptr;
QPointer<QWidget> finestraDelPasso;

QString titoloOProgramma(const QString& titolo) {
    return titolo.isEmpty() ? TitoloProgramma : titolo;
}

// A message box as wide as its title and its longest line of text, within the screen. A Yes/No
// question has no Cancel: Esc and a close request leave it on screen until Sì or No is chosen.
class BoxMessaggio final : public QMessageBox {
  public:
    BoxMessaggio(QWidget* genitore, bool senzaAnnulla)
        : QMessageBox(genitore), mSenzaAnnulla(senzaAnnulla) {
        if (senzaAnnulla) {
            setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
            new CorniceFinestra(this, CorniceFinestra::Chiusura::Nessuna);
        }
    }

  protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (mSenzaAnnulla && e->matches(QKeySequence::Cancel)) {
            e->accept();
            return;
        }
        QMessageBox::keyPressEvent(e);
    }

    // Qt sizes the box as it shows and at every new layout: the width is set again after it.
    bool event(QEvent* e) override {
        const bool risultato = QMessageBox::event(e);
        if ((e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) && isVisible()) {
            adattaLarghezza();
        }
        return risultato;
    }

  private:
    void adattaLarghezza() {
        auto* etichetta = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        const QScreen* schermo = screen();
        if (!etichetta || !schermo || !layout()) {
            return;
        }
        int rigaPiuLunga = 0;
        for (const QString& riga : etichetta->text().split(QLatin1Char('\n'))) {
            rigaPiuLunga =
                std::max(rigaPiuLunga, etichetta->fontMetrics().horizontalAdvance(riga) + 2);
        }
        const int perIlTitolo = fontMetrics().horizontalAdvance(windowTitle()) + MargineTitolo;
        const int perIlTesto = width() - etichetta->width() + rigaPiuLunga;
        const QRect area = schermo->availableGeometry();
        const int larghezza = std::min(std::max({width(), perIlTitolo, perIlTesto}),
                                       area.width() - 2 * MargineSchermo);
        etichetta->setWordWrap(true);
        layout()->activate();
        const int altezza = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(larghezza)
                                                          : layout()->totalMinimumSize().height();
        setFixedSize(larghezza, altezza);
        // Placed over its window before it was widened: moved back within the screen.
        const QPoint angolo = pos();
        const int x =
            std::clamp(angolo.x(), area.left(),
                       std::max(area.left(), area.right() + 1 - larghezza - 2 * MargineSchermo));
        const int y =
            std::clamp(angolo.y(), area.top(),
                       std::max(area.top(), area.bottom() + 1 - altezza - 4 * MargineSchermo));
        if (QPoint(x, y) != angolo) {
            move(x, y);
        }
    }

    // Room beside the title for the window manager's buttons and borders.
    static constexpr int MargineTitolo = 140;
    // Room left either side of a box as wide as the screen, for the window's frame.
    static constexpr int MargineSchermo = 8;
    bool mSenzaAnnulla;
};

// A carriage return breaks the line, as in the error reporter's text; Qt would show a blank.
QString righe(QString testo) {
    testo.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    testo.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return testo;
}

} // namespace

Dialoghi& dialoghi() {
    static DialoghiVeri veri;
    return installati ? *installati : veri;
}

void impostaDialoghi(Dialoghi* d) {
    installati = d;
}

void ImpostaFinestraDelPasso(QWidget* finestra) {
    finestraDelPasso = finestra;
}

QWidget* FinestraDelPasso() {
    for (QWidget* w = finestraDelPasso; w; w = w->parentWidget()) {
        if (w->window()->isVisible()) {
            return w->window();
        }
    }
    return QApplication::activeWindow();
}

Risposta DialoghiVeri::messaggio(const QString& testo, Pulsanti pulsanti, const QString& titolo) {
    BoxMessaggio box(FinestraDelPasso(), pulsanti == Pulsanti::SiNo);
    box.setWindowTitle(titoloOProgramma(titolo));
    box.setText(righe(testo));
    box.setIcon(QMessageBox::NoIcon);
    QPushButton* primo = nullptr;
    QPushButton* secondo = nullptr;
    switch (pulsanti) {
    case Pulsanti::Ok:
        primo = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        break;
    case Pulsanti::OkAnnulla:
        primo = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        secondo = box.addButton(QStringLiteral("Annulla"), QMessageBox::RejectRole);
        break;
    case Pulsanti::SiNo:
        primo = box.addButton(QStringLiteral("&Sì"), QMessageBox::YesRole);
        secondo = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
        break;
    }
    box.setDefaultButton(primo);
    const CursoreNormale cursore;
    if (pulsanti != Pulsanti::SiNo) {
        box.setEscapeButton(secondo ? secondo : primo);
    }
    box.exec();
    const bool primoScelto = box.clickedButton() == primo;
    if (pulsanti == Pulsanti::SiNo) {
        return primoScelto ? Risposta::Si : Risposta::No;
    }
    return primoScelto ? Risposta::Ok : Risposta::Annulla;
}

QString DialoghiVeri::chiedi(const QString& domanda, const QString& titolo,
                             const QString& risposta) {
    QInputDialog box(FinestraDelPasso());
    box.setWindowTitle(titoloOProgramma(titolo));
    box.setLabelText(righe(domanda));
    box.setTextValue(risposta);
    SenzaLettereConModificatori senzaLettere;
    for (QLineEdit* campo : box.findChildren<QLineEdit*>()) {
        campo->installEventFilter(&senzaLettere);
    }
    box.setOkButtonText(QStringLiteral("OK"));
    box.setCancelButtonText(QStringLiteral("Annulla"));
    const CursoreNormale cursore;
    if (box.exec() != QDialog::Accepted) {
        return QString();
    }
    return box.textValue();
}
