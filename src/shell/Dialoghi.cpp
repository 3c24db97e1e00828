#include "shell/Dialoghi.h"

#include "shell/AnteprimaTasti.h"

#include <QApplication>
#include <QGridLayout>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>

namespace {

Dialoghi* installati = nullptr;
QPointer<QWidget> finestraDelPasso;

QString titoloOProgramma(const QString& titolo) {
    return titolo.isEmpty() ? TitoloProgramma : titolo;
}

// Most messages stand in the title over an empty text: widen the box so the title shows whole.
void allargaPerTitolo(QMessageBox& box, const QString& titolo) {
    const int larghezza = box.fontMetrics().horizontalAdvance(titolo) + 140;
    if (auto* griglia = qobject_cast<QGridLayout*>(box.layout())) {
        griglia->addItem(new QSpacerItem(larghezza, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                         griglia->rowCount(), 0, 1, griglia->columnCount());
    }
}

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
    QMessageBox box(FinestraDelPasso());
    box.setWindowTitle(titoloOProgramma(titolo));
    box.setText(righe(testo));
    box.setIcon(QMessageBox::NoIcon);
    allargaPerTitolo(box, titoloOProgramma(titolo));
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
    box.setEscapeButton(secondo ? secondo : primo);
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
    if (box.exec() != QDialog::Accepted) {
        return QString();
    }
    return box.textValue();
}
