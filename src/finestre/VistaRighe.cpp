// SPDX-License-Identifier: GPL-3.0-or-later
#include "finestre/VistaRighe.h"

#include <QAccessible>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

// Every line is drawn at the first line's size, which is what misura() measures, so the items are
// declared uniform to QListView as well.
VistaRighe::VistaRighe(QWidget* parent) : QListView(parent) {
    setUniformItemSizes(true);
}

// The size is kept in mMisura until doItemsLayout clears it. It is measured by asking row 0's
// delegate for its size hint with the view's item options. With no rows it stays invalid, so the
// next call tries again.
QSize VistaRighe::misura() const {
    if (!mMisura.isValid()) {
        if (const QModelIndex prima = indice(0); prima.isValid()) {
            QStyleOptionViewItem opzione;
            initViewItemOption(&opzione);
            mMisura = itemDelegateForIndex(prima)->sizeHint(opzione, prima);
        }
    }
    return mMisura;
}

// With no row to measure, the font's line height stands in. The result is at least 1, so the
// divisions in righeIntere and rigaA never divide by zero.
int VistaRighe::altezza() const {
    const QSize m = misura();
    return std::max(1, m.isValid() ? m.height() : fontMetrics().height());
}

// The wider of the first line and the viewport, so a short line's band still spans the whole view.
int VistaRighe::larghezza() const {
    return std::max(misura().width(), viewport()->width());
}

int VistaRighe::righe() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

// Whole lines only, and never under 1: a 100-pixel view with 16-pixel lines gives 6. A view
// shorter than a line still pages by one.
int VistaRighe::righeIntere() const {
    return std::max(1, viewport()->height() / altezza());
}

// The vertical scroll bar counts rows, not pixels, because updateGeometries gives it a step of 1
// and a range in rows.
int VistaRighe::cima() const {
    return verticalScrollBar()->value();
}

// Rounds down for negative y too. With h = 16, y = -1 gives cima() - ((15 + 1) / 16) = cima() - 1,
// the row above the top, where y / h would give cima(). For y = -17 it gives cima() - 2.
int VistaRighe::rigaA(int y) const {
    const int h = altezza();
    return cima() + (y >= 0 ? y / h : -((h - 1 - y) / h));
}

// Rows outside 0..righe()-1 give an invalid index, so callers may pass rows past either end.
QModelIndex VistaRighe::indice(int riga) const {
    if (riga < 0 || riga >= righe()) {
        return {};
    }
    return model()->index(riga, modelColumn(), rootIndex());
}

// Only the view's column under rootIndex has a rectangle. Its y follows from the row's distance
// from the top row: row 12 with cima() 10 and 16-pixel lines starts at y 32. Its x is shifted left
// by the horizontal scroll.
QRect VistaRighe::visualRect(const QModelIndex& i) const {
    if (!i.isValid() || i.parent() != rootIndex() || i.column() != modelColumn() ||
        i.row() >= righe()) {
        return {};
    }
    return QRect(-horizontalOffset(), (i.row() - cima()) * altezza(), larghezza(), altezza());
}

// A pending layout runs first, so the page size and the scroll range match the current row count.
// The new top row may fall below 0 or past the end, and the scroll bar clamps it to its range.
// EnsureVisible with a page of 6, top row 10 and row 20 moves the top to 15, which puts row 20 on
// the last whole line.
void VistaRighe::scrollTo(const QModelIndex& i, ScrollHint modo) {
    if (!i.isValid() || i.parent() != rootIndex()) {
        return;
    }
    executeDelayedItemsLayout();
    const int riga = i.row();
    const int pagina = righeIntere();
    int nuova = cima();
    switch (modo) {
    case PositionAtTop:
        nuova = riga;
        break;
    case PositionAtBottom:
        nuova = riga - pagina + 1;
        break;
    case PositionAtCenter:
        nuova = riga - pagina / 2;
        break;
    case EnsureVisible:
        if (riga < nuova) {
            nuova = riga;
        } else if (riga >= nuova + pagina) {
            nuova = riga - pagina + 1;
        }
        break;
    }
    verticalScrollBar()->setValue(nuova);
}

// Above the first row or below the last, the index is invalid.
QModelIndex VistaRighe::indexAt(const QPoint& punto) const {
    return indice(rigaA(punto.y()));
}

// Only the scroll bars follow the count and the first line's size: no line is placed.
void VistaRighe::doItemsLayout() {
    // The state in force is restored once the layout is done.
    const State prima = state();
    // The scroll bars coming or going resize the view: not a reason to lay out again.
    setState(ExpandingState);
    // Cleared so that the next misura() measures row 0 again, after a change of data or font.
    mMisura = QSize();
    // QAbstractItemView's version is called, not QListView's, so no line is placed one by one; the
    // scroll bars are set in updateGeometries.
    QAbstractItemView::doItemsLayout();
    setState(prima);
}

// With no rows, or no current row, every move goes to row 0, which is invalid when the list is
// empty. Page moves go by righeIntere and stop at the ends: with 50 rows, row 47 current and a
// page of 6, PageDown gives min(49, 53) = 49. Left and Right keep the current row.
QModelIndex VistaRighe::moveCursor(CursorAction azione, Qt::KeyboardModifiers) {
    executeDelayedItemsLayout();
    const int n = righe();
    const QModelIndex attuale = currentIndex();
    if (n == 0 || !attuale.isValid()) {
        return indice(0);
    }
    const int riga = attuale.row();
    switch (azione) {
    case MoveUp:
    case MovePrevious:
        return indice(std::max(0, riga - 1));
    case MoveDown:
    case MoveNext:
        return indice(std::min(n - 1, riga + 1));
    case MovePageUp:
        return indice(std::max(0, riga - righeIntere()));
    case MovePageDown:
        return indice(std::min(n - 1, riga + righeIntere()));
    case MoveHome:
        return indice(0);
    case MoveEnd:
        return indice(n - 1);
    case MoveLeft:
    case MoveRight:
        break;
    }
    return attuale;
}

int VistaRighe::horizontalOffset() const {
    return horizontalScrollBar()->value();
}

// In pixels, derived from the top row: top row 10 with 16-pixel lines gives 160.
int VistaRighe::verticalOffset() const {
    return cima() * altezza();
}

// The rectangle becomes a span of rows, clamped to the rows that exist. When it lies wholly past
// the ends, or the list is empty (ultima -1), an empty selection is still sent with the command,
// so a Clear flag still clears.
void VistaRighe::setSelection(const QRect& rettangolo,
                              QItemSelectionModel::SelectionFlags comando) {
    const QRect r = rettangolo.normalized();
    const int prima = std::max(0, rigaA(r.top()));
    const int ultima = std::min(righe() - 1, rigaA(r.bottom()));
    QItemSelection selezione;
    if (prima <= ultima) {
        selezione.select(indice(prima), indice(ultima));
    }
    selectionModel()->select(selezione, comando);
}

// Each range under rootIndex that covers the view's column becomes one full-width band. It is
// clipped to the viewport, so a range of many rows adds only what is on screen.
QRegion VistaRighe::visualRegionForSelection(const QItemSelection& selezione) const {
    QRegion regione;
    const int h = altezza();
    for (const QItemSelectionRange& tratto : selezione) {
        if (tratto.parent() != rootIndex() || tratto.left() > modelColumn() ||
            tratto.right() < modelColumn()) {
            continue;
        }
        const QRect r(-horizontalOffset(), (tratto.top() - cima()) * h, larghezza(),
                      (tratto.bottom() - tratto.top() + 1) * h);
        regione += r.intersected(viewport()->rect());
    }
    return regione;
}

// The vertical range ends where the last page fills the view: with 100 rows and a page of 6, the
// top row goes up to 94, which leaves row 99 on the bottom line. The horizontal range is in
// pixels, up to the first line's width past the viewport.
void VistaRighe::updateGeometries() {
    const int pagina = righeIntere();
    verticalScrollBar()->setSingleStep(1);
    verticalScrollBar()->setPageStep(pagina);
    verticalScrollBar()->setRange(0, std::max(0, righe() - pagina));
    const int larga = misura().isValid() ? misura().width() : 0;
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().averageCharWidth()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setRange(0, std::max(0, larga - viewport()->width()));
    QAbstractItemView::updateGeometries();
}

// Only rows that cross the event's rectangle are painted. Each row gets the view's base state,
// plus Selected, its own enabled flag (only while the view itself is enabled) and focus on the
// current row while the view or its viewport has focus.
void VistaRighe::paintEvent(QPaintEvent* e) {
    const int n = righe();
    if (n == 0) {
        return;
    }
    QStyleOptionViewItem opzione;
    initViewItemOption(&opzione);
    const QStyle::State stato = opzione.state;
    const QModelIndex attuale = currentIndex();
    const bool fuoco = (hasFocus() || viewport()->hasFocus()) && attuale.isValid();
    const int prima = std::max(0, rigaA(e->rect().top()));
    const int ultima = std::min(n - 1, rigaA(e->rect().bottom()));
    QPainter pittore(viewport());
    for (int riga = prima; riga <= ultima; ++riga) {
        const QModelIndex i = indice(riga);
        opzione.rect = visualRect(i);
        // Reset for each row; without it, one row's Selected or HasFocus would carry over to the
        // rows after it.
        opzione.state = stato;
        if (selectionModel()->isSelected(i)) {
            opzione.state |= QStyle::State_Selected;
        }
        if (stato & QStyle::State_Enabled) {
            const bool attiva = model()->flags(i) & Qt::ItemIsEnabled;
            opzione.state.setFlag(QStyle::State_Enabled, attiva);
            opzione.palette.setCurrentColorGroup(attiva ? QPalette::Normal : QPalette::Disabled);
        }
        if (fuoco && i == attuale) {
            opzione.state |= QStyle::State_HasFocus;
        }
        itemDelegateForIndex(i)->paint(&pittore, opzione, i);
    }
}

// A line at a time: the view is painted again rather than moved by pixels.
void VistaRighe::scrollContentsBy(int, int) {
    viewport()->update();
}

namespace {
// Only the first range's top-left row is announced for a change of selection; an empty selection
// gives an invalid index.
QModelIndex primaDi(const QItemSelection& s) {
    return s.isEmpty() ? QModelIndex() : QModelIndex(s.first().topLeft());
}

// Does nothing unless an accessibility client is active and the index is valid. The child given is
// the row number.
void annuncia(QWidget* vista, QAccessible::Event tipo, const QModelIndex& i) {
    if (QAccessible::isActive() && i.isValid()) {
        QAccessibleEvent evento(vista, tipo);
        evento.setChild(i.row());
        QAccessible::updateAccessibility(&evento);
    }
}
} // namespace

void VistaRighe::currentChanged(const QModelIndex& attuale, const QModelIndex& precedente) {
    annuncia(this, QAccessible::Focus, attuale);
    QAbstractItemView::currentChanged(attuale, precedente);
}

void VistaRighe::selectionChanged(const QItemSelection& scelte, const QItemSelection& lasciate) {
    annuncia(this, QAccessible::SelectionAdd, primaDi(scelte));
    annuncia(this, QAccessible::SelectionRemove, primaDi(lasciate));
    QAbstractItemView::selectionChanged(scelte, lasciate);
}
