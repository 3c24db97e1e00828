/*
 * Replaces each apostrophe with a backquote; a text with none is returned as it is, with no new
 * string built.
 */
#include "shell/Apostrofi.h"

QString StringaPerQuery(const QString& stringa) {
    const qsizetype primo = stringa.indexOf(QLatin1Char('\''));
    if (primo < 0) {
        return stringa;
    }
    QString risultato = stringa.left(primo);
    for (qsizetype i = primo; i < stringa.size(); ++i) {
        risultato += stringa[i] == QLatin1Char('\'') ? QLatin1Char('`') : stringa[i];
    }
    return risultato;
}
