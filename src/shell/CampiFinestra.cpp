#include "shell/CampiFinestra.h"

#include "shell/Aspetto.h"
#include "shell/Geometria.h"

#include <QLabel>

QString NomeIndicizzato(const char* nome, int n) {
    return QStringLiteral("%1(%2)").arg(QLatin1String(nome)).arg(n);
}

QLabel* EtichettaCampo(QWidget* genitore, int n, const QString& testo, const QRect& postoTwip) {
    auto* etichetta = new QLabel(testo, genitore);
    etichetta->setObjectName(NomeIndicizzato("Label1", n));
    PosizionaTwip(etichetta, postoTwip);
    etichetta->setFont(Carattere(QStringLiteral("Courier New"), 12, true));
    return etichetta;
}
