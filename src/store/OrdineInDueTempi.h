// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <string_view>
#include <vector>

class CollatoreItaliano;

// The rows of a table in the order of one text column, as ORDER BY that column in the Italian
// order gives them (no value first, ties in rowid order), made in two times: the first rows at
// once, in one pass over the texts, and the whole order in a thread of its own, so that a big
// book's first screen does not wait for the sort of every row.
//
// The rows are given in rowid order; then `avvia` starts the sort.
class OrdineInDueTempi final {
  public:
    OrdineInDueTempi() = default;
    ~OrdineInDueTempi();
    OrdineInDueTempi(const OrdineInDueTempi&) = delete;
    OrdineInDueTempi& operator=(const OrdineInDueTempi&) = delete;

    // Room for about this many rows, so that reading them does not move what is read.
    void riserva(size_t righe);
    // False when the texts would pass what one set can hold; the caller then sorts otherwise.
    bool aggiungi(qint64 rowid, std::string_view testo);
    void aggiungiSenzaValore(qint64 rowid);
    size_t conteggio() const { return mConteggio; }

    // The rowids of the first `quanti` rows in order; the rest is sorted meanwhile.
    std::vector<qint64> avvia(size_t quanti);
    // Every rowid in order, once the sort is done. Throws ErroreTaccuvelo when it failed.
    std::vector<qint64> completo();

  private:
    struct Interrotto {};

    std::string_view testo(uint32_t i) const;
    bool prima(const CollatoreItaliano& collatore, uint32_t a, uint32_t b) const;
    std::vector<qint64> ordinaTutto();
    void liberaTesti();

    size_t mConteggio = 0;
    std::vector<qint64> mSenzaValore;
    // The texts' rows: rowid, and where each text starts in `mTesti` (one more at the end).
    std::vector<qint64> mRowid;
    std::vector<uint32_t> mInizio{0};
    std::string mTesti;
    std::atomic<bool> mInterrompi{false};
    std::future<std::vector<qint64>> mTutto;
};
