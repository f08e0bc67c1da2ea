// The "SQLite" provider over libsqlite3. Parameters are SQLite's own ":name" parameters; date-times are
// bound as their one storage text, money as REAL, Booleans as 0/1.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <span>
#include <unordered_map>

#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/DbDateText.h"
#include "platform/db/DbError.h"
#include "platform/db/DbProvider.h"

namespace {

// Milliseconds SQLite waits on a locked database when BusyTimeout is missing or not a number.
constexpr int DefaultBusyTimeoutMs = 5000;

// Owns the handle; statements share it so that a statement outliving its connection stays valid to free.
struct TSqliteDb {
    sqlite3* Handle = nullptr;
    ~TSqliteDb() { sqlite3_close_v2(Handle); }
};
using TSqliteDbPtr = std::shared_ptr<TSqliteDb>;

// Throws with the connection's most recent error message.
[[noreturn]] void Raise(sqlite3* db) {
    throw EDatabaseError(sqlite3_errmsg(db));
}

// One SQLite parameter: which of the scan's names it is, and room for the text bound to it. A run that
// ends within the call (Execute) binds a text where the value holds it; a run that stands on rows (Open)
// binds the slot's own copy, so the rows read stay right whatever the caller then does to the parameter.
struct TBindSlot {
    int Name = -1;  // index in the scan's names, or -1
    // Holds a date-time's storage text, which is bound SQLITE_STATIC, so the text must stay
    // unchanged while the binding lasts.
    char Date[StorageDateTimeCapacity];
    TStorageDayMemo Day;
    std::unique_ptr<char[]> Copy;
    size_t CopyCapacity = 0;

    // Copies the text into a buffer that only grows, at least doubling each time: from capacity 0,
    // a 10-byte text gives 10, and a 15-byte text after it gives 20. The copy has no terminator,
    // since the length goes with it. Before anything has been kept, an empty text returns nullptr,
    // which BindOne replaces with "".
    const char* Keep(const std::string& text) {
        if (text.size() > CopyCapacity) {
            CopyCapacity = std::max(text.size(), 2 * CopyCapacity);
            Copy = std::make_unique_for_overwrite<char[]>(CopyCapacity);
        }
        if (!text.empty()) std::memcpy(Copy.get(), text.data(), text.size());
        return Copy.get();
    }
};

// Binds one value according to its variant kind: Currency is turned back into a double, a DateTime
// is written as storage text into the slot, and every integer kind and Boolean goes as a 64-bit
// integer. Everything is bound SQLITE_STATIC, so each buffer must outlive the binding.
void BindOne(sqlite3_stmt* stmt, int index, const TVariant& v, TBindSlot& slot, bool copyText) {
    int rc = SQLITE_OK;
    switch (v.Type()) {
        case TVarType::Null:
            rc = sqlite3_bind_null(stmt, index);
            break;
        case TVarType::Double:
            rc = sqlite3_bind_double(stmt, index, v.DoubleValue());
            break;
        case TVarType::Currency:
            rc = sqlite3_bind_double(stmt, index, static_cast<double>(v.IntValue()) / Money::Scale);
            break;
        case TVarType::DateTime: {
            size_t length = WriteStorageDateTimeText(v.DoubleValue(), slot.Date, slot.Day);
            rc = sqlite3_bind_text(stmt, index, slot.Date, static_cast<int>(length), SQLITE_STATIC);
            break;
        }
        case TVarType::String: {
            const std::string& text = v.StrValue();
            // Without copyText, SQLite points straight into the value's string, which Execute has
            // finished with before it returns.
            const char* data = copyText ? slot.Keep(text) : text.data();
            rc = sqlite3_bind_text(stmt, index, data ? data : "", static_cast<int>(text.size()),
                                   SQLITE_STATIC);
            break;
        }
        default:
            rc = sqlite3_bind_int64(stmt, index, v.IntValue());
            break;
    }
    if (rc != SQLITE_OK) Raise(sqlite3_db_handle(stmt));
}

// Prepared SQLite statement that reads rows live. Open binds and steps to the first row, Next
// steps on, and Cell reads the current row from SQLite.
class TSqliteStatement final : public IProviderStatement {
public:
    TSqliteStatement(TSqliteDbPtr db, sqlite3_stmt* stmt, const TSqlParamScan& scan)
        : FDb(std::move(db)), FStmt(stmt) {
        // One slot per SQLite parameter, numbered from 1. Only :name parameters are matched to the
        // scan's names; any other form keeps Name -1 and is never bound.
        FSlots.resize(sqlite3_bind_parameter_count(stmt));
        for (size_t i = 0; i < FSlots.size(); ++i) {
            const char* name = sqlite3_bind_parameter_name(stmt, static_cast<int>(i) + 1);
            if (name && *name == ':') FSlots[i].Name = scan.IndexOf(name + 1);
        }
        ReadColumns();
    }
    ~TSqliteStatement() override { sqlite3_finalize(FStmt); }

    void Execute(const std::vector<TUniParam>& values) override {
        Bind(values, false);
        // sqlite3_changes64 keeps the count from the connection's last INSERT, UPDATE or DELETE
        // even when this run changed nothing. Comparing total changes before and after makes a
        // SELECT or CREATE report 0.
        sqlite3_int64 before = sqlite3_total_changes64(FDb->Handle);
        int rc;
        // Any rows the statement produces are stepped over and discarded.
        while ((rc = sqlite3_step(FStmt)) == SQLITE_ROW) {
        }
        if (rc != SQLITE_DONE) Fail();
        FRows = sqlite3_total_changes64(FDb->Handle) == before ? 0 : sqlite3_changes64(FDb->Handle);
        // The reset leaves the statement ready for the next run.
        sqlite3_reset(FStmt);
    }

    bool Open(const std::vector<TUniParam>& values) override {
        // Open's rows are read in later calls, so texts are bound from the slots' own copies.
        Bind(values, true);
        FRows = 0;
        bool row = Step();
        // SQLite prepares a statement again within a step when the schema changed; its columns may differ.
        if (sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0) != FColumnsRead) ReadColumns();
        return row;
    }
    bool Next() override { return Step(); }
    // Each cell's kind follows the storage class of the value in the current row, not the column's
    // declared type.
    TDbCell Cell(int index) const override {
        switch (sqlite3_column_type(FStmt, index)) {
            case SQLITE_INTEGER:
                return TDbCell::OfInt(sqlite3_column_int64(FStmt, index));
            case SQLITE_FLOAT:
                return TDbCell::OfFloat(sqlite3_column_double(FStmt, index));
            case SQLITE_TEXT: {
                auto text = reinterpret_cast<const char*>(sqlite3_column_text(FStmt, index));
                // The length is read after sqlite3_column_text, so it gives the byte count of the
                // text just returned.
                return TDbCell::OfText({text, static_cast<size_t>(sqlite3_column_bytes(FStmt, index))});
            }
            case SQLITE_BLOB: {
                auto blob = static_cast<const char*>(sqlite3_column_blob(FStmt, index));
                return TDbCell::OfBlob({blob, static_cast<size_t>(sqlite3_column_bytes(FStmt, index))});
            }
            default:
                return TDbCell::Null();
        }
    }
    std::string ColumnTable(int index) const override {
        const char* table = sqlite3_column_table_name(FStmt, index);
        return table ? table : "";
    }
    std::string ColumnOrigin(int index) const override {
        const char* column = sqlite3_column_origin_name(FStmt, index);
        return column ? column : "";
    }
    int64_t RowsAffected() const override { return FRows; }
    // Only a run left standing on a row needs a reset here; Step and Fail reset every run that
    // ended.
    void Reset() override {
        if (!FOnRow) return;  // a run that ended has reset itself
        sqlite3_reset(FStmt);
        FOnRow = false;
    }

private:
    // A parameter whose name is not in the scan, or whose index lies past the supplied values, is
    // not bound by this call.
    void Bind(const std::vector<TUniParam>& values, bool copyText) {
        const int count = static_cast<int>(values.size());
        for (size_t i = 0; i < FSlots.size(); ++i) {
            TBindSlot& slot = FSlots[i];
            if (slot.Name >= 0 && slot.Name < count)
                BindOne(FStmt, static_cast<int>(i) + 1, values[slot.Name].Bound(FConverted), slot, copyText);
        }
    }
    // Steps once. On a row it marks the statement as standing there; at the end of the rows it
    // resets; on an error Fail resets and throws.
    bool Step() {
        int rc = sqlite3_step(FStmt);
        FOnRow = rc == SQLITE_ROW;
        if (FOnRow) return true;
        if (rc != SQLITE_DONE) Fail();
        sqlite3_reset(FStmt);  // releases the read lock at once
        return false;
    }
    // Remembers the re-prepare count in force when the names were read, for Open's comparison.
    void ReadColumns() {
        FColumnsRead = sqlite3_stmt_status(FStmt, SQLITE_STMTSTATUS_REPREPARE, 0);
        FColumnNames.resize(sqlite3_column_count(FStmt));
        for (size_t i = 0; i < FColumnNames.size(); ++i) {
            const char* name = sqlite3_column_name(FStmt, static_cast<int>(i));
            FColumnNames[i] = name ? name : "";
        }
    }
    [[noreturn]] void Fail() {
        // The message is taken before sqlite3_reset, which may change the connection's error
        // state.
        std::string message = sqlite3_errmsg(FDb->Handle);
        sqlite3_reset(FStmt);
        FOnRow = false;
        throw EDatabaseError(message);
    }

    TSqliteDbPtr FDb;
    sqlite3_stmt* FStmt;
    std::vector<TBindSlot> FSlots;  // per SQLite parameter (index - 1)
    int FColumnsRead = 0;           // the statement's count of new prepares when the names were read
    TVariant FConverted;            // a parameter's value converted to its declared type, while it is bound
    bool FOnRow = false;            // stands on a row: the run holds the statement until reset
    int64_t FRows = 0;
};

// Converts an argument of a user function: integers within 32 bits become Integer and larger ones
// Int64, so 3000000000 becomes Int64. Floats become Double, NULL becomes Null, and text or blob
// bytes become a String.
TVariant ValueToVariant(sqlite3_value* value) {
    switch (sqlite3_value_type(value)) {
        case SQLITE_INTEGER: {
            sqlite3_int64 v = sqlite3_value_int64(value);
            if (v >= INT32_MIN && v <= INT32_MAX) return TVariant(static_cast<int32_t>(v));
            return TVariant(static_cast<long long>(v));
        }
        case SQLITE_FLOAT:
            return TVariant::FromDouble(sqlite3_value_double(value));
        case SQLITE_NULL:
            return TVariant();
        default: {
            auto text = reinterpret_cast<const char*>(sqlite3_value_text(value));
            return TVariant(std::string_view(text ? text : "", sqlite3_value_bytes(value)));
        }
    }
}

// Uses the same kind mapping as BindOne, for a function's result. SQLITE_TRANSIENT makes SQLite
// copy each text, since the date text is a local string.
void ResultVariant(sqlite3_context* context, const TVariant& v) {
    switch (v.Type()) {
        case TVarType::Null:
            sqlite3_result_null(context);
            break;
        case TVarType::Double:
            sqlite3_result_double(context, v.DoubleValue());
            break;
        case TVarType::Currency:
            sqlite3_result_double(context, static_cast<double>(v.IntValue()) / Money::Scale);
            break;
        case TVarType::DateTime: {
            std::string text = StorageDateTimeText(v.DoubleValue());
            sqlite3_result_text(context, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case TVarType::String:
            sqlite3_result_text(context, v.StrValue().data(), static_cast<int>(v.StrValue().size()),
                                SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_result_int64(context, v.IntValue());
            break;
    }
}

// Passes both texts as views with the lengths SQLite gives. An exception becomes 0, which reads as
// equal, so nothing unwinds into SQLite.
int CollationThunk(void* user, int len1, const void* text1, int len2, const void* text2) {
    auto& compare = *static_cast<TCollationFunc*>(user);
    try {
        return compare({static_cast<const char*>(text1), static_cast<size_t>(len1)},
                       {static_cast<const char*>(text2), static_cast<size_t>(len2)});
    } catch (...) {
        return 0;
    }
}

// SQLite calls this when the collation is replaced or the connection closes; the temporary
// unique_ptr deletes the function object.
void DestroyCollation(void* user) {
    std::unique_ptr<TCollationFunc>(static_cast<TCollationFunc*>(user));
}

void FunctionThunk(sqlite3_context* context, int argc, sqlite3_value** argv) {
    auto& function = *static_cast<TScalarFunc*>(sqlite3_user_data(context));
    try {
        std::vector<TVariant> args;
        args.reserve(argc);
        for (int i = 0; i < argc; ++i) args.push_back(ValueToVariant(argv[i]));
        ResultVariant(context, function(args));
    } catch (const std::exception& e) {
        sqlite3_result_error(context, e.what(), -1);
    } catch (...) {  // nothing may unwind through SQLite's C frames
        sqlite3_result_error(context, "Nieznany błąd funkcji.", -1);
    }
}

void DestroyFunction(void* user) {
    std::unique_ptr<TScalarFunc>(static_cast<TScalarFunc*>(user));
}

// Transactions run as SQL statements, so InTransaction asks SQLite's autocommit state rather than
// keeping a flag.
class TSqliteConnection final : public IProviderConnection {
public:
    explicit TSqliteConnection(TSqliteDbPtr db) : FDb(std::move(db)) {}

    // Prepares exactly one statement: an empty text raises, and so does a text with a second
    // statement after the first. SQLITE_PREPARE_PERSISTENT marks the statement for long reuse.
    std::unique_ptr<IProviderStatement> Prepare(std::string_view sql, const TSqlParamScan& scan) override {
        sqlite3_stmt* stmt = nullptr;
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(FDb->Handle, sql.data(), static_cast<int>(sql.size()),
                               SQLITE_PREPARE_PERSISTENT, &stmt, &tail) != SQLITE_OK)
            Raise(FDb->Handle);
        if (!stmt) throw EDatabaseError("Tekst zapytania nie zawiera instrukcji SQL.");
        // Finalizes stmt if HoldsStatement or the statement's constructor throws.
        std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
        // tail points just past the first statement, so for "SELECT 1; SELECT 2" the rest is "
        // SELECT 2", which holds a statement.
        if (HoldsStatement(std::string_view(tail, sql.data() + sql.size() - tail)))
            throw EDatabaseError("Tekst zapytania zawiera więcej niż jedną instrukcję SQL.");
        auto statement = std::make_unique<TSqliteStatement>(FDb, stmt, scan);
        guard.release();  // the statement finalizes it now
        return statement;
    }

    // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here, after the busy
    // timeout, rather than at the first write.
    void StartTransaction() override { Run("BEGIN IMMEDIATE"); }
    void Commit() override { Run("COMMIT"); }
    void Rollback() override { Run("ROLLBACK"); }
    bool InTransaction() const override { return sqlite3_get_autocommit(FDb->Handle) == 0; }

    std::vector<std::string> TableNames() override {
        return Column("SELECT name FROM sqlite_master WHERE type IN ('table', 'view') ORDER BY name", 0);
    }
    std::vector<std::string> DatabaseNames() override { return Column("PRAGMA database_list", 1); }

    void CreateCollation(const std::string& name, TCollationFunc compare) override {
        // The function object moves to the heap; after a successful registration, SQLite owns it.
        auto holder = std::make_unique<TCollationFunc>(std::move(compare));
        int rc = sqlite3_create_collation_v2(FDb->Handle, name.c_str(), SQLITE_UTF8, holder.get(),
                                             CollationThunk, DestroyCollation);
        if (rc != SQLITE_OK) Raise(FDb->Handle);
        holder.release();  // SQLite frees it through DestroyCollation
    }

    void CreateFunction(const std::string& name, int argCount, TScalarFunc function) override {
        auto holder = std::make_unique<TScalarFunc>(std::move(function));
        int rc = sqlite3_create_function_v2(FDb->Handle, name.c_str(), argCount,
                                            SQLITE_UTF8 | SQLITE_DETERMINISTIC, holder.get(), FunctionThunk,
                                            nullptr, nullptr, DestroyFunction);
        if (rc != SQLITE_OK) {
            // SQLite has already called DestroyFunction on failure.
            holder.release();
            Raise(FDb->Handle);
        }
        holder.release();
    }

private:
    // Whether the rest of a text after its first statement holds another one (blanks, comments and
    // semicolons do not count; a rest that does not even prepare does).
    bool HoldsStatement(std::string_view rest) {
        // A blank rest needs no prepare. A rest of only comments or semicolons prepares with next
        // left null and counts as none.
        if (Trim(rest).empty()) return false;
        sqlite3_stmt* next = nullptr;
        int rc = sqlite3_prepare_v2(FDb->Handle, rest.data(), static_cast<int>(rest.size()), &next, nullptr);
        // Finalizing a null statement does nothing.
        sqlite3_finalize(next);
        return rc != SQLITE_OK || next != nullptr;
    }
    // Each control text is prepared once and kept in FControl for later calls.
    void Run(const char* sql) {
        std::unique_ptr<IProviderStatement>& stmt = FControl[sql];
        if (!stmt) stmt = Prepare(sql, {});
        stmt->Execute({});
    }
    std::vector<std::string> Column(const char* sql, int column) {
        std::vector<std::string> result;
        auto stmt = Prepare(sql, {});
        for (bool row = stmt->Open({}); row; row = stmt->Next())
            result.push_back(CellAsString(stmt->Cell(column)));
        return result;
    }

    TSqliteDbPtr FDb;
    std::unordered_map<std::string, std::unique_ptr<IProviderStatement>> FControl;
};

bool IsTrue(const std::string& value) {
    // Matches True in any case with blanks around it; any other value, including a missing option,
    // is false.
    return SameText(Trim(value), "True");
}

// Every option this provider reads; the rest are ignored with a warning. UseUnicode needs nothing here:
// SQLite texts are UTF-8 already.
const std::initializer_list<std::string_view> KnownOptions = {
    "ForceCreateDatabase", "BusyTimeout", "LockingMode", "JournalMode", "Synchronous", "UseUnicode"};

// One value an option may take and the PRAGMA value it stands for.
struct TPragmaChoice {
    const char* Option;
    const char* Pragma;
};
constexpr TPragmaChoice JournalModes[] = {{"jmDelete", "DELETE"},   {"jmTruncate", "TRUNCATE"},
                                          {"jmPersist", "PERSIST"}, {"jmMemory", "MEMORY"},
                                          {"jmWAL", "WAL"},         {"jmOff", "OFF"}};
constexpr TPragmaChoice SynchronousModes[] = {
    {"smOff", "OFF"}, {"smNormal", "NORMAL"}, {"smFull", "FULL"}, {"smExtra", "EXTRA"}};

// What an option asks for, nullptr when it is not written (SQLite's default stays). A value that is not
// one of the choices raises, so nobody believes in a setting that is not in force.
const TPragmaChoice* ChosenPragma(const TConnectSettings& settings, std::string_view name,
                                  std::span<const TPragmaChoice> choices) {
    // An absent option gives nullptr. A value of " jmwal " matches jmWAL after trimming; jmFoo
    // raises, listing every allowed value.
    int index = settings.OptionIndex(name);
    if (index < 0) return nullptr;
    const TNameValueList::TItem& item = settings.Options.Item(index);
    std::string value = Trim(item.Value);
    std::vector<std::string> allowed;
    for (const TPragmaChoice& choice : choices) {
        if (SameText(value, choice.Option)) return &choice;
        allowed.push_back(choice.Option);
    }
    throw EDatabaseError(
        Format("Opcja połączenia %s ma nieprawidłową wartość \"%s\". Dozwolone wartości: %s.", item.Name,
               value, JoinStrings(allowed, ", ")));
}

// SQLite answers the mode in force, which differs from the one asked for where the file cannot take it
// (WAL in memory, or leaving WAL while another program holds the file open).
void SetJournalMode(IProviderConnection& connection, const TPragmaChoice& mode) {
    auto statement = connection.Prepare(std::string("PRAGMA journal_mode = ") + mode.Pragma, {});
    std::string result = statement->Open({}) ? CellAsString(statement->Cell(0)) : std::string();
    statement->Reset();
    if (SameText(result, mode.Pragma)) return;
    // A mode that SQLite answers is shown by its option name, so wal reads as jmWAL; an answer
    // without a matching option is shown as SQLite gave it.
    for (const TPragmaChoice& choice : JournalModes)
        if (SameText(result, choice.Pragma)) result = choice.Option;
    throw EDatabaseError(
        Format("Nie można przełączyć dziennika bazy SQLite w tryb %s: baza pozostaje w trybie %s.",
               mode.Option, result));
}

}  // namespace

std::unique_ptr<IProviderConnection> OpenSqliteProvider(const TConnectSettings& settings,
                                                        const TWarningFunc& warn) {
    std::vector<std::string> unknown = settings.UnknownOptions(KnownOptions);
    // Unknown options only warn, and only when a warning callback is given.
    if (!unknown.empty() && warn)
        warn(Format("Pominięto nieznane opcje połączenia SQLite: %s.", JoinStrings(unknown, ", ")));
    // Both choices are checked before the file is opened, so a bad value raises without touching
    // the database.
    const TPragmaChoice* journal = ChosenPragma(settings, "JournalMode", JournalModes);
    const TPragmaChoice* synchronous = ChosenPragma(settings, "Synchronous", SynchronousModes);
    const std::string& path = settings.Database;
    if (Trim(path).empty()) throw EDatabaseError("Podaj plik bazy danych SQLite.");
    // NOMUTEX opens the connection without SQLite's per-connection mutex, so it must not be used
    // from two threads at once.
    int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
    // Without ForceCreateDatabase, a missing file raises here; :memory: is not a file and is let
    // through.
    if (IsTrue(settings.Option("ForceCreateDatabase")))
        flags |= SQLITE_OPEN_CREATE;
    else if (path != ":memory:" && !std::filesystem::exists(path))
        throw EDatabaseError(Format("Nie znaleziono pliku bazy danych %s.", path));
    auto db = std::make_shared<TSqliteDb>();
    if (sqlite3_open_v2(path.c_str(), &db->Handle, flags, nullptr) != SQLITE_OK) {
        // sqlite3_open_v2 can leave a handle even when it fails, and the TSqliteDb destructor then
        // closes it; a null handle means allocation failed.
        std::string message = db->Handle ? sqlite3_errmsg(db->Handle) : "out of memory";
        throw EDatabaseError(Format("Nie można otworzyć bazy danych %s: %s", path, message));
    }
    sqlite3_extended_result_codes(db->Handle, 1);
    sqlite3_busy_timeout(db->Handle, StrToIntDef(settings.Option("BusyTimeout"), DefaultBusyTimeoutMs));
    auto connection = std::make_unique<TSqliteConnection>(db);
    // SQLite keeps foreign keys off by default, one connection at a time, so every connection
    // turns them on.
    connection->Prepare("PRAGMA foreign_keys = ON", {})->Execute({});
    if (SameText(Trim(settings.Option("LockingMode")), "lmExclusive"))
        connection->Prepare("PRAGMA locking_mode = EXCLUSIVE", {})->Execute({});
    if (journal) SetJournalMode(*connection, *journal);
    if (synchronous)
        connection->Prepare(std::string("PRAGMA synchronous = ") + synchronous->Pragma, {})->Execute({});
    return connection;
}
