// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/OrdineInDueTempi.h"

#include "store/Confronto.h"
#include "store/Connessione.h"
#include "store/Errore.h"

#include <algorithm>
#include <limits>
#include <new>
#include <system_error>
#ifdef __GLIBC__
#include <malloc.h>
#endif

OrdineInDueTempi::~OrdineInDueTempi() {
    // The flag makes the sort's comparator throw Interrotto, so a running sort stops early. `wait`
    // keeps the thread from outliving the members it reads; for a deferred sort, `wait` runs it
    // here, and it stops at its first comparison.
    mInterrompi = true;
    if (mTutto.valid()) {
        mTutto.wait();
    }
}

void OrdineInDueTempi::riserva(size_t righe) {
    // Room only: pages not written are not taken from the system.
    constexpr size_t TestoMedio = 16;
    mRowid.reserve(righe);
    // `mInizio` holds one offset more than the rows, for its leading 0. TestoMedio is a guess at
    // the bytes of one text.
    mInizio.reserve(righe + 1);
    mTesti.reserve(righe * TestoMedio);
}

bool OrdineInDueTempi::aggiungi(qint64 rowid, std::string_view testo) {
    // Offsets are uint32_t. The test subtracts, so it cannot overflow: with 4,294,967,000 bytes
    // held, a text of 400 bytes is refused.
    if (testo.size() > std::numeric_limits<uint32_t>::max() - mTesti.size()) {
        return false;
    }
    mRowid.push_back(rowid);
    mTesti.append(testo);
    // The end of each text is stored. With "ab" and then "c", `mInizio` is {0, 2, 3}, and text 1
    // is [2, 3).
    mInizio.push_back(static_cast<uint32_t>(mTesti.size()));
    ++mConteggio;
    return true;
}

void OrdineInDueTempi::aggiungiSenzaValore(qint64 rowid) {
    mSenzaValore.push_back(rowid);
    ++mConteggio;
}

std::string_view OrdineInDueTempi::testo(uint32_t i) const {
    return std::string_view(mTesti).substr(mInizio[i], mInizio[i + 1] - mInizio[i]);
}

// Rows come in rowid order, so the lower index is the lower rowid.
bool OrdineInDueTempi::prima(const CollatoreItaliano& collatore, uint32_t a, uint32_t b) const {
    const int c = collatore.confronta(testo(a), testo(b));
    // Breaking ties by index makes a strict order that agrees with rowid order.
    return c < 0 || (c == 0 && a < b);
}

std::vector<qint64> OrdineInDueTempi::avvia(size_t quanti) {
    // Rows without a value come first, in rowid order. With `quanti` 256 and 10 such rows, 246
    // places are left for texts.
    std::vector<qint64> primi(
        mSenzaValore.begin(),
        mSenzaValore.begin() + static_cast<std::ptrdiff_t>(std::min(quanti, mSenzaValore.size())));
    const size_t restano = quanti - primi.size();
    if (restano > 0 && !mRowid.empty()) {
        // The smallest texts in one pass: a heap whose top is the greatest kept so far.
        const CollatoreItaliano collatore;
        // With `prima` as the comparator, the heap's front is the greatest index kept. A new row
        // enters only when it comes before the front, which it replaces.
        const auto maggiore = [&](uint32_t a, uint32_t b) { return prima(collatore, a, b); };
        std::vector<uint32_t> mucchio;
        mucchio.reserve(restano);
        const auto righe = static_cast<uint32_t>(mRowid.size());
        for (uint32_t i = 0; i < righe; ++i) {
            if (mucchio.size() < restano) {
                mucchio.push_back(i);
                std::push_heap(mucchio.begin(), mucchio.end(), maggiore);
            } else if (prima(collatore, i, mucchio.front())) {
                std::pop_heap(mucchio.begin(), mucchio.end(), maggiore);
                mucchio.back() = i;
                std::push_heap(mucchio.begin(), mucchio.end(), maggiore);
            }
        }
        // Sorting the heap with the same comparator leaves the kept rows in ascending order.
        std::sort_heap(mucchio.begin(), mucchio.end(), maggiore);
        for (uint32_t i : mucchio) {
            primi.push_back(mRowid[i]);
        }
    }
    try {
        mTutto = std::async(std::launch::async, [this] { return ordinaTutto(); });
    } catch (const std::system_error&) {
        // No thread to be had: the order is made when it is first needed.
        mTutto = std::async(std::launch::deferred, [this] { return ordinaTutto(); });
    }
    return primi;
}

void OrdineInDueTempi::liberaTesti() {
    // Swapping with empty containers gives back their capacity, which clear would keep.
    // malloc_trim returns the freed heap to the system.
    std::vector<qint64>().swap(mSenzaValore);
    std::vector<qint64>().swap(mRowid);
    std::vector<uint32_t>().swap(mInizio);
    std::string().swap(mTesti);
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

std::vector<qint64> OrdineInDueTempi::ordinaTutto() {
    // Done, stopped or failed, the texts are not needed any more: a window left on its first
    // screen does not keep them.
    struct Libera {
        OrdineInDueTempi& ordine;
        // The destructor runs however `ordinaTutto` ends, even when an exception such as
        // std::bad_alloc leaves it.
        ~Libera() { ordine.liberaTesti(); }
    } libera{*this};
    std::vector<qint64> ordine;
    try {
        const CollatoreItaliano collatore;
        std::vector<uint32_t> indici(mRowid.size());
        for (uint32_t i = 0; i < indici.size(); ++i) {
            indici[i] = i;
        }
        std::stable_sort(indici.begin(), indici.end(), [&](uint32_t a, uint32_t b) {
            // The flag is checked at each comparison, so a stop takes effect during the sort and
            // not only after it.
            if (mInterrompi.load(std::memory_order_relaxed)) {
                throw Interrotto{};
            }
            return collatore.confronta(testo(a), testo(b)) < 0;
        });
        ordine.reserve(mConteggio);
        // Rows without a value first, then the sorted texts, as in `avvia`.
        ordine.assign(mSenzaValore.begin(), mSenzaValore.end());
        for (uint32_t i : indici) {
            ordine.push_back(mRowid[i]);
        }
    } catch (const Interrotto&) {
        // A stopped sort gives an empty order.
        ordine.clear();
    }
    return ordine;
}

std::vector<qint64> OrdineInDueTempi::completo() {
    std::vector<qint64> ordine;
    try {
        // `get` can be called once, and it rethrows what `ordinaTutto` threw. Only std::bad_alloc
        // is turned into ErroreTaccuvelo.
        ordine = mTutto.get();
    } catch (const std::bad_alloc&) {
        FallisciArchivio(CodiceErrore::Generico,
                         QStringLiteral("Memoria insufficiente per ordinare l'elenco."));
    }
    return ordine;
}
