#pragma once
// One SQL text's parameter scan and prepared statements on one connection. A query takes a statement for a
// run and gives it back; several runs of the same text at once each get their own statement. A query made
// while its connection is closed holds an entry of its own, without a provider, until it first runs.
// Internal to the layer.
#include <memory>
#include <string>
#include <vector>

#include "platform/db/DbProvider.h"

struct TStatementCacheEntry {
    TStatementCacheEntry(std::string_view sql, IProviderConnection* provider)
        : Sql(sql), Scan(ScanSqlParams(Sql)), Provider(provider) {}

    const std::string Sql;
    const TSqlParamScan Scan;  // parameter names of this text; TUniParam names point into it
    IProviderConnection*
        Provider;  // null for a query's own entry and once the connection drops its statements
    std::vector<std::unique_ptr<IProviderStatement>> Idle;
    // Parameter lists of finished queries, reset, for the next query of this text (saves building them).
    std::vector<std::vector<TUniParam>> SpareParams;

    // An idle statement, or a newly prepared one; raises EDatabaseError when the connection is gone.
    std::unique_ptr<IProviderStatement> Acquire();
    // Resets it and keeps it for the next run (or frees it once the connection has dropped this entry).
    void Release(std::unique_ptr<IProviderStatement> statement);
    // A parameter list for this text: a spare one, or a new one.
    std::vector<TUniParam> TakeParams();
    // Keeps a finished query's list (whose names point into Scan) for the next query, when there is room.
    void GiveBackParams(std::vector<TUniParam>& params);
};
