#pragma once
// One SQL text's prepared statements on one connection. A query takes a statement for a run and gives it
// back; several runs of the same text at once each get their own statement. Internal to the layer.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbProvider.h"

struct TStatementCacheEntry {
    std::string Sql;
    std::shared_ptr<const TSqlParamScan> Scan;
    IProviderConnection* Provider = nullptr;  // cleared when the connection drops its statements
    std::vector<std::unique_ptr<IProviderStatement>> Idle;
    // Parameter lists of finished queries, reset, for the next query of this text (saves building them).
    std::vector<std::vector<TUniParam>> SpareParams;

    // An idle statement, or a newly prepared one; raises EDatabaseError when the connection is gone.
    std::unique_ptr<IProviderStatement> Acquire();
    // Resets it and keeps it for the next run (or frees it once the connection has dropped this entry).
    void Release(std::unique_ptr<IProviderStatement> statement);
};
