#include "printing/EntroIlLimite.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <atomic>
#include <exception>
#include <thread>

namespace {
struct Stato {
    std::atomic<bool> fatto{false};
    std::exception_ptr eccezione;
};
} // namespace

bool AttendiEntro(std::function<void()> lavoro, std::chrono::milliseconds limite) {
    auto stato = std::make_shared<Stato>();
    std::thread([stato, lavoro = std::move(lavoro)] {
        try {
            lavoro();
        } catch (...) {
            stato->eccezione = std::current_exception();
        }
        stato->fatto = true;
    }).detach();
    const QDeadlineTimer scadenza(limite);
    QEventLoop ciclo;
    QTimer controllo;
    QObject::connect(&controllo, &QTimer::timeout, &ciclo, [&] {
        if (stato->fatto || scadenza.hasExpired()) {
            ciclo.quit();
        }
    });
    controllo.start(10);
    if (!stato->fatto) {
        ciclo.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (!stato->fatto) {
        return false;
    }
    if (stato->eccezione) {
        std::rethrow_exception(stato->eccezione);
    }
    return true;
}
