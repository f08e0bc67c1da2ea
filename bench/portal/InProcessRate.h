#pragma once
// What the in-process sides of the portal benchmarks share: the SQLite file opened as the server opens
// it, and how many times per second one thread repeats a call, with the CPU time each call takes.
#include <sys/resource.h>

#include <chrono>

#include "core/Exception.h"
#include "foundation/uDatabase.h"

inline void OpenBenchDatabase(TdmDatabase& ADatabase, const char* AFile) {
    TDbConnectionParams params;
    params.Name = "Bench";
    params.Provider = "SQLite";
    params.Database = AFile;
    if (!ADatabase.Connect(params)) throw Exception(ADatabase.LastError());
}

struct TCallRate {
    double PerSecond = 0;
    double CpuMsPerCall = 0;  // user and system time of the process
};

inline double ProcessCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Repeats the call for at least ASeconds.
template <typename TCall>
TCallRate MeasureCalls(double ASeconds, TCall ACall) {
    using Clock = std::chrono::steady_clock;
    const double cpuStart = ProcessCpuSeconds();
    const auto start = Clock::now();
    int count = 0;
    double elapsed = 0;
    do {
        ACall();
        ++count;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < ASeconds);
    return {count / elapsed, (ProcessCpuSeconds() - cpuStart) * 1000 / count};
}
