#pragma once
// The session store's statements, shared by the store's source files (and its tests, which check the SQL
// Server dialect as text). Not for other units.
#include <string>
#include <vector>

class TUniConnection;

namespace MervishPortalSql {

// The statements of schema step 1 (sessions, their user index, lock-out rows) or 2 (tickets, their user
// index), with the column types of the connection's kind.
std::vector<std::string> SchemaStatements(const TUniConnection* connection, int version);

// The inserts of a session and of a ticket; on SQL Server they return the new id (OUTPUT INSERTED.id).
std::string InsertSessionSql(bool sqlServer);
std::string InsertTicketSql(bool sqlServer);
// The lock-out row read inside RegisterFailure; on SQL Server it holds the row (or its gap) until the
// transaction ends.
std::string SelectAttemptsForUpdateSql(bool sqlServer);

}  // namespace MervishPortalSql
