// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <exception>
#include <string>

// The failure record that the error reporter shows: number, source, description (Italian),
// help file and help context. Number 0 means no failure.
struct RecordErrore {
    qint32 numero = 0;
    QString origine;
    QString descrizione;
    QString fileGuida;
    qint32 contestoGuida = 0;
};

// The one exception every layer throws; handlers catch it and hand its record to GestisciErrore.
class ErroreTaccuvelo : public std::exception {
  public:
    explicit ErroreTaccuvelo(RecordErrore record)
        : mRecord(std::move(record)), mTesto(mRecord.descrizione.toStdString()) {}
    const RecordErrore& record() const { return mRecord; }
    const char* what() const noexcept override { return mTesto.c_str(); }

  private:
    RecordErrore mRecord;
    std::string mTesto;
};

// Throws the failure `numero`, raised by `origine`, with its Italian `descrizione`.
[[noreturn]] inline void Fallisci(qint32 numero, const QString& origine,
                                  const QString& descrizione) {
    throw ErroreTaccuvelo({numero, origine, descrizione, {}, 0});
}

// Failure numbers of the address-book store.
namespace CodiceErrore {
inline constexpr qint32 FileMancante = 3024;
inline constexpr qint32 NonDatabase = 3343;
inline constexpr qint32 TabellaMancante = 3078;
inline constexpr qint32 ColonnaMancante = 3265;
inline constexpr qint32 NessunRecordCorrente = 3021;
inline constexpr qint32 RecordEliminato = 3167;
inline constexpr qint32 RecordCambiato = 3197;
inline constexpr qint32 DatabaseBloccato = 3260;
inline constexpr qint32 SolaLettura = 3051;
inline constexpr qint32 FileNonLeggibile = 3051;
inline constexpr qint32 NessunaModifica = 3020;
inline constexpr qint32 Generico = 3000;
inline constexpr qint32 ValoreDuplicato = 3022;
inline constexpr qint32 RegolaNonRispettata = 3317;
inline constexpr qint32 CampoObbligatorio = 3314;
inline constexpr qint32 RecordCorrelato = 3201;
inline constexpr qint32 NonAggiornabile = 3027;
} // namespace CodiceErrore
