#pragma once
// The logger's database rows over a connection of the database layer: give
// SetLogConnection(std::make_shared<TDbLogConnection>(connection)) and each entry is also inserted into
// LogTableName (the logger checks the table name and the connected state first).
#include "foundation/uLogger.h"
#include "platform/db/UniConnection.h"

class TDbLogConnection : public ILogConnection {
public:
    // AConnection is not owned and must outlive this object (or be cleared from the logger first).
    explicit TDbLogConnection(TUniConnection* AConnection) : FConnection(AConnection) {}
    bool Connected() const override { return FConnection && FConnection->Connected(); }
    // Runs ASql on a new query, giving each of the six parameters the query has its value; raises
    // EDatabaseError when the statement fails.
    void ExecuteLogInsert(const std::string& ASql, const TLogRow& ARow) override;

private:
    TUniConnection* FConnection;
};
