/*
 * Fills the logger's INSERT from one row and runs it on the connection. Each named parameter the
 * statement carries gets the row's field, and any parameter it lacks is skipped rather than
 * raised.
 */
#include "foundation/uLogDatabase.h"

#include "platform/db/UniQuery.h"

namespace {

void SetText(TUniQuery& AQuery, const char* AName, const std::string& AValue) {
    if (TUniParam* param = AQuery.FindParam(AName)) param->SetString(AValue);
}

}  // namespace

void TDbLogConnection::ExecuteLogInsert(const std::string& ASql, const TLogRow& ARow) {
    TUniQuery query(FConnection);
    query.SetSQL(ASql);
    // The time is set apart from the text fields because it is bound as a date-time, not as text.
    if (TUniParam* time = query.FindParam("czas")) time->SetDateTime(ARow.Time);
    SetText(query, "poziom", ARow.Level);
    SetText(query, "program", ARow.Program);
    SetText(query, "komputer", ARow.Computer);
    SetText(query, "uzytkownik_windows", ARow.WindowsUser);
    SetText(query, "tresc", ARow.Text);
    query.ExecSQL();
}
