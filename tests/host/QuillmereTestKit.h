#pragma once
// Shared by the host tests: a temporary data folder standing in for ProgramData and the machine store, and a runtime fake that
// records what is done to it.
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/IQuillmereRuntime.h"
#include "host/uQuillmereConfig.h"

// Points ProgramData and the machine store (ZEQ_MACHINE_ROOT, its "machine" folder) at a fresh temporary
// folder for the test's lifetime, so that nothing reads or writes an installed server's; the earlier
// values come back after.
class TTempProgramData {
public:
    TTempProgramData() {
        char tmpl[] = "/tmp/quill-host-XXXXXX";
        Path = mkdtemp(tmpl);
        for (const char* name : {"ProgramData", "ZEQ_MACHINE_ROOT"}) {
            const char* earlier = getenv(name);
            FSaved.emplace_back(name, earlier ? std::optional<std::string>(earlier) : std::nullopt);
        }
        setenv("ProgramData", Path.c_str(), 1);
        setenv("ZEQ_MACHINE_ROOT", (Path + "/machine").c_str(), 1);
    }
    ~TTempProgramData() {
        for (const auto& [name, value] : FSaved)
            value ? setenv(name, value->c_str(), 1) : unsetenv(name);
        std::filesystem::remove_all(Path);
    }
    TTempProgramData(const TTempProgramData&) = delete;
    TTempProgramData& operator=(const TTempProgramData&) = delete;

    std::string Path;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> FSaved;
};

// The life of every runtime the factory made, as "new <port>", "start", "stop" and "free".
struct TRuntimeLog {
    std::vector<std::string> Events;
    std::function<void()> OnStart;  // may raise to fail the start

    TQuillmereRuntimeFactory Factory();
};

class TFakeRuntime : public IQuillmereRuntime {
public:
    TFakeRuntime(const TQuillmereConfig& AConfig, TRuntimeLog& ALog) : FLog(ALog) {
        FLog.Events.push_back("new " + std::to_string(AConfig.Port));
    }
    ~TFakeRuntime() override { FLog.Events.push_back("free"); }
    void Start() override {
        FLog.Events.push_back("start");
        if (FLog.OnStart) FLog.OnStart();
    }
    void Stop() override { FLog.Events.push_back("stop"); }

private:
    TRuntimeLog& FLog;
};

inline TQuillmereRuntimeFactory TRuntimeLog::Factory() {
    return [this](const TQuillmereConfig& c) { return std::make_unique<TFakeRuntime>(c, *this); };
}
