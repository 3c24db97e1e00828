// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QListView>

// A list of one-line items all of one height, as the list and search windows show their rows.
// A line's place follows from its row alone, so nothing is laid out line by line: a book of a
// million rows shows its first screen, and answers End, at once. It scrolls a line at a time, is
// as wide as its first line (or the view, if wider) and keeps QListView's keys, mouse, selection
// and accessibility.
class VistaRighe final : public QListView {
    Q_OBJECT
  public:
    explicit VistaRighe(QWidget* parent = nullptr);

    QRect visualRect(const QModelIndex& indice) const override;
    void scrollTo(const QModelIndex& indice, ScrollHint modo = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& punto) const override;
    void doItemsLayout() override;

  protected:
    QModelIndex moveCursor(CursorAction azione, Qt::KeyboardModifiers modificatori) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    void setSelection(const QRect& rettangolo,
                      QItemSelectionModel::SelectionFlags comando) override;
    QRegion visualRegionForSelection(const QItemSelection& selezione) const override;
    void updateGeometries() override;
    void paintEvent(QPaintEvent* e) override;
    void scrollContentsBy(int dx, int dy) override;
    // Told to screen readers by row, as QListView tells them by the line it placed.
    void currentChanged(const QModelIndex& attuale, const QModelIndex& precedente) override;
    void selectionChanged(const QItemSelection& scelte, const QItemSelection& lasciate) override;

  private:
    // The first line's size, which every line has; measured again at each layout.
    QSize misura() const;
    int altezza() const;
    int larghezza() const;
    int righe() const;
    // Lines wholly in the view: a page.
    int righeIntere() const;
    // The row at the top of the view.
    int cima() const;
    // The row at `y` pixels from the view's top, past the ends included.
    int rigaA(int y) const;
    QModelIndex indice(int riga) const;

    mutable QSize mMisura;
};
