#pragma once

#include <QRect>
#include <QString>

class QLabel;
class QWidget;

// A field of a window and its label: the label's text, the longest text typed, and their places
// in twips.
struct DisposizioneCampo {
    const char* etichetta;
    int lunghezza;
    QRect postoCampo;
    QRect postoEtichetta;
};

// The name of control n of an indexed array: "Text1(3)".
QString NomeIndicizzato(const char* nome, int n);

// The label Label1(n) of a field: its text at its place (twips), "Courier New" 12 bold on a
// transparent background.
QLabel* EtichettaCampo(QWidget* genitore, int n, const QString& testo, const QRect& postoTwip);
