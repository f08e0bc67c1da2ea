#pragma once
// The session store's statements and query helpers, shared by the store's source files (and its tests,
// which check the SQL Server dialect as text). Not for other units.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/DateTime.h"
#include "platform/db/UniQuery.h"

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

// A named parameter as the store sends it: an empty text and a date-time 0 go as NULL.
struct TParam {
    std::string_view Name;
    TVariant Value;
    TFieldType Type;
};
TParam IntParam(std::string_view name, int32_t value);
TParam NullableIntParam(std::string_view name, int32_t value);  // 0 goes as NULL
TParam TextParam(std::string_view name, std::string_view value);
TParam DateParam(std::string_view name, TDateTime value);

// A new query with the text and the parameters (a parameter the text does not contain is skipped).
std::unique_ptr<TUniQuery> NewQuery(TUniConnection* connection, std::string_view sql,
                                    std::initializer_list<TParam> params);
// Runs the insert and answers the new row's id: from its OUTPUT row on SQL Server, else from
// last_insert_rowid() on the same query.
int32_t InsertReturningId(TUniConnection* connection, bool sqlServer, std::string_view sql,
                          std::initializer_list<TParam> params);

}  // namespace MervishPortalSql
