#pragma once

#include "store/EditorLegato.h"
#include "store/TestoCampi.h"

#include <QLineEdit>
#include <QPlainTextEdit>

// One-line text box whose limit counts characters, not UTF-16 units, and that keeps no control
// character, however its text comes in (typed, pasted, dropped, set by the program).
// A limit of 0 means none.
class CasellaRiga : public QLineEdit {
    Q_OBJECT
  public:
    explicit CasellaRiga(int lunghezzaMassima = 0, QWidget* parent = nullptr);
    int lunghezzaMassima() const { return mMassimo; }

  private:
    int mMassimo;
};

// Multi-line text box with a length limit, kept on typing and on paste.
class CasellaMultiriga : public QPlainTextEdit {
    Q_OBJECT
  public:
    explicit CasellaMultiriga(int lunghezzaMassima, QWidget* parent = nullptr);
    int lunghezzaMassima() const { return mMassimo; }
    QString testo() const { return toPlainText(); }
    void impostaTesto(const QString& testo);
    void setSelezionaTuttoAlFuoco(bool attivo) { mSelezionaAlFuoco = attivo; }

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void insertFromMimeData(const QMimeData* sorgente) override;
    bool canInsertFromMimeData(const QMimeData* sorgente) const override;
    void focusInEvent(QFocusEvent* e) override;

  private:
    int spazioLibero() const;
    int mMassimo;
    bool mSelezionaAlFuoco = false;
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
    void setSelezionaTuttoAlFuoco(bool attivo) { mSelezionaAlFuoco = attivo; }

  protected:
    void focusInEvent(QFocusEvent* e) override;

  private:
    int mColonna;
    bool mModificato = false;
    bool mRiempimento = false;
    bool mSelezionaAlFuoco = false;
};

// Multi-line field editor bound to a column of its window's record source.
class CampoMultirigaLegato final : public CasellaMultiriga, public EditorLegato {
    Q_OBJECT
  public:
    CampoMultirigaLegato(int colonna, int lunghezzaMassima, QWidget* parent = nullptr);
    int colonna() const override { return mColonna; }
    QString testo() const override { return toPlainText(); }
    void riempi(const QString& testo) override;
    bool DatiModificati() const override { return mModificato; }

  private:
    int mColonna;
    bool mModificato = false;
    bool mRiempimento = false;
};
