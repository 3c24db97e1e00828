// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/Errore.h"

#include <functional>

// The failure a step throws; number 0 when it throws none.
inline RecordErrore erroreDi(const std::function<void()>& passo) {
    try {
        passo();
    } catch (const ErroreTaccuvelo& e) {
        return e.record();
    }
    return {};
}
