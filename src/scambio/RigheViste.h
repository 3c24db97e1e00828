// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtGlobal>
#include <functional>
#include <string_view>
#include <vector>

class ArchivioScambio;

// The rows seen so far in an import, by their keys' hashes. A hash found is a row seen only
// when the book's row holds the same texts, which `uguale` tells. The first `inMemoria` rows
// are kept in an open-addressed table in memory; the rest in a temporary table of the book's
// connection, on disk, so memory stays bounded however many rows a file or a book holds.
class RigheViste final {
  public:
    static constexpr size_t InMemoria = (size_t{1} << 20) - 1;
    using Uguale = std::function<bool(qint64 id)>;

    RigheViste(ArchivioScambio& archivio, size_t stima, size_t inMemoria = InMemoria);

    static size_t hash(std::string_view chiave) { return std::hash<std::string_view>{}(chiave); }

    // True when one of the rows seen with hash `h` is `uguale`.
    bool vista(size_t h, const Uguale& uguale) const;
    void aggiungi(size_t h, qint64 id);

  private:
    struct Riga {
        size_t hash;
        qint64 id;
    };
    struct Posto {
        quint32 impronta = 0;
        quint32 numero = 0; // 1 + the row's index; 0: free
    };

    static size_t capienza(size_t righe);
    void metti(size_t h, size_t k);

    ArchivioScambio& mArchivio;
    size_t mInMemoria;
    std::vector<Riga> mRighe;
    std::vector<Posto> mPosti;
};
