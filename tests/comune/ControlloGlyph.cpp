// SPDX-License-Identifier: GPL-3.0-or-later
#include "comune/ControlloGlyph.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRawFont>
#include <QTextEdit>
#include <QWidget>

namespace {

// Checks only the three Liberation families, loaded once on the first call and kept for the rest
// of the run; true as soon as one of them has a glyph for `c`.
bool haGlyph(char32_t c) {
    // The font files themselves, without the fallbacks the system adds.
    static const QList<QRawFont> installati = [] {
        QList<QRawFont> f;
        for (const char* famiglia : {"Liberation Sans", "Liberation Serif", "Liberation Mono"}) {
            f << QRawFont::fromFont(QFont(QString::fromLatin1(famiglia)));
        }
        return f;
    }();
    for (const QRawFont& f : installati) {
        // When a family is not installed, `fromFont` can resolve to another font, so the family
        // name is checked to keep that font's glyphs from counting.
        if (f.familyName().startsWith(QLatin1String("Liberation")) && f.supportsCharacter(c)) {
            return true;
        }
    }
    return false;
}

// Gives the texts a widget shows, by its kind (the first cast that matches wins); any other kind
// of widget gives an empty list and is not checked.
QStringList testiDi(const QWidget& w) {
    QStringList t;
    if (const auto* l = qobject_cast<const QLabel*>(&w)) {
        t << l->text();
    } else if (const auto* b = qobject_cast<const QAbstractButton*>(&w)) {
        // '&' only marks the shortcut letter and is not drawn, so it needs no glyph.
        t << QString(b->text()).remove(u'&');
    } else if (const auto* e = qobject_cast<const QLineEdit*>(&w)) {
        t << e->text() << e->placeholderText();
    } else if (const auto* p = qobject_cast<const QPlainTextEdit*>(&w)) {
        t << p->toPlainText();
    } else if (const auto* d = qobject_cast<const QTextEdit*>(&w)) {
        t << d->toPlainText();
    } else if (const auto* lista = qobject_cast<const QListWidget*>(&w)) {
        for (int i = 0; i < lista->count(); ++i) {
            t << lista->item(i)->text();
        }
    }
    return t;
}

} // namespace

// Walks the window itself and every descendant widget, not just its direct children.
QStringList CaratteriSenzaGlyph(const QWidget& finestra) {
    QStringList mancanti;
    QList<const QWidget*> widget{&finestra};
    for (const QWidget* w : finestra.findChildren<QWidget*>()) {
        widget << w;
    }
    for (const QWidget* w : widget) {
        for (const QString& testo : testiDi(*w)) {
            for (const char32_t c : testo.toUcs4()) {
                // Space and the control codes below it are skipped. The code is hex, upper case,
                // padded to four digits: 'é' (0xE9) gives "00E9", 0x2192 gives "2192".
                if (c > 0x20 && !haGlyph(c)) {
                    const QString nome = w->objectName().isEmpty()
                                             ? QString::fromLatin1(w->metaObject()->className())
                                             : w->objectName();
                    const QString voce =
                        QStringLiteral("'%1' (U+%2) nella finestra '%3', %4")
                            .arg(QString::fromUcs4(&c, 1),
                                 QString::number(uint(c), 16).toUpper().rightJustified(4, u'0'),
                                 finestra.windowTitle(), nome);
                    // The line names the widget, so the same character in two widgets gives two
                    // lines, but repeats inside one widget give one.
                    if (!mancanti.contains(voce)) {
                        mancanti << voce;
                    }
                }
            }
        }
    }
    return mancanti;
}
