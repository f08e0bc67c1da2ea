/*
 * Stores named text values in parametr_programu over a database connection, with integer and
 * Boolean access built on the text form. Reads go through TryRead and writes through SetString,
 * each checking the name first. SetString updates first and inserts only when no row changed. The
 * table is made by a version 1 migration that runs ProgramParameterTableSql.
 */
#include "foundation/uProgramParameters.h"

#include "core/DateTime.h"
#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "platform/db/UniQuery.h"

namespace {

// Both limits count UTF-16 units via Utf16Length, and the same constants size the columns in
// ProgramParameterTableSql.
constexpr int MaxNameLength = 100;
constexpr int MaxValueLength = 4000;

void CreateProgramParameterTableV1(TUniConnection* AConnection) {
    ExecParamSQL(AConnection, ProgramParameterTableSql(AConnection));
}

}  // namespace

TProgramParameters::TProgramParameters(TUniConnection* AConnection) : FConnection(AConnection) {
    if (!AConnection) throw EProgramParameterError("Parametry programu: brak połączenia z bazą danych.");
}

void TProgramParameters::CheckName(const std::string& AName) {
    // A whitespace-only name is rejected, but a name that passes is used as given, untrimmed.
    if (Trim(AName).empty()) throw EProgramParameterError("Parametry programu: podaj nazwę parametru.");
    if (Utf16Length(AName) > MaxNameLength)
        throw EProgramParameterError(
            Format("Parametry programu: nazwa parametru dłuższa niż %d znaków.", MaxNameLength));
}

bool TProgramParameters::TryRead(const std::string& AName, std::string& AValue) {
    CheckName(AName);
    TUniQuery query(FConnection);
    query.SetSQL("SELECT wartosc FROM parametr_programu WHERE nazwa = :nazwa");
    query.ParamByName("nazwa").SetString(AName);
    query.Open();
    if (query.Eof()) return false;
    // A NULL value reads as empty text yet still counts as present.
    AValue = query.Fields(0).IsNull() ? "" : query.Fields(0).AsString();
    return true;
}

bool TProgramParameters::Exists(const std::string& AName) {
    std::string value;
    // True even for a row whose value is NULL.
    return TryRead(AName, value);
}

std::string TProgramParameters::GetString(const std::string& AName, const std::string& ADefault) {
    std::string value;
    return TryRead(AName, value) ? value : ADefault;
}

int TProgramParameters::GetInteger(const std::string& AName, int ADefault) {
    std::string value;
    int result;
    // Blanks around the value are ignored, so " 42 " gives 42. Non-integer text such as "4.2"
    // gives ADefault, as does a missing row.
    return TryRead(AName, value) && TryStrToInt(Trim(value), result) ? result : ADefault;
}

bool TProgramParameters::GetBoolean(const std::string& AName, bool ADefault) {
    std::string value;
    if (!TryRead(AName, value)) return ADefault;
    value = Trim(value);
    // Only "1" and "0" are understood; texts such as "true" or "yes" fall back to ADefault.
    return value == "1" ? true : value == "0" ? false : ADefault;
}

void TProgramParameters::SetString(const std::string& AName, const std::string& AValue) {
    CheckName(AName);
    // Checked before any statement runs, so a value that is too long changes nothing in the table.
    if (Utf16Length(AValue) > MaxValueLength)
        throw EProgramParameterError(
            Format("Parametr %s: wartość dłuższa niż %d znaków.", AName, MaxValueLength));
    TUniQuery update(FConnection);
    update.SetSQL(
        "UPDATE parametr_programu SET wartosc = :wartosc, data_modyfikacji = :data_modyfikacji WHERE nazwa = "
        ":nazwa");
    update.ParamByName("wartosc").SetString(AValue);
    update.ParamByName("data_modyfikacji").SetDateTime(Now());
    update.ParamByName("nazwa").SetString(AName);
    update.ExecSQL();
    // When no row changed, no row had this name, so the row is inserted instead.
    if (update.RowsAffected() > 0) return;
    TUniQuery insert(FConnection);
    insert.SetSQL(
        "INSERT INTO parametr_programu (nazwa, wartosc, data_modyfikacji) VALUES (:nazwa, :wartosc, "
        ":data_modyfikacji)");
    insert.ParamByName("nazwa").SetString(AName);
    insert.ParamByName("wartosc").SetString(AValue);
    insert.ParamByName("data_modyfikacji").SetDateTime(Now());
    insert.ExecSQL();
}

void TProgramParameters::SetInteger(const std::string& AName, int AValue) {
    // Stored in decimal, for example -5 as "-5", which GetInteger reads back.
    SetString(AName, IntToStr(AValue));
}

void TProgramParameters::SetBoolean(const std::string& AName, bool AValue) {
    // "1"/"0" are the only texts GetBoolean recognises.
    SetString(AName, AValue ? "1" : "0");
}

void TProgramParameters::Delete(const std::string& AName) {
    CheckName(AName);
    TUniQuery query(FConnection);
    query.SetSQL("DELETE FROM parametr_programu WHERE nazwa = :nazwa");
    query.ParamByName("nazwa").SetString(AName);
    // Deleting a name that is not there is not an error; the statement just affects no row.
    query.ExecSQL();
}

std::vector<std::string> TProgramParameters::Names(const std::string& APrefix) {
    TUniQuery query(FConnection);
    query.SetSQL("SELECT nazwa FROM parametr_programu WHERE nazwa LIKE :prefiks ORDER BY nazwa");
    query.ParamByName("prefiks").SetString(APrefix + "%");
    query.Open();
    std::vector<std::string> names;
    for (; !query.Eof(); query.Next()) {
        std::string name = query.Fields(0).AsString();
        // LIKE may treat _ and % in APrefix as wildcards and may ignore letter case, so this exact
        // comparison narrows its matches. For example, prefix a_ lets LIKE match abc, and the
        // comparison then drops it.
        if (name.compare(0, APrefix.size(), APrefix) == 0) names.push_back(std::move(name));
    }
    return names;
}

std::string ProgramParameterTableSql(TUniConnection* AConnection) {
    // nazwa is the primary key, so each name has at most one row. That is what lets SetString's
    // update-then-insert keep a single value per name.
    return "CREATE TABLE parametr_programu (nazwa " + SqlStringType(AConnection, MaxNameLength) +
           " NOT NULL, " + "wartosc " + SqlStringType(AConnection, MaxValueLength) + ", " +
           "data_modyfikacji " + SqlDateTimeType(AConnection) + ", " +
           "CONSTRAINT pk_parametr_programu PRIMARY KEY (nazwa))";
}

void RegisterProgramParameterMigrations(TDbMigrator& AMigrator) {
    AMigrator.AddProc("ParametryProgramu", 1, "Tabela parametrów programu", &CreateProgramParameterTableV1);
}
