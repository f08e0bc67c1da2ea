#include "platform/service/StopSignals.h"

#include <ctime>

namespace service {

TStopSignals::TStopSignals(bool AHangUp) : FOwner(pthread_self()) {
    sigemptyset(&FSet);
    sigaddset(&FSet, SIGTERM);
    sigaddset(&FSet, SIGINT);
    if (AHangUp) sigaddset(&FSet, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &FSet, &FOld);
}

TStopSignals::~TStopSignals() {
    // A pending one would end the process the moment it is unblocked.
    const timespec now{};
    while (sigtimedwait(&FSet, nullptr, &now) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &FOld, nullptr);
}

bool TStopSignals::Wait() const {
    int signal = 0;
    while (sigwait(&FSet, &signal) != 0) {
    }
    return !FWoken.exchange(false);
}

void TStopSignals::Wake() const {
    FWoken = true;
    // Directed at the owner, where it is blocked: it waits there for sigwait.
    pthread_kill(FOwner, SIGTERM);
}

}  // namespace service
