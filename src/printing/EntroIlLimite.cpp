// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing/EntroIlLimite.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace {
// Shared by the caller and the worker thread through a shared_ptr, so it lives as long as
// whichever side ends last; `fatto` and `eccezione` are written and read only under `mutex`.
struct Stato {
    std::mutex mutex;
    std::condition_variable fine;
    bool fatto = false;
    std::exception_ptr eccezione;
};
} // namespace

bool AttendiEntro(std::function<void()> lavoro, std::chrono::milliseconds limite) {
    // Held by shared_ptr because the detached thread may still run after this function has
    // returned false.
    auto stato = std::make_shared<Stato>();
    std::thread([stato, lavoro = std::move(lavoro)] {
        std::exception_ptr eccezione;
        try {
            lavoro();
        } catch (...) {
            eccezione = std::current_exception();
        }
        // The lock is taken only after `lavoro` has ended, so the work itself never holds up the
        // waiting side.
        const std::lock_guard<std::mutex> chiave(stato->mutex);
        stato->eccezione = eccezione;
        stato->fatto = true;
        stato->fine.notify_one();
    }).detach();
    const QDeadlineTimer scadenza(limite);
    std::unique_lock<std::mutex> chiave(stato->mutex);
    // The windows' own events every few milliseconds; keys and clicks wait.
    while (
        !stato->fine.wait_for(chiave, std::chrono::milliseconds(5), [&] { return stato->fatto; })) {
        if (scadenza.hasExpired()) {
            return false;
        }
        // Released during event processing so the thread can take the lock and set `fatto`
        // meanwhile; held, the thread would block until the events were done.
        chiave.unlock();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        chiave.lock();
    }
    if (stato->eccezione) {
        std::rethrow_exception(stato->eccezione);
    }
    return true;
}
