#pragma once
// SIGTERM and SIGINT (and SIGHUP when asked) as a request to stop in order. While an object lives, they
// are blocked on the thread that made it, and so on every thread that thread starts from then on: they
// stay pending until Wait takes them, and never end the process at once. Make it before starting other
// threads.
#include <pthread.h>
#include <signal.h>

#include <atomic>

namespace service {

class TStopSignals {
public:
    // AHangUp: SIGHUP (the terminal closed) stops too.
    explicit TStopSignals(bool AHangUp = false);
    // Drops a stop still pending, then unblocks the signals again.
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // On the thread that made the object: waits until a stop signal arrives (true) or Wake was called
    // (false).
    bool Wait() const;
    // From any thread while the object lives: Wait returns (at once, when it is called later).
    void Wake() const;

private:
    sigset_t FSet;
    sigset_t FOld;
    pthread_t FOwner;
    mutable std::atomic<bool> FWoken{false};
};

}  // namespace service
