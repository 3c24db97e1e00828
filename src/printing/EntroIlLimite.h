// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// Runs `lavoro` on a thread of its own and waits for it at most `limite`, while the windows go
// on repainting; keys typed meanwhile are kept for afterwards. False when the time ran out: the
// thread is then left to end by itself. An exception thrown by `lavoro` reaches the caller.
bool AttendiEntro(std::function<void()> lavoro, std::chrono::milliseconds limite);

// The result of `lavoro` run so, or nothing when the time ran out.
template <typename Lavoro>
auto EntroIlLimite(Lavoro lavoro, std::chrono::milliseconds limite)
    -> std::optional<decltype(lavoro())> {
    // Shared with the thread, which may outlive this call.
    auto esito = std::make_shared<std::optional<decltype(lavoro())>>();
    if (!AttendiEntro([lavoro, esito]() mutable { *esito = lavoro(); }, limite)) {
        return std::nullopt;
    }
    return std::move(*esito);
}
