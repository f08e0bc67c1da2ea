/*
 * Keeps dated indicator values in the table wskaznik_wartosc on SQL Server or SQLite. Schema steps
 * create the table and seed tax limits. Lookups return a code's value on a day, and writes add,
 * change or delete manual rows and insert or update catalogue rows. Every statement is bound
 * through BindValue, which sets only the parameters the statement names, and rows come back
 * through ReadValue or, for lookups by day, ReadStoredValue, which keeps conversion failures
 * instead of raising them. ValueValidOn alone chooses the valid row from whatever rows SQL
 * returns, while write methods bump FRowsVersion through TWriteMark so that holds drop their
 * cached rows.
 */
#include "payroll/model/uIndicatorRepository.h"

#include <algorithm>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uDbMigrator.h"
#include "platform/db/DbDateText.h"
#include "platform/db/UniConnection.h"
#include "platform/db/UniQuery.h"

namespace {

constexpr const char* kModule = "Wskazniki";
constexpr const char* kColumns =
    "id, kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia";
constexpr const char* kMissingId =
    "Wartość wskaźnika o identyfikatorze %d nie istnieje - mogła zostać usunięta.";
constexpr const char* kOpenTransaction =
    "Zapisu wartości wskaźników nie można wykonać w otwartej transakcji.";
constexpr const char* kInsertColumns =
    "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, wprowadzil, data_wprowadzenia)";
constexpr const char* kInsertValues =
    " VALUES (:kod, :data_od, :wartosc, :zrodlo, :akt_prawny, :wprowadzil, :data_wprowadzenia)";

// A key of the unique index: the code in upper case and the day.
using TValueKey = std::pair<std::string, int64_t>;

// Stored rows and incoming values are keyed the same way, so "abc" and "ABC" at any time of one
// day collide.
TValueKey KeyOf(std::string_view code, TDateTime day) {
    return {AsciiUpperCase(code), static_cast<int64_t>(DateOf(day))};
}

// Every read selects the same columns in kColumns' order, and tail adds the WHERE or ORDER BY
// part.
std::string SelectSql(std::string_view tail) {
    return Format("SELECT %s FROM wskaznik_wartosc", kColumns) + std::string(tail);
}

void RefuseProvider(std::string_view providerName) {
    if (!TIndicatorRepository::IsSupportedProvider(providerName))
        throw EIndicatorError(
            Format("Wskaźniki są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", providerName));
}

// Parameters are set only where the statement has them; empty texts and the zero date bind as NULL.
void SetText(TUniQuery& query, std::string_view name, const std::string& text) {
    if (TUniParam* param = query.FindParam(name)) {
        param->SetString(text);
        if (text.empty()) param->Clear();
    }
}

void SetDate(TUniQuery& query, std::string_view name, TDateTime value) {
    if (TUniParam* param = query.FindParam(name)) {
        param->SetDateTime(value);
        if (value == 0) param->Clear();
    }
}

void SetInteger(TUniQuery& query, std::string_view name, int32_t value) {
    if (TUniParam* param = query.FindParam(name)) param->SetInteger(value);
}

// One binder serves every statement because each parameter is set only if the statement names it.
// A DELETE binds just id and zrodlo, and a select by code binds just kod. The amount goes through
// double, and the source through its numeric code.
void BindValue(TUniQuery& query, const TIndicatorValue& value) {
    SetInteger(query, "id", value.Id);
    SetText(query, "kod", value.Code);
    SetDate(query, "data_od", DateOf(value.ValidFrom));
    if (TUniParam* param = query.FindParam("wartosc")) param->SetFloat(value.Value.ToDouble());
    SetInteger(query, "zrodlo", IndicatorSourceCode(value.Source));
    SetText(query, "akt_prawny", value.LegalAct);
    SetText(query, "wprowadzil", value.EnteredBy);
    SetDate(query, "data_wprowadzenia", value.EnteredAt);
}

// NUMERIC affinity keeps a whole amount as an integer; both read back as the four-decimal amount.
TIndicatorValue ReadValue(const TUniQuery& query) {
    TIndicatorValue value;
    value.Id = query.FieldByName("id").AsInteger();
    value.Code = query.FieldByName("kod").AsString();
    value.ValidFrom = DateOf(query.FieldByName("data_od").AsDateTime());
    value.Value = Money::FromDouble(query.FieldByName("wartosc").AsFloat());
    value.Source = IndicatorSourceFromCode(query.FieldByName("zrodlo").AsInteger());
    value.LegalAct = query.FieldByName("akt_prawny").AsString();
    value.EnteredBy = query.FieldByName("wprowadzil").AsString();
    const TUniField enteredAt = query.FieldByName("data_wprowadzenia");
    // A NULL entry time reads as zero rather than attempting a conversion.
    value.EnteredAt = enteredAt.IsNull() ? 0 : enteredAt.AsDateTime();
    return value;
}

}  // namespace

namespace {

// The day of data_od is that of its instant rounded to the millisecond. Another program may leave a cell
// this program cannot read: the row keeps the failure, so that only a lookup the row can decide fails.
TStoredIndicatorValue ReadStoredValue(const TUniQuery& query) {
    TStoredIndicatorValue row;
    row.Value.Id = query.FieldByName("id").AsInteger();
    const TUniField from = query.FieldByName("data_od");
    try {
        // Rounding happens here, and ValidFrom is recomputed from this below. A time in a day's
        // last half millisecond therefore belongs to the next day, even though ReadValue cut the
        // unrounded time.
        row.From = DateTimeToMSecs(from.AsDateTime());
    } catch (const EConvertError&) {
        row.Fault = std::current_exception();
        row.DayRead = false;
        const TVariant stored = from.Value();
        // Whether the unreadable cell is text decides, in ReadBefore, whether a lookup's statement
        // would have returned the row.
        row.DayIsText = stored.Type() == TVarType::String;
        row.DayText = stored.StrValue();
        return row;
    }
    try {
        // On failure the assignment does not happen, so Value keeps only the Id set above.
        row.Value = ReadValue(query);
    } catch (const Exception&) {
        row.Fault = std::current_exception();
    }
    row.Value.ValidFrom = DateOf(MSecsToDateTime(row.From));
    return row;
}

// The day after a lookup's last day as its statement compares it on SQLite: a bare date, below that day's
// every other text and above every text of the days before.
std::string DayAfterText(TDate dayAfter) {
    return StorageDateTimeText(dayAfter).substr(0, 10);
}

// Whether the lookup up to the day before dayAfter reads the row whose day cannot be read: SQLite puts a
// number below every text and compares texts byte by byte (SQL Server's column holds no such row).
bool ReadBefore(const TStoredIndicatorValue& row, TDate dayAfter) {
    return !row.DayIsText || row.DayText < DayAfterText(dayAfter);
}

// Counts a write when the writing call ends, finished or not: lookups under a hold then read again.
class TWriteMark {
public:
    explicit TWriteMark(uint64_t& writes) : FWrites(writes) {}
    ~TWriteMark() { ++FWrites; }
    TWriteMark(const TWriteMark&) = delete;
    TWriteMark& operator=(const TWriteMark&) = delete;

private:
    uint64_t& FWrites;
};

// Returns false when no row starts on or before the day. It raises only the chosen row's stored
// failure, so a bad cell in a row that is not chosen never stops the lookup.
bool LatestNotAfter(const std::vector<TStoredIndicatorValue>& rows, TDate day, TIndicatorValue& value) {
    const TStoredIndicatorValue* row = ValueValidOn(rows, day);
    if (!row) return false;
    if (row->Fault) std::rethrow_exception(row->Fault);
    value = row->Value;
    return true;
}

void RollbackQuietly(TUniConnection& connection) {
    try {
        if (connection.InTransaction()) connection.Rollback();
    } catch (const Exception&) {
        // the failure that led here is the one to report
    }
}

// Normalises first, so that the error message shows the code and day in their stored form.
TIndicatorValue NormalizedChecked(const TIndicatorValue& value) {
    TIndicatorValue v = NormalizeIndicatorValue(value);
    std::string message;
    if (!ValidateIndicatorValue(v, message))
        throw EIndicatorError(Format("Nieprawidłowa wartość wskaźnika %s od %s: %s", v.Code,
                                     IndicatorDateText(v.ValidFrom), message));
    return v;
}

// One seeded limit. Amount is text parsed by Money::Parse, and Year becomes January 1 of that
// year.
struct TLimitValue {
    const char* Code;
    uint16_t Year;
    const char* Amount;
    const char* Act;
};

// The tax limits the second schema step writes; equal to the built-in values of the same code and day.
constexpr TLimitValue kTaxLimits[] = {
    {"VAT_MALY_PODATNIK", 2025, "8569000.00", "2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"VAT_MALY_PODATNIK", 2026, "8517000.00", "2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"RYCZALT_LIMIT_PRZYCHODU", 2025, "8569200.00", "2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"RYCZALT_LIMIT_PRZYCHODU", 2026, "8517200.00", "2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"RYCZALT_KWARTALNY_LIMIT", 2025, "856920.00", "200 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"RYCZALT_KWARTALNY_LIMIT", 2026, "851720.00", "200 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"VAT_ZWOLNIENIE_PODMIOTOWE", 2025, "200000.00", "Art. 113 ust. 1 ustawy o VAT"},
    {"VAT_ZWOLNIENIE_PODMIOTOWE", 2026, "240000.00", "Art. 113 ust. 1 ustawy o VAT (od 2026 r.)"},
};

}  // namespace

// --- schema ---

std::string IndicatorCreateTableSql(const TUniConnection* connection) {
    // The unique pair (kod, data_od) allows one row per code and stored instant. The checks keep
    // amounts positive and zrodlo within the two source codes.
    return "CREATE TABLE wskaznik_wartosc (id " + SqlIdentityPrimaryKey(connection, false) + ", " + "kod " +
           SqlStringType(connection, 40) + " NOT NULL, " + "data_od " + SqlDateTimeType(connection) +
           " NOT NULL, " + "wartosc DECIMAL(18,4) NOT NULL, " + "zrodlo SMALLINT NOT NULL, " + "akt_prawny " +
           SqlStringType(connection, 200) + ", " + "wprowadzil " + SqlStringType(connection, 100) + ", " +
           "data_wprowadzenia " + SqlDateTimeType(connection) + " NOT NULL, " +
           "CONSTRAINT uq_wskaznik_wartosc_kod_data UNIQUE (kod, data_od), " +
           "CONSTRAINT ck_wskaznik_wartosc_wartosc CHECK (wartosc > 0), " +
           "CONSTRAINT ck_wskaznik_wartosc_zrodlo CHECK (zrodlo BETWEEN 1 AND 2))";
}

void CreateIndicatorTableV1(TUniConnection* connection) {
    // Checked before creating, so an unsupported provider fails the step without leaving a table.
    RefuseProvider(connection->ProviderName());
    ExecParamSQL(connection, IndicatorCreateTableSql(connection));
}

void SeedIndicatorTaxLimitsV2(TUniConnection* connection) {
    for (const auto& limit : kTaxLimits) {
        TIndicatorValue value;
        value.Code = limit.Code;
        value.ValidFrom = EncodeDate(limit.Year, 1, 1);
        value.Value = Money::Parse(limit.Amount);
        value.LegalAct = limit.Act;
        value.EnteredAt = Now();
        TIndicatorValue stored;
        // A new store per limit looks up the exact day, so a limit already present is left
        // untouched when the step runs. Its constructor also refuses an unsupported provider.
        if (TIndicatorRepository(connection).FindValue(value.Code, value.ValidFrom, stored)) continue;
        TUniQuery insert(connection);
        // zrodlo is written as 1 in the text and wprowadzil is left out, so the row is a catalogue
        // row with no author. BindValue skips id because this statement does not name it.
        insert.SetSQL(
            "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, akt_prawny, data_wprowadzenia) "
            "VALUES (:kod, :data_od, :wartosc, 1, :akt_prawny, :data_wprowadzenia)");
        BindValue(insert, value);
        insert.ExecSQL();
    }
}

void RegisterIndicatorMigrations(TDbMigrator& migrator) {
    // Step numbers order the module's migrations, and the table must exist before step 2 looks
    // values up.
    migrator.AddProc(kModule, 1, "Tabela wartości wskaźników", CreateIndicatorTableV1);
    migrator.AddProc(kModule, 2, "Limity małego podatnika, ryczałtu i zwolnienia z VAT na lata 2025-2026",
                     SeedIndicatorTaxLimitsV2);
}

// The dialect argument is unused: one text serves both, because BindRange binds data_do
// differently per dialect.
std::string IndicatorSelectValidAtSql(TIndicatorSqlDialect) {
    // A superset of the rows on or before the day: on SQLite every text of a day before sorts below the
    // next day's bare date, and a Julian day number below every text; which row holds is decided in code.
    return SelectSql(" WHERE kod = :kod AND data_od < :data_do");
}

std::string IndicatorInsertSql(TIndicatorSqlDialect dialect) {
    // On SQL Server the OUTPUT clause sits between the column list and VALUES, so the insert
    // itself returns the new id as a row. The SQLite text has no such clause, and InsertRow asks
    // last_insert_rowid instead.
    return std::string(kInsertColumns) + (dialect == idSqlServer ? " OUTPUT INSERTED.id" : "") +
           kInsertValues;
}

// --- the store ---

TIndicatorRepository::TIndicatorRepository(TUniConnection* connection)
    : FConnection(connection), FDialect(idSQLite), FClock(SystemClock()) {
    if (!connection) throw EArgumentNilException("Repozytorium wskaźników wymaga połączenia z bazą danych.");
    RefuseProvider(connection->ProviderName());
    // The provider was accepted above, so anything that is not SQL Server is SQLite.
    FDialect = SameText(connection->ProviderName(), "SQL Server") ? idSqlServer : idSQLite;
}

bool TIndicatorRepository::IsSupportedProvider(std::string_view providerName) {
    return SameText(providerName, "SQL Server") || SameText(providerName, "SQLite");
}

void TIndicatorRepository::SetClock(TClock clock) {
    // A null clock restores the system clock rather than leaving FClock empty.
    FClock = clock ? std::move(clock) : SystemClock();
}

bool TIndicatorRepository::SchemaExists() const {
    return TableExists(FConnection, "wskaznik_wartosc");
}

void TIndicatorRepository::CreateSchema() {
    std::string error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kModule, error)) throw EIndicatorError(error);
}

bool TIndicatorRepository::FindFirst(std::string_view sql, const TIndicatorValue& key,
                                     TIndicatorValue& value) const {
    value = TIndicatorValue{};
    TUniQuery query(FConnection);
    query.SetSQL(sql);
    BindValue(query, key);
    query.Open();
    // Only the first row is read, as the callers look up by id.
    if (query.Eof()) return false;
    value = ReadValue(query);
    return true;
}

bool TIndicatorRepository::FindById(int32_t id, TIndicatorValue& value) const {
    TIndicatorValue key;
    key.Id = id;
    return FindFirst(SelectSql(" WHERE id = :id"), key, value);
}

void TIndicatorRepository::BindRange(TUniQuery& query, const std::string& code, TDate before,
                                     TDate dayAfter) const {
    SetText(query, "kod", code);
    SetDate(query, "data_od", before);
    // The day after as a bare date on SQLite: below that day's every other text, above every text of the days
    // before; SQL Server compares it as the day's midnight.
    if (TUniParam* param = query.FindParam("data_do")) {
        if (FDialect == idSQLite)
            param->SetString(DayAfterText(dayAfter));
        else
            param->SetDateTime(dayAfter);
    }
}

std::vector<TStoredIndicatorValue> TIndicatorRepository::ReadRows(std::string_view sql,
                                                                  const std::string& code, TDate before,
                                                                  TDate dayAfter) const {
    TUniQuery query(FConnection);
    query.SetSQL(sql);
    BindRange(query, code, before, dayAfter);
    std::vector<TStoredIndicatorValue> rows;
    // Every row is kept, readable or not, and the callers decide which failures matter.
    for (query.Open(); !query.Eof(); query.Next()) rows.push_back(ReadStoredValue(query));
    return rows;
}

std::vector<TStoredIndicatorValue> TIndicatorRepository::DayRows(const std::string& code, TDate day) const {
    // From the day before: a time in its last half millisecond is this day.
    const std::string sql =
        FDialect == idSqlServer
            ? SelectSql(" WHERE kod = :kod AND data_od >= :data_od AND data_od < :data_do")
            : SelectSql(
                  " WHERE kod = :kod AND (data_od >= :data_od OR (data_od < '' AND data_od >= "
                  "julianday(:data_od))) AND data_od < :data_do");
    // For 5 March the window runs from 4 March up to before 6 March. Only rows whose rounded day
    // is 5 March are then kept.
    std::vector<TStoredIndicatorValue> rows = ReadRows(sql, code, day - 1, day + 1);
    // A row of the window whose day cannot be read may be this day's.
    for (const TStoredIndicatorValue& row : rows)
        if (!row.DayRead) std::rethrow_exception(row.Fault);
    std::erase_if(rows, [day](const TStoredIndicatorValue& row) { return row.Value.ValidFrom != day; });
    return rows;
}

bool TIndicatorRepository::FindValue(std::string_view code, TDate day, TIndicatorValue& value) const {
    value = TIndicatorValue{};
    // The day is also the limit passed on, so among several rows of that same day the latest
    // instant wins, and on a tie the higher id.
    return LatestNotAfter(DayRows(NormalizeIndicatorCode(code), DateOf(day)), DateOf(day), value);
}

bool TIndicatorRepository::FindValidAt(std::string_view code, TDateTime date, TIndicatorValue& value) const {
    value = TIndicatorValue{};
    const std::string normalized = NormalizeIndicatorCode(code);
    const TDate day = DateOf(date);
    // Under a hold, the cached rows of every day are filtered in code. Otherwise SQL returns the
    // rows before the day after, and ValueValidOn picks one.
    if (FHolds > 0) return LatestNotAfter(HeldRowsOf(normalized), day, value);
    // Built once: every payroll item reads a few dozen values.
    static const std::string sql = IndicatorSelectValidAtSql(idSQLite);
    // The 0 binds nothing, because this statement has no data_od parameter.
    return LatestNotAfter(ReadRows(sql, normalized, 0, day + 1), day, value);
}

// --- holds ---

struct TIndicatorRepository::THeldRows {
    uint64_t Version = 0;  // the store's writes when the rows were read
    // The rows of each code looked up, read at its first lookup; every day of it, as the lookups of the
    // hold may ask any.
    std::unordered_map<std::string, std::vector<TStoredIndicatorValue>> ByCode;
};

TIndicatorRepository::~TIndicatorRepository() = default;

TIndicatorRepository::THold::THold(TIndicatorRepository& store, bool fresh) : FStore(store), FFresh(fresh) {
    // A fresh hold, or the first hold, sets aside the current rows (null for the first) and starts
    // an empty set. A non-fresh inner hold shares what is already there.
    if (FFresh || !FStore.FHeld) {
        FOuter = std::move(FStore.FHeld);
        FStore.FHeld = std::make_unique<THeldRows>();
    }
    ++FStore.FHolds;
}

TIndicatorRepository::THold::~THold() {
    --FStore.FHolds;
    // Example: an outer hold A, then a fresh hold B. When B ends, A's rows come back. When A ends
    // with no holds left, its null FOuter moves in and the rows are freed. A non-fresh inner hold
    // changes nothing when it ends.
    if (FFresh || FStore.FHolds == 0) FStore.FHeld = std::move(FOuter);
}

const std::vector<TStoredIndicatorValue>& TIndicatorRepository::HeldRowsOf(const std::string& code) const {
    THeldRows& held = *FHeld;
    // Any write since the rows were read, finished or not, drops the rows of every code, not only
    // those of the written code.
    if (held.Version != FRowsVersion) {
        held.ByCode.clear();
        held.Version = FRowsVersion;
    }
    auto found = held.ByCode.find(code);
    if (found == held.ByCode.end()) {
        static const std::string sql = SelectSql(" WHERE kod = :kod");
        // The statement has no data_od or data_do, so the range arguments bind nothing and every
        // day of the code is read.
        found = held.ByCode.emplace(code, ReadRows(sql, code, 0, 0)).first;
    }
    return found->second;
}

const TStoredIndicatorValue* ValueValidOn(const std::vector<TStoredIndicatorValue>& rows, TDate day) {
    const TStoredIndicatorValue* latest = nullptr;
    for (const TStoredIndicatorValue& row : rows) {
        if (!row.DayRead) {
            // A day stored as a number is always returned by the lookup's statement, and a text
            // only when it sorts below the day after. Either could be the valid row, so the lookup
            // raises rather than guess.
            if (ReadBefore(row, day + 1)) std::rethrow_exception(row.Fault);
            continue;
        }
        if (row.Value.ValidFrom > day) continue;
        // Example: for day 1 Feb, rows starting 1 Jan with id 7 and at the same instant with id 9
        // give id 9. A row starting 2 Feb is skipped.
        if (!latest || row.From > latest->From ||
            (row.From == latest->From && row.Value.Id > latest->Value.Id))
            latest = &row;
    }
    return latest;
}

TIndicatorValues TIndicatorRepository::GetValues(std::string_view code) const {
    TIndicatorValue key;
    key.Code = NormalizeIndicatorCode(code);
    TUniQuery query(FConnection);
    // With an empty code the statement has no :kod, so BindValue binds nothing.
    query.SetSQL(SelectSql(key.Code.empty() ? " ORDER BY kod, data_od DESC"
                                            : " WHERE kod = :kod ORDER BY kod, data_od DESC"));
    BindValue(query, key);
    TIndicatorValues values;
    for (query.Open(); !query.Eof(); query.Next()) values.push_back(ReadValue(query));
    // The database keeps the codes' order; within a code a day stored as a number sorts last, so the days
    // are put in order here.
    for (auto run = values.begin(); run != values.end();) {
        const auto end =
            std::find_if(run, values.end(), [&](const TIndicatorValue& v) { return v.Code != run->Code; });
        std::stable_sort(run, end, [](const TIndicatorValue& a, const TIndicatorValue& b) {
            return a.ValidFrom > b.ValidFrom;
        });
        run = end;
    }
    return values;
}

int32_t TIndicatorRepository::ValueCount() const {
    TUniQuery query(FConnection);
    query.SetSQL("SELECT COUNT(*) FROM wskaznik_wartosc");
    query.Open();
    return query.Fields(0).AsInteger();
}

int32_t TIndicatorRepository::InsertRow(const TIndicatorValue& value) {
    TUniQuery query(FConnection);
    query.SetSQL(IndicatorInsertSql(FDialect));
    BindValue(query, value);
    if (FDialect == idSqlServer) {
        // Open rather than ExecSQL, because the OUTPUT clause returns a row.
        query.Open();
        return query.Fields(0).AsInteger();
    }
    query.ExecSQL();
    // Read on the same connection directly after the insert, so it returns this insert's row id.
    query.SetSQL("SELECT last_insert_rowid()");
    query.Open();
    return query.Fields(0).AsInteger();
}

void TIndicatorRepository::SaveManual(TIndicatorValue& value) {
    // Made first, so even a refused or failed save makes held rows read again.
    const TWriteMark mark(FRowsVersion);
    TIndicatorValue v = NormalizeIndicatorValue(value);
    // Forced to manual whatever the caller passed, so the UPDATE's zrodlo condition can match only
    // a manual row.
    v.Source = isManual;
    std::string message;
    if (!ValidateIndicatorValue(v, message)) throw EIndicatorError(message);

    TIndicatorValue stored;
    if (v.Id != 0) {
        if (!FindById(v.Id, stored)) throw EIndicatorError(Format(kMissingId, v.Id));
        if (stored.Source != isManual)
            throw EIndicatorError(Format("Wartości dostarczonej przez ZEQ nie można zmieniać (%s).",
                                         IndicatorValueDescription(stored)));
    }
    // Another row on the same code and day, catalogue or manual, blocks the save. A row with this
    // same id is the one being changed, so it passes.
    if (FindValue(v.Code, v.ValidFrom, stored) && stored.Id != v.Id) {
        const char* pattern =
            stored.Source == isCatalog
                ? "Wartość obowiązująca od %s jest już dostarczona przez ZEQ (%s) - nie można jej "
                  "zastąpić wartością wpisaną ręcznie."
                : "Wartość obowiązująca od %s jest już wpisana (%s) - zmień istniejącą wartość.";
        throw EIndicatorError(
            Format(pattern, IndicatorDateText(v.ValidFrom), IndicatorValueDescription(stored)));
    }
    v.EnteredAt = FClock();

    if (v.Id != 0) {
        TUniQuery query(FConnection);
        query.SetSQL(
            "UPDATE wskaznik_wartosc SET kod = :kod, data_od = :data_od, wartosc = :wartosc, "
            "akt_prawny = :akt_prawny, wprowadzil = :wprowadzil, data_wprowadzenia = :data_wprowadzenia "
            "WHERE id = :id AND zrodlo = :zrodlo");
        BindValue(query, v);
        query.ExecSQL();
        // Zero rows means the row vanished, or stopped being manual, between the checks and the
        // update.
        if (query.RowsAffected() == 0) throw EIndicatorError(Format(kMissingId, v.Id));
    } else {
        v.Id = InsertRow(v);
    }
    // Re-read so the caller gets the values as the database holds them; the written value is only
    // the fallback.
    if (!FindById(v.Id, value)) value = v;
}

void TIndicatorRepository::Delete(int32_t id) {
    const TWriteMark mark(FRowsVersion);
    TIndicatorValue stored;
    if (!FindById(id, stored)) throw EIndicatorError(Format(kMissingId, id));
    if (stored.Source != isManual)
        throw EIndicatorError(Format("Wartości dostarczonej przez ZEQ nie można usunąć (%s).",
                                     IndicatorValueDescription(stored)));
    TUniQuery query(FConnection);
    query.SetSQL("DELETE FROM wskaznik_wartosc WHERE id = :id AND zrodlo = :zrodlo");
    // Binds the stored row's id and manual source, which are the only parameters of the statement.
    BindValue(query, stored);
    query.ExecSQL();
}

void TIndicatorRepository::CheckNoTransaction() const {
    if (FConnection->InTransaction()) throw EIndicatorError(kOpenTransaction);
}

int32_t TIndicatorRepository::SaveCatalogBody(const TIndicatorValues& values) {
    // Holds every stored code and day, so both existing rows and repeats within values are
    // skipped.
    std::set<TValueKey> keys;
    {
        TUniQuery query(FConnection);
        query.SetSQL("SELECT kod, data_od FROM wskaznik_wartosc");
        for (query.Open(); !query.Eof(); query.Next())
            keys.insert(KeyOf(query.Fields(0).AsString(), query.Fields(1).AsDateTime()));
    }
    const TDateTime now = FClock();
    TUniQuery insert(FConnection);
    // The SQLite text serves both dialects here, since the new ids are not needed and the OUTPUT
    // clause is left out.
    insert.SetSQL(IndicatorInsertSql(idSQLite));
    int32_t count = 0;
    for (const auto& value : values) {
        TIndicatorValue v = NormalizeIndicatorValue(value);
        // Id, source, author and entry time are overwritten, so every catalogue row of a batch has
        // no author and the batch's single time.
        v.Id = 0;
        v.Source = isCatalog;
        v.EnteredBy.clear();
        v.EnteredAt = now;
        // An invalid value throws out of the loop; the caller then rolls back the transaction, so
        // nothing from the batch is written.
        v = NormalizedChecked(v);
        // insert returns false for a key already present and adds the key otherwise, so a later
        // duplicate within the same batch is skipped too.
        if (!keys.insert(KeyOf(v.Code, v.ValidFrom)).second) continue;
        BindValue(insert, v);
        insert.ExecSQL();
        ++count;
    }
    return count;
}

int32_t TIndicatorRepository::SaveCatalogValues(const TIndicatorValues& values) {
    // Made before the empty check, so even an empty call counts as a write.
    const TWriteMark mark(FRowsVersion);
    if (values.empty()) return 0;
    CheckNoTransaction();
    // Two attempts are made. A database failure on the first rolls back and runs the whole body
    // again, rereading the stored keys, and a failure on the second raises. Any other exception
    // rolls back and passes through unchanged.
    for (int attempt = 1;; ++attempt) {
        FConnection->StartTransaction();
        try {
            const int32_t count = SaveCatalogBody(values);
            FConnection->Commit();
            return count;
        } catch (const EDatabaseError& e) {
            RollbackQuietly(*FConnection);
            if (attempt >= 2) throw EIndicatorError("Nie można zapisać wartości wskaźników: " + e.Message());
        } catch (...) {
            RollbackQuietly(*FConnection);
            throw;
        }
    }
}

int32_t TIndicatorRepository::UpdateCatalogValues(const TIndicatorValues& values) {
    const TWriteMark mark(FRowsVersion);
    if (values.empty()) return 0;
    CheckNoTransaction();
    // Every value is checked before the transaction starts, so one invalid value writes nothing.
    TIndicatorValues checked;
    for (const auto& value : values) checked.push_back(NormalizedChecked(value));
    const TDateTime now = FClock();
    FConnection->StartTransaction();
    try {
        TUniQuery query(FConnection);
        query.SetSQL(
            "UPDATE wskaznik_wartosc SET wartosc = :wartosc, akt_prawny = :akt_prawny, "
            "data_wprowadzenia = :data_wprowadzenia WHERE id = :id AND zrodlo = :zrodlo");
        int32_t changed = 0;
        for (auto& v : checked) {
            v.Source = isCatalog;
            v.EnteredAt = now;
            // The day's rows in whatever form it is stored.
            for (const TStoredIndicatorValue& row : DayRows(v.Code, v.ValidFrom)) {
                // zrodlo is bound as catalogue, so a manual row on that day matches nothing and
                // adds zero to changed.
                v.Id = row.Value.Id;
                BindValue(query, v);
                query.ExecSQL();
                changed += static_cast<int32_t>(query.RowsAffected());
            }
        }
        FConnection->Commit();
        return changed;
    } catch (...) {
        // DayRows may raise for a row it cannot read, and this rollback then undoes every update
        // already made.
        RollbackQuietly(*FConnection);
        throw;
    }
}
