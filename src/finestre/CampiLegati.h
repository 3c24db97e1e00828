// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/EditorLegato.h"
#include "store/TestoCampi.h"

#include <QLineEdit>
#include <QPlainTextEdit>

class QFocusEvent;
class ValidatoreRiga;

// Select-all on focus: a field that gets the focus from another field of its window, a click or
// the program has its whole text selected. A window that becomes active again (Alt+Tab, a click
// on another window and back, restored from the taskbar, a box closed) gives the field back with
// its caret and selection as the user left them.
class SelezioneAlFuoco {
  public:
    void attiva(bool attivo) { mAttiva = attivo; }
    // True when the field getting the focus selects its whole text.
    bool entra(const QFocusEvent& e);
    void esce(const QFocusEvent& e);

  private:
    bool mAttiva = false;
    // The focus went with the window, not to another control of it.
    bool mUscitaConLaFinestra = false;
};

// One-line text box whose limit counts characters, not UTF-16 units, and that keeps no control
// character, however its text comes in (typed, pasted, dropped, set by the program).
// A limit of 0 means none.
class CasellaRiga : public QLineEdit {
    Q_OBJECT
  public:
    explicit CasellaRiga(int lunghezzaMassima = 0, QWidget* parent = nullptr);
    int lunghezzaMassima() const { return mMassimo; }

  protected:
    // A stored text already longer than the limit is shown whole; typing and pastes may then
    // not make it longer than it is.
    void ammettiLunghezza(const QString& testo);

  private:
    int mMassimo;
    ValidatoreRiga* mValidatore;
};

// Multi-line text box with a length limit, kept on typing and on paste.
class CasellaMultiriga : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CasellaMultiriga(int lunghezzaMassima, QWidget* parent = nullptr);
    int lunghezzaMassima() const { return mMassimo; }
    QString testo() const { return toPlainText(); }
    void impostaTesto(const QString& testo);
    void setSelezionaTuttoAlFuoco(bool attivo) { mSelezione.attiva(attivo); }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* sorgente) override;
    bool canInsertFromMimeData(const QMimeData* sorgente) const override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    // A stored text already longer than the limit is kept whole; typing and pastes may then
    // not make it longer than it is.
    void ammettiLunghezza(int caratteri) { mAmmessi = std::max(mMassimo, caratteri); }

  private:
    int spazioLibero() const;
    int mMassimo;
    int mAmmessi;
    SelezioneAlFuoco mSelezione;
};

// One-line field editor bound to a column of its window's record source.
class CampoLegato final : public CasellaRiga, public EditorLegato {
    Q_OBJECT
  public:
    CampoLegato(int colonna, int lunghezzaMassima, QWidget* parent = nullptr);
    int colonna() const override { return mColonna; }
    QString testo() const override { return text(); }
    void riempi(const QString& testo) override;
    bool DatiModificati() const override { return mModificato; }
    void setSelezionaTuttoAlFuoco(bool attivo) { mSelezione.attiva(attivo); }

  protected:
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

  private:
    int mColonna;
    bool mModificato = false;
    bool mRiempimento = false;
    SelezioneAlFuoco mSelezione;
};

// Multi-line field editor bound to a column of its window's record source.
//
// Laying out a long text takes time in proportion to its length (a note of some megabytes,
// stored by another program, would hold the window for minutes). A text longer than
// `MostratiMassimo` characters shows only its beginning, read-only, and is kept whole: saved
// untouched, or changed only by the program as a whole.
class CampoMultirigaLegato final : public CasellaMultiriga, public EditorLegato {
    Q_OBJECT
  public:
    static constexpr int MostratiMassimo = 10000;

    CampoMultirigaLegato(int colonna, int lunghezzaMassima, QWidget* parent = nullptr);
    int colonna() const override { return mColonna; }
    QString testo() const override { return toPlainText() + mNascosto; }
    void riempi(const QString& testo) override;
    bool DatiModificati() const override { return mModificato; }
    // Sets the whole text as the program: counts as an edit.
    void sostituisci(const QString& testo);
    // True when the text is too long to be shown and edited whole.
    bool troncato() const { return !mNascosto.isEmpty(); }

  private:
    void mostra(const QString& testo);

    int mColonna;
    bool mModificato = false;
    bool mRiempimento = false;
    // What follows the part shown, for a text over MostratiMassimo characters.
    QString mNascosto;
};
