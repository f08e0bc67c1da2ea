#pragma once
// What the entry point and the service need of the server runtime: made from a configuration, started,
// stopped. The runtime itself (TQuillmereRuntime) implements it.
#include <functional>
#include <memory>

#include "core/Exception.h"
#include "host/uQuillmereConfig.h"

// A start-up failure of the server; the message is a complete Polish sentence shown to the user.
QUILL_DECLARE_EXCEPTION(EQuillmereError, Exception);

class IQuillmereRuntime {
public:
    // Implementations stop the server first.
    virtual ~IQuillmereRuntime() = default;
    // Starts the server; does nothing when it runs. Every failure reaches the caller as
    // EQuillmereError, after the runtime has logged it and released what it made.
    virtual void Start() = 0;
    // Stops the server (the request in progress finishes) and frees what Start made; safe at any time
    // and repeatedly.
    virtual void Stop() = 0;
};

// Makes a runtime over a copy of the configuration; creates nothing else.
using TQuillmereRuntimeFactory = std::function<std::unique_ptr<IQuillmereRuntime>(const TQuillmereConfig&)>;

// The server's own runtime, defined with TQuillmereRuntime.
std::unique_ptr<IQuillmereRuntime> NewQuillmereRuntime(const TQuillmereConfig& AConfig);
