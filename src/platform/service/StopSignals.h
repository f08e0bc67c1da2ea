#pragma once
// SIGTERM and SIGINT as a request to stop in order. While an object lives, the two are blocked on the
// thread that made it, and so on every thread that thread starts from then on: they stay pending until
// Wait takes them, and never end the process at once. Make it before starting other threads.
#include <pthread.h>
#include <signal.h>

namespace service {

class TStopSignals {
public:
    TStopSignals();
    // Drops a stop still pending, then unblocks the signals again.
    ~TStopSignals();
    TStopSignals(const TStopSignals&) = delete;
    TStopSignals& operator=(const TStopSignals&) = delete;

    // On the thread that made the object: waits until SIGTERM or SIGINT arrives, or Wake was called.
    void Wait() const;
    // From any thread while the object lives: Wait returns (at once, when it is called later).
    void Wake() const;

private:
    sigset_t FSet;
    sigset_t FOld;
    pthread_t FOwner;
};

}  // namespace service
