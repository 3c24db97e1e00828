// SPDX-License-Identifier: GPL-3.0-or-later
#include "sincronia/Fusione.h"

#include <algorithm>

// If base "A", row "B" and card "A", only the row changed: the card takes "B", perScheda is set
// and risolte stays false. If row "B" and card "C" with vince Server, the second test fails and
// the else branch gives the row "C", with risolte true. With Locale the card takes "B" instead. If
// only the card changed, the else branch copies it into the row.
Fusione Fusione::unisci(const RigaRubrica& baseLibro, const RigaRubrica& libro,
                        const RigaRubrica& baseScheda, const RigaRubrica& scheda, Vincitore vince) {
    Fusione f;
    f.libro = libro;
    f.scheda = scheda;
    f.baseLibro = baseLibro;
    f.baseScheda = baseScheda;
    for (size_t c = 0; c < libro.size(); ++c) {
        const bool nelLibro = libro[c] != baseLibro[c];
        const bool nellaScheda = scheda[c] != baseScheda[c];
        if (libro[c] == scheda[c]) {
            // In step, whoever changed it.
        } else if (nelLibro && nellaScheda && vince == Vincitore::Nessuno) {
            f.conflitti << Conflitto{static_cast<int>(c), libro[c], scheda[c]};
            continue; // both sides and both bases stay as they are
        } else if (nelLibro && !(nellaScheda && vince == Vincitore::Server)) {
            f.scheda[c] = libro[c];
            f.perScheda[c] = true;
            f.risolte[c] = nellaScheda;
        } else {
            f.libro[c] = scheda[c];
            f.perLibro[c] = true;
            f.risolte[c] = nelLibro;
        }
        // Every settled column's two bases become the merged text, so the next sync sees no change
        // there. A conflict skips this, so it is found again next time.
        f.baseLibro[c] = f.libro[c];
        f.baseScheda[c] = f.scheda[c];
    }
    return f;
}

// True when at least one column is flagged. cambiaScheda and risolta work the same way on their
// own flags.
bool Fusione::cambiaLibro() const {
    return std::any_of(perLibro.cbegin(), perLibro.cend(), [](bool b) { return b; });
}

bool Fusione::cambiaScheda() const {
    return std::any_of(perScheda.cbegin(), perScheda.cend(), [](bool b) { return b; });
}

bool Fusione::risolta() const {
    return std::any_of(risolte.cbegin(), risolte.cend(), [](bool b) { return b; });
}
