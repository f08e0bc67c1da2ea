/*
 * Builds and runs the DDL for seven leave-request tables, and reports where a user is still
 * referenced in them. TLeaveColumns turns column specs into types that suit the connection's kind.
 * Each table has a builder that returns its CREATE TABLE statement and its indexes, and
 * LeaveRequestTablesSql joins these lists so that every foreign key target within the set is
 * created before the table that uses it. CreateLeaveRequestTablesV1 runs that list as version 1 of
 * the module; RegisterLeaveRequestModule adds this step to the migrator along with the user usage
 * check. MigrateLeaveRequestSchema accepts only SQL Server and SQLite, and migrates the modules
 * this one depends on before it.
 */
#include "leave/uLeaveRequestSchema.h"

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "leave/uLeaveRequest.h"
#include "users/uUserRepository.h"

namespace {

// Description passed to AddProc with the version-1 step.
constexpr const char* StepDescription =
    "Wnioski urlopowe: konta pracowników, przełożeni, zastępstwa, wnioski z historią, ustawienia";

// The column types of one connection's kind.
class TLeaveColumns {
public:
    // Holds the connection only to ask the Sql*Type helpers for each type; nothing is executed
    // through it.
    explicit TLeaveColumns(const TUniConnection* AConnection) : FConnection(AConnection) {}
    TSqlColumn Identity() const { return {"id", SqlIdentityPrimaryKey(FConnection, false), ""}; }
    // The tail defaults to NOT NULL, and passing "" makes the column nullable.
    TSqlColumn Int(const char* AName, const char* ATail = "NOT NULL") const {
        return {AName, SqlIntegerType(FConnection), ATail};
    }
    // Has no default tail, so every call states its nullability or default.
    TSqlColumn Small(const char* AName, const char* ATail) const {
        return {AName, SqlSmallIntType(FConnection), ATail};
    }
    // The tail defaults to empty, so string columns are nullable unless the caller says otherwise;
    // Date behaves the same way.
    TSqlColumn Str(const char* AName, int ALength, const char* ATail = "") const {
        return {AName, SqlStringType(FConnection, ALength), ATail};
    }
    TSqlColumn Date(const char* AName, const char* ATail = "") const {
        return {AName, SqlDateTimeType(FConnection), ATail};
    }
    // utworzyl, data_utworzenia, zmienil, data_modyfikacji: all nullable.
    std::vector<TSqlColumn> Audit() const {
        return {Str("utworzyl", 100), Date("data_utworzenia"), Str("zmienil", 100), Date("data_modyfikacji")};
    }

private:
    const TUniConnection* FConnection;
};

// Takes the first list by value and appends the second, so callers can pass a braced list and get
// back a new vector.
std::vector<TSqlColumn> Join(std::vector<TSqlColumn> AFirst, const std::vector<TSqlColumn>& AThen) {
    AFirst.insert(AFirst.end(), AThen.begin(), AThen.end());
    return AFirst;
}

std::string ForeignKey(const std::string& AName, const char* AColumn, const char* ATable) {
    // Example: ForeignKey("fk_x_firma", "id_firma", "firma") gives "fk_x_firma FOREIGN KEY
    // (id_firma) REFERENCES firma (id)". Every reference built here targets an id column.
    return AName + " FOREIGN KEY (" + AColumn + ") REFERENCES " + ATable + " (id)";
}

std::vector<std::string> EmployeeLinks(const TLeaveColumns& c) {
    const std::string t = "mervish_pracownik_uzytkownik";
    // The two unique constraints together make the link one-to-one within a company: a person has
    // at most one account there, and an account at most one person. The extra index leads with
    // id_uzytkownik, which neither unique key does.
    return {
        CreateTableSql(
            t,
            Join({c.Identity(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"), c.Int("id_uzytkownik")},
                 c.Audit()),
            {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
             ForeignKey("fk_" + t + "_osoba", "id_umowa_wykonawca", "umowa_wykonawca"),
             ForeignKey("fk_" + t + "_uzytk", "id_uzytkownik", "uzytkownik"),
             "uq_" + t + "_osoba UNIQUE (id_firma, id_umowa_wykonawca)",
             "uq_" + t + "_uzytk UNIQUE (id_firma, id_uzytkownik)"}),
        "CREATE INDEX ix_mervish_pracownik_uzytkownik_uzytk ON mervish_pracownik_uzytkownik (id_uzytkownik)"};
}

std::vector<std::string> Supervisors(const TLeaveColumns& c) {
    const std::string t = "mervish_akceptujacy";
    // The approving user is nullable. A person may have several rows that differ in obowiazuje_od,
    // with at most one per date value.
    return {CreateTableSql(t,
                           Join({c.Identity(), c.Int("id_firma"), c.Int("id_umowa_wykonawca"),
                                 c.Int("id_uzytkownik_akceptujacy", ""), c.Date("obowiazuje_od", "NOT NULL")},
                                c.Audit()),
                           {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
                            ForeignKey("fk_" + t + "_osoba", "id_umowa_wykonawca", "umowa_wykonawca"),
                            ForeignKey("fk_" + t + "_uzytk", "id_uzytkownik_akceptujacy", "uzytkownik"),
                            "uq_" + t + "_od UNIQUE (id_firma, id_umowa_wykonawca, obowiazuje_od)"}),
            "CREATE INDEX ix_mervish_akceptujacy_uzytk ON mervish_akceptujacy (id_uzytkownik_akceptujacy)"};
}

std::vector<std::string> StandingSubstitutes(const TLeaveColumns& c) {
    const std::string t = "mervish_zastepca_staly";
    // Allows at most one standing substitute per user and company, and the check rejects a user
    // substituting for themselves.
    return {
        CreateTableSql(
            t,
            Join({c.Identity(), c.Int("id_firma"), c.Int("id_uzytkownik"), c.Int("id_uzytkownik_zastepca")},
                 c.Audit()),
            {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
             ForeignKey("fk_" + t + "_uzytk", "id_uzytkownik", "uzytkownik"),
             ForeignKey("fk_" + t + "_zastepca", "id_uzytkownik_zastepca", "uzytkownik"),
             "uq_" + t + "_uzytk UNIQUE (id_firma, id_uzytkownik)",
             "ck_" + t + "_inny CHECK (id_uzytkownik_zastepca <> id_uzytkownik)"}),
        "CREATE INDEX ix_mervish_zastepca_staly_zastepca ON mervish_zastepca_staly (id_uzytkownik_zastepca)"};
}

std::vector<std::string> Substitutions(const TLeaveColumns& c) {
    const std::string t = "mervish_zastepstwo";
    std::vector<TSqlColumn> columns =
        Join({c.Identity(), c.Int("id_firma"), c.Int("id_uzytkownik_zastepowany"),
              c.Int("id_uzytkownik_zastepca"), c.Date("data_od", "NOT NULL"), c.Date("data_do", "NOT NULL"),
              c.Str("powod", 200), c.Int("id_uzytkownik_wpisal", "")},
             c.Audit());
    // Added after the audit columns, so wersja is the last column; Requests does the same.
    columns.push_back(c.Int("wersja", "DEFAULT 0 NOT NULL"));
    // The checks require that data_do is not before data_od and that the two users differ. The
    // indexes lead with the company and one of the two users, then data_od.
    return {CreateTableSql(t, columns,
                           {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
                            ForeignKey("fk_" + t + "_zastepowany", "id_uzytkownik_zastepowany", "uzytkownik"),
                            ForeignKey("fk_" + t + "_zastepca", "id_uzytkownik_zastepca", "uzytkownik"),
                            ForeignKey("fk_" + t + "_wpisal", "id_uzytkownik_wpisal", "uzytkownik"),
                            "ck_" + t + "_daty CHECK (data_do >= data_od)",
                            "ck_" + t + "_inny CHECK (id_uzytkownik_zastepca <> id_uzytkownik_zastepowany)"}),
            "CREATE INDEX ix_mervish_zastepstwo_zastepowany ON mervish_zastepstwo (id_firma, "
            "id_uzytkownik_zastepowany, data_od)",
            "CREATE INDEX ix_mervish_zastepstwo_zastepca ON mervish_zastepstwo (id_firma, "
            "id_uzytkownik_zastepca, "
            "data_od)"};
}

std::vector<std::string> Requests(const TLeaveColumns& c) {
    const std::string t = "mervish_wniosek";
    // godziny gets a literal DECIMAL(18,2) type rather than going through TLeaveColumns, so it is
    // the same on both databases.
    std::vector<TSqlColumn> columns = Join({c.Identity(),
                                            c.Int("id_firma"),
                                            c.Str("numer", 30, "NOT NULL"),
                                            c.Small("rok", "NOT NULL"),
                                            c.Int("numer_w_roku"),
                                            c.Int("id_umowa_wykonawca"),
                                            c.Small("rodzaj_nieobecnosci", "NOT NULL"),
                                            c.Date("data_od", "NOT NULL"),
                                            c.Date("data_do", "NOT NULL"),
                                            {"godziny", "DECIMAL(18,2)", "DEFAULT 0 NOT NULL"},
                                            c.Str("uwagi", 500),
                                            c.Small("rodzaj_wniosku", "DEFAULT 1 NOT NULL"),
                                            c.Int("id_mervish_wniosek_anulowany", ""),
                                            c.Small("stan", "DEFAULT 1 NOT NULL"),
                                            c.Date("data_zlozenia", "NOT NULL"),
                                            c.Int("id_uzytkownik_zlozyl", ""),
                                            c.Int("id_uzytkownik_decyzja", ""),
                                            c.Int("id_uzytkownik_decyzja_zastepowany", ""),
                                            c.Small("decyzja_podstawa", "DEFAULT 0 NOT NULL"),
                                            c.Date("data_decyzji"),
                                            c.Str("uzasadnienie", 500),
                                            c.Int("id_nieobecnosc", "")},
                                           c.Audit());
    columns.push_back(c.Int("wersja", "DEFAULT 0 NOT NULL"));
    // Numbers are unique per company, as is the triple of company, year and sequence, and the
    // sequence must be positive. Kind 1 must leave id_mervish_wniosek_anulowany null and kind 2
    // must set it, so a kind 2 row with no referenced request is rejected. The anulowany key
    // points back into the same table.
    return {CreateTableSql(
                t, columns,
                {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
                 ForeignKey("fk_" + t + "_osoba", "id_umowa_wykonawca", "umowa_wykonawca"),
                 ForeignKey("fk_" + t + "_anulowany", "id_mervish_wniosek_anulowany", "mervish_wniosek"),
                 ForeignKey("fk_" + t + "_zlozyl", "id_uzytkownik_zlozyl", "uzytkownik"),
                 ForeignKey("fk_" + t + "_decyzja", "id_uzytkownik_decyzja", "uzytkownik"),
                 ForeignKey("fk_" + t + "_decyzja_zastepowany", "id_uzytkownik_decyzja_zastepowany",
                            "uzytkownik"),
                 "uq_" + t + "_numer UNIQUE (id_firma, numer)",
                 "uq_" + t + "_numer_w_roku UNIQUE (id_firma, rok, numer_w_roku)",
                 "ck_" + t + "_numer_w_roku CHECK (numer_w_roku > 0)",
                 "ck_" + t + "_rodzaj_nieobecnosci CHECK (rodzaj_nieobecnosci > 0)",
                 "ck_" + t + "_daty CHECK (data_do >= data_od)", "ck_" + t + "_godziny CHECK (godziny >= 0)",
                 "ck_" + t + "_rodzaj_wniosku CHECK (rodzaj_wniosku IN (1, 2))",
                 "ck_" + t +
                     "_anulowany CHECK ((rodzaj_wniosku = 1 AND id_mervish_wniosek_anulowany IS NULL) OR "
                     "(rodzaj_wniosku = 2 AND id_mervish_wniosek_anulowany IS NOT NULL))",
                 "ck_" + t + "_stan CHECK (stan BETWEEN 1 AND 6)",
                 "ck_" + t + "_podstawa CHECK (decyzja_podstawa BETWEEN 0 AND 5)"}),
            "CREATE INDEX ix_mervish_wniosek_osoba ON mervish_wniosek (id_umowa_wykonawca, data_od)",
            "CREATE INDEX ix_mervish_wniosek_stan ON mervish_wniosek (id_firma, stan, data_od)",
            "CREATE INDEX ix_mervish_wniosek_anulowany ON mervish_wniosek (id_mervish_wniosek_anulowany)",
            "CREATE INDEX ix_mervish_wniosek_nieobecnosc ON mervish_wniosek (id_nieobecnosc)"};
}

std::vector<std::string> History(const TLeaveColumns& c) {
    const std::string t = "mervish_wniosek_historia";
    // Each history row references its request; zdarzenie is limited to 1 through 20, and the index
    // orders a request's rows by data.
    return {
        CreateTableSql(t,
                       {c.Identity(), c.Int("id_mervish_wniosek"), c.Small("zdarzenie", "NOT NULL"),
                        c.Int("id_uzytkownik", ""), c.Int("id_uzytkownik_zastepowany", ""),
                        c.Date("data", "NOT NULL"), c.Str("autor", 100), c.Str("opis", 1000)},
                       {ForeignKey("fk_" + t + "_wniosek", "id_mervish_wniosek", "mervish_wniosek"),
                        ForeignKey("fk_" + t + "_uzytk", "id_uzytkownik", "uzytkownik"),
                        ForeignKey("fk_" + t + "_zastepowany", "id_uzytkownik_zastepowany", "uzytkownik"),
                        "ck_" + t + "_zdarzenie CHECK (zdarzenie BETWEEN 1 AND 20)"}),
        "CREATE INDEX ix_mervish_wniosek_historia_wniosek ON mervish_wniosek_historia (id_mervish_wniosek, "
        "data)"};
}

std::vector<std::string> Settings(const TLeaveColumns& c) {
    const std::string t = "mervish_wnioski_ustawienia";
    // id_firma is the primary key, so each company has at most one settings row. dni_eskalacji
    // defaults to 2 and must stay between 0 and 60, and email is a 0/1 flag that defaults to 1.
    // Only zmienil and data_modyfikacji are kept, not the full audit block.
    return {CreateTableSql(
        t,
        {c.Int("id_firma", "NOT NULL PRIMARY KEY"), c.Int("id_uzytkownik_domyslny", ""),
         c.Small("dni_eskalacji", "DEFAULT 2 NOT NULL"), c.Small("email", "DEFAULT 1 NOT NULL"),
         c.Str("rodzaje_nieobecnosci", 200), c.Str("zmienil", 100), c.Date("data_modyfikacji"),
         c.Int("wersja", "DEFAULT 0 NOT NULL")},
        {ForeignKey("fk_" + t + "_firma", "id_firma", "firma"),
         ForeignKey("fk_" + t + "_domyslny", "id_uzytkownik_domyslny", "uzytkownik"),
         "ck_" + t + "_eskalacja CHECK (dni_eskalacji BETWEEN 0 AND 60)",
         "ck_" + t + "_email CHECK (email IN (0, 1))"})};
}

// One usage probe: a table, a WHERE condition on the user id, and the label added to the usage
// text when it matches.
struct TUsageCheck {
    const char* Table;
    const char* Condition;
    const char* Label;
};

// Each occurrence of the user id in a condition uses its own name, id1, id2 or id3, because
// UsageCount binds all three to the same id.
constexpr TUsageCheck UsageChecks[] = {
    {"mervish_pracownik_uzytkownik", "id_uzytkownik = :id1", "konto pracownika"},
    {"mervish_akceptujacy", "id_uzytkownik_akceptujacy = :id1", "przełożony pracowników"},
    {"mervish_wnioski_ustawienia", "id_uzytkownik_domyslny = :id1", "akceptujący domyślny"},
    {"mervish_zastepca_staly", "id_uzytkownik = :id1 OR id_uzytkownik_zastepca = :id2", "stały zastępca"},
    {"mervish_zastepstwo",
     "id_uzytkownik_zastepowany = :id1 OR id_uzytkownik_zastepca = :id2 OR id_uzytkownik_wpisal = :id3",
     "zastępstwa"},
};

int64_t UsageCount(TUniConnection* AConnection, const char* ATable, const char* ACondition, int32_t AUserId) {
    // Counts the matching rows. All three parameters are bound every time, whichever ones the
    // condition uses.
    return StoreQuery::Scalar(
        AConnection, std::string("SELECT COUNT(*) FROM ") + ATable + " WHERE " + ACondition,
        {StoreQuery::Int("id1", AUserId), StoreQuery::Int("id2", AUserId), StoreQuery::Int("id3", AUserId)});
}

}  // namespace

// Builds the statements table by table in this order, with each table's indexes right after its
// CREATE TABLE. History follows Requests because its foreign key targets mervish_wniosek.
std::vector<std::string> LeaveRequestTablesSql(const TUniConnection* AConnection) {
    const TLeaveColumns columns(AConnection);
    std::vector<std::string> statements;
    for (auto part : {&EmployeeLinks, &Supervisors, &StandingSubstitutes, &Substitutions, &Requests, &History,
                      &Settings}) {
        const std::vector<std::string> more = part(columns);
        statements.insert(statements.end(), more.begin(), more.end());
    }
    return statements;
}

void CreateLeaveRequestTablesV1(TUniConnection* AConnection) {
    // Executes the statements one by one, in list order, on the given connection.
    for (const std::string& statement : LeaveRequestTablesSql(AConnection)) AConnection->ExecSQL(statement);
}

void MigrateLeaveRequestSchema(TUniConnection* AConnection, TDbMigrator& ARegistry) {
    // Both checks run before any module is migrated: first a null connection throws, then an
    // unsupported provider does.
    if (!AConnection)
        throw EArgumentNilException("Tworzenie tabel wniosków urlopowych wymaga połączenia z bazą danych.");
    if (!IsSqlServerConnection(AConnection) && !IsSQLiteConnection(AConnection))
        throw ELeaveRequestError(
            Format("Wnioski urlopowe są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).",
                   ConnectionProviderName(AConnection)));
    // The listed modules are migrated in order before this one, whose tables reference firma,
    // umowa_wykonawca and uzytkownik. The first failure throws with the registry's error text and
    // stops the loop.
    for (const char* module : {"Firmy", "Umowy", "Place", "Uzytkownicy", LeaveRequestSchemaModule}) {
        std::string error;
        if (!ARegistry.MigrateModule(AConnection, module, error)) throw ELeaveRequestError(error);
    }
}

const std::vector<std::string>& LeaveRequestTableNames() {
    // Built once, on first use. It names the same seven tables that LeaveRequestTablesSql creates.
    static const std::vector<std::string> names{
        "mervish_pracownik_uzytkownik", "mervish_akceptujacy", "mervish_zastepca_staly",
        "mervish_zastepstwo",           "mervish_wniosek",     "mervish_wniosek_historia",
        "mervish_wnioski_ustawienia"};
    return names;
}

bool LeaveRequestTablesExist(TUniConnection* AConnection) {
    // Returns false at the first missing table, so a partly created set counts as absent.
    for (const std::string& table : LeaveRequestTableNames())
        if (!TableExists(AConnection, table)) return false;
    return true;
}

std::string LeaveRequestUserUsage(TUniConnection* AConnection, int32_t AUserId) {
    // Returns "" for a non-positive id, a null connection, or a missing mervish_wniosek table,
    // before any count query runs.
    if (AUserId <= 0 || !AConnection || !TableExists(AConnection, "mervish_wniosek")) return "";
    // Labels keep the order of UsageChecks, and the requests-and-history label comes last.
    std::vector<std::string> labels;
    for (const TUsageCheck& check : UsageChecks)
        if (UsageCount(AConnection, check.Table, check.Condition, AUserId) > 0) labels.push_back(check.Label);
    // The history is looked at only when no request names the user.
    if (UsageCount(AConnection, "mervish_wniosek",
                   "id_uzytkownik_zlozyl = :id1 OR id_uzytkownik_decyzja = :id2 OR "
                   "id_uzytkownik_decyzja_zastepowany = :id3",
                   AUserId) > 0 ||
        UsageCount(AConnection, "mervish_wniosek_historia",
                   "id_uzytkownik = :id1 OR id_uzytkownik_zastepowany = :id2", AUserId) > 0)
        labels.push_back("wnioski i ich historia");
    if (labels.empty()) return "";
    // Example: a user who is linked as an employee account and named in a substitution gives "jest
    // używany we wnioskach urlopowych (konto pracownika, zastępstwa)".
    return "jest używany we wnioskach urlopowych (" + JoinStrings(labels, ", ") + ")";
}

void RegisterLeaveRequestModule(TDbMigrator& AMigrator) {
    // Registers table creation as version 1, and registers the usage check under the same module
    // name.
    AMigrator.AddProc(LeaveRequestSchemaModule, 1, StepDescription, &CreateLeaveRequestTablesV1);
    AMigrator.DeferModule(LeaveRequestSchemaModule);
    TUserRepository::RegisterUsageCheck(LeaveRequestSchemaModule, &LeaveRequestUserUsage);
}

void UnregisterLeaveRequestModule() {
    // Removes only the usage check; the migration step stays registered in the migrator.
    TUserRepository::UnregisterUsageCheck(LeaveRequestSchemaModule);
}
