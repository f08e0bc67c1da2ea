// The schema module "Umowy": persons, statements, contracts, bills, payer settings and the deduction lines
// of bills, generated from one table of columns so that each step's CREATE and ALTER texts follow it.
#include <iterator>

#include "foundation/uDbMigrations.h"
#include "payroll/contracts/uCivilContractRepository.h"

namespace {

// ColumnDefinition turns each type into dialect-specific text for the connection. Money is the
// only type with fixed text.
enum TColumnType : uint8_t { ctInt, ctSmall, ctDateTime, ctString, ctMoney };

// What follows the type; a money type already ends in its default.
enum TColumnNull : uint8_t { cnNull, cnNotNull, cnDefault0, cnDefault1 };

// A column whose Step equals its table's CreatedIn goes into CREATE TABLE. One with a later Step
// is added by ALTER TABLE in that step, so a new database that runs every step in order ends with
// the same table.
struct TColumnDef {
    const char* Name;
    TColumnType Type;
    int Length;  // of a string
    TColumnNull Null;
    // The schema version in which the column appears.
    int Step;
};

// Constraints and indexes are emitted only with CREATE TABLE in the CreatedIn step. One added to
// these lists later would not reach databases that have already passed that step.
struct TTableDef {
    const char* Name;
    int CreatedIn;
    std::vector<TColumnDef> Columns;  // after id, in table order
    std::vector<const char*> Constraints;
    std::vector<const char*> Indexes;
};

// Str, Col and Amount default the step to 1. Only Str carries a length, because only string types
// use it.
TColumnDef Str(const char* AName, int ALength, TColumnNull ANull, int AStep = 1) {
    return {AName, ctString, ALength, ANull, AStep};
}
TColumnDef Col(const char* AName, TColumnType AType, TColumnNull ANull, int AStep = 1) {
    return {AName, AType, 0, ANull, AStep};
}
// Money columns always get the "default 0" null setting, though ColumnDefinition ignores that
// setting for money anyway.
TColumnDef Amount(const char* AName, int AStep = 1) {
    return {AName, ctMoney, 0, cnDefault0, AStep};
}

// The tables in the order a step touches them.
const std::vector<TTableDef>& Tables() {
    // Step 1 creates the first four tables in an order where each foreign key refers to a table
    // already created. umowa_platnik comes in step 2, and umowa_rachunek_potracenie in step 7
    // after umowa_rachunek exists. Later steps only add columns: step 4 to umowa_wykonawca and
    // umowa, step 6 the PPK amounts and step 7 potracenia to umowa_rachunek, step 7
    // ochrona_egzekucja to umowa, and steps 3, 5 and 8 to umowa_platnik.
    static const std::vector<TTableDef> tables = {
        {"umowa_wykonawca",
         1,
         {Col("id_firma", ctInt, cnNotNull),
          Str("imie", 100, cnNotNull),
          Str("drugie_imie", 100, cnNull),
          Str("nazwisko", 160, cnNotNull),
          Str("pesel", 11, cnNotNull),
          Str("nip", 10, cnNull),
          Col("data_urodzenia", ctDateTime, cnNull),
          Str("kod_kraju", 2, cnNotNull),
          Str("wojewodztwo", 60, cnNull),
          Str("powiat", 60, cnNull),
          Str("gmina", 60, cnNull),
          Str("ulica", 120, cnNull),
          Str("nr_domu", 20, cnNull),
          Str("nr_lokalu", 20, cnNull),
          Str("miejscowosc", 60, cnNull),
          Str("kod_pocztowy", 12, cnNull),
          Str("poczta", 60, cnNull),
          Str("kod_urzedu", 4, cnNull),
          Str("oddzial_nfz", 3, cnNull),
          Str("rachunek", 34, cnNull),
          Str("email", 254, cnNull),
          Str("telefon", 40, cnNull),
          Str("uwagi", 1000, cnNull),
          Col("aktywny", ctSmall, cnDefault1),
          Str("utworzyl", 100, cnNull),
          Col("data_utworzenia", ctDateTime, cnNull),
          Str("zmienil", 100, cnNull),
          Col("data_modyfikacji", ctDateTime, cnNull),
          Col("wersja", ctInt, cnDefault0),
          Str("nazwisko_rodowe", 160, cnNull, 4),
          Str("obywatelstwo", 60, cnNull, 4),
          Str("zameldowanie_kod_pocztowy", 12, cnNull, 4),
          Str("zameldowanie_miejscowosc", 60, cnNull, 4),
          Str("zameldowanie_gmina", 60, cnNull, 4),
          Str("zameldowanie_ulica", 120, cnNull, 4),
          Str("zameldowanie_nr_domu", 20, cnNull, 4),
          Str("zameldowanie_nr_lokalu", 20, cnNull, 4)},
         {"CONSTRAINT fk_umowa_wykonawca_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
          "CONSTRAINT uq_umowa_wykonawca_pesel UNIQUE (id_firma, pesel)",
          "CONSTRAINT ck_umowa_wykonawca_aktywny CHECK (aktywny IN (0, 1))"},
         {}},
        {"umowa_oswiadczenie",
         1,
         {Col("id_umowa_wykonawca", ctInt, cnNotNull),
          Col("obowiazuje_od", ctDateTime, cnNotNull),
          Col("uczen_student", ctSmall, cnDefault0),
          Col("umowa_o_prace", ctSmall, cnDefault0),
          Col("inne_zlecenie", ctSmall, cnDefault0),
          Col("dzialalnosc", ctSmall, cnDefault0),
          Col("prawo_do_emerytury", ctSmall, cnDefault0),
          Col("niepelnosprawnosc", ctSmall, cnDefault0),
          Col("dobrowolne_chorobowe", ctSmall, cnDefault0),
          Col("dobrowolne_spoleczne", ctSmall, cnDefault0),
          Col("pit2", ctSmall, cnDefault0),
          Col("bez_ulgi_dla_mlodych", ctSmall, cnDefault0),
          Col("ulga", ctSmall, cnDefault0),
          Str("uwagi", 1000, cnNull),
          Str("utworzyl", 100, cnNull),
          Col("data_utworzenia", ctDateTime, cnNull)},
         {"CONSTRAINT fk_umowa_oswiadczenie_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES "
          "umowa_wykonawca (id)",
          "CONSTRAINT ck_umowa_oswiadczenie_dzialalnosc CHECK (dzialalnosc BETWEEN 0 AND 2)",
          "CONSTRAINT ck_umowa_oswiadczenie_emerytura CHECK (prawo_do_emerytury BETWEEN 0 AND 2)",
          "CONSTRAINT ck_umowa_oswiadczenie_niepelnosprawnosc CHECK (niepelnosprawnosc BETWEEN 0 AND 3)",
          "CONSTRAINT ck_umowa_oswiadczenie_pit2 CHECK (pit2 BETWEEN 0 AND 3)",
          "CONSTRAINT ck_umowa_oswiadczenie_ulga CHECK (ulga BETWEEN 0 AND 3)"},
         {"CREATE INDEX ix_umowa_oswiadczenie_wykonawca ON umowa_oswiadczenie (id_umowa_wykonawca, "
          "obowiazuje_od)"}},
        {"umowa",
         1,
         {Col("id_firma", ctInt, cnNotNull),
          Col("id_umowa_wykonawca", ctInt, cnNotNull),
          Col("rodzaj", ctSmall, cnNotNull),
          Str("numer", 50, cnNotNull),
          Col("data_zawarcia", ctDateTime, cnNotNull),
          Col("data_rozpoczecia", ctDateTime, cnNotNull),
          Col("data_zakonczenia", ctDateTime, cnNull),
          Str("przedmiot", 1000, cnNotNull),
          Col("sposob_wynagrodzenia", ctSmall, cnNotNull),
          Amount("kwota"),
          Amount("stawka_godzinowa"),
          Col("prawa_autorskie", ctSmall, cnDefault0),
          Col("w_siedzibie", ctSmall, cnDefault0),
          Col("stan", ctSmall, cnDefault1),
          Col("zus_zgloszenie", ctDateTime, cnNull),
          Col("zus_wyrejestrowanie", ctDateTime, cnNull),
          Col("rud_zgloszenie", ctDateTime, cnNull),
          Str("uwagi", 1000, cnNull),
          Str("utworzyl", 100, cnNull),
          Col("data_utworzenia", ctDateTime, cnNull),
          Str("zmienil", 100, cnNull),
          Col("data_modyfikacji", ctDateTime, cnNull),
          Col("wersja", ctInt, cnDefault0),
          Str("kod_zawodu", 6, cnNull, 4),
          Col("ochrona_egzekucja", ctSmall, cnDefault0, 7)},
         {"CONSTRAINT fk_umowa_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
          "CONSTRAINT fk_umowa_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)",
          "CONSTRAINT uq_umowa_numer UNIQUE (id_firma, numer)",
          "CONSTRAINT ck_umowa_rodzaj CHECK (rodzaj IN (1, 2))",
          "CONSTRAINT ck_umowa_sposob CHECK (sposob_wynagrodzenia IN (1, 2))",
          "CONSTRAINT ck_umowa_prawa_autorskie CHECK (prawa_autorskie BETWEEN 0 AND 100)",
          "CONSTRAINT ck_umowa_stan CHECK (stan BETWEEN 1 AND 3)"},
         {"CREATE INDEX ix_umowa_wykonawca ON umowa (id_umowa_wykonawca)"}},
        {"umowa_rachunek",
         1,
         {Col("id_firma", ctInt, cnNotNull),
          Col("id_umowa", ctInt, cnNotNull),
          Col("id_umowa_wykonawca", ctInt, cnNotNull),
          Str("numer", 50, cnNotNull),
          Col("data_wystawienia", ctDateTime, cnNull),
          Col("data_wyplaty", ctDateTime, cnNotNull),
          Col("okres_od", ctDateTime, cnNull),
          Col("okres_do", ctDateTime, cnNull),
          Amount("godziny"),
          Amount("brutto"),
          Col("tytul_ubezpieczenia", ctSmall, cnDefault0),
          Str("kod_tytulu", 6, cnNull),
          Amount("podstawa_emerytalna"),
          Amount("podstawa_spoleczna"),
          Amount("podstawa_zdrowotna"),
          Amount("emerytalna_ubezpieczony"),
          Amount("emerytalna_platnik"),
          Amount("rentowa_ubezpieczony"),
          Amount("rentowa_platnik"),
          Amount("chorobowa"),
          Amount("wypadkowa"),
          Amount("fp"),
          Amount("fgsp"),
          Amount("zdrowotna"),
          Col("opodatkowanie", ctSmall, cnDefault1),
          Amount("przychod_zwolniony"),
          Col("ulga", ctSmall, cnDefault0),
          Amount("skladki_odliczone"),
          Amount("koszty"),
          Amount("koszty_autorskie"),
          Amount("podstawa_podatku"),
          Amount("pit2"),
          Amount("podatek"),
          Amount("do_wyplaty"),
          Col("stan", ctSmall, cnDefault1),
          Str("uwagi", 1000, cnNull),
          Str("utworzyl", 100, cnNull),
          Col("data_utworzenia", ctDateTime, cnNull),
          Str("zmienil", 100, cnNull),
          Col("data_modyfikacji", ctDateTime, cnNull),
          Col("wersja", ctInt, cnDefault0),
          Amount("ppk_podstawa", 6),
          Amount("ppk_uczestnik", 6),
          Amount("ppk_uczestnik_dodatkowa", 6),
          Amount("ppk_podmiot", 6),
          Amount("ppk_podmiot_dodatkowa", 6),
          Amount("ppk_przychod", 6),
          Amount("potracenia", 7)},
         {"CONSTRAINT fk_umowa_rachunek_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
          "CONSTRAINT fk_umowa_rachunek_umowa FOREIGN KEY (id_umowa) REFERENCES umowa (id)",
          "CONSTRAINT fk_umowa_rachunek_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES "
          "umowa_wykonawca (id)",
          "CONSTRAINT uq_umowa_rachunek_numer UNIQUE (id_firma, numer)",
          "CONSTRAINT ck_umowa_rachunek_tytul CHECK (tytul_ubezpieczenia BETWEEN 0 AND 3)",
          "CONSTRAINT ck_umowa_rachunek_opodatkowanie CHECK (opodatkowanie BETWEEN 1 AND 3)",
          "CONSTRAINT ck_umowa_rachunek_ulga CHECK (ulga BETWEEN 0 AND 4)",
          "CONSTRAINT ck_umowa_rachunek_stan CHECK (stan IN (1, 2))"},
         {"CREATE INDEX ix_umowa_rachunek_umowa ON umowa_rachunek (id_umowa)",
          "CREATE INDEX ix_umowa_rachunek_wykonawca ON umowa_rachunek (id_umowa_wykonawca, data_wyplaty)"}},
        {"umowa_platnik",
         2,
         {Col("id_firma", ctInt, cnNotNull, 2),
          Str("kod_urzedu", 4, cnNull, 2),
          Str("pesel_wlasciciela", 11, cnNull, 2),
          Col("dzien_wyplaty", ctSmall, cnDefault0, 2),
          Col("wyplata_nastepny_miesiac", ctSmall, cnDefault0, 2),
          Str("zmienil", 100, cnNull, 2),
          Col("data_modyfikacji", ctDateTime, cnNull, 2),
          Col("wersja", ctInt, cnDefault0, 2),
          Str("rachunek_zus", 26, cnNull, 3),
          Col("zasilki", ctSmall, cnDefault0, 5),
          Col("rodzaj_dokumentu_wlasciciela", ctSmall, cnDefault0, 8),
          Str("numer_dokumentu_wlasciciela", 20, cnNull, 8)},
         {"CONSTRAINT fk_umowa_platnik_firma FOREIGN KEY (id_firma) REFERENCES firma (id)",
          "CONSTRAINT uq_umowa_platnik_firma UNIQUE (id_firma)",
          "CONSTRAINT ck_umowa_platnik_dzien CHECK (dzien_wyplaty BETWEEN 0 AND 31)",
          "CONSTRAINT ck_umowa_platnik_miesiac CHECK (wyplata_nastepny_miesiac IN (0, 1))"},
         {}},
        {"umowa_rachunek_potracenie",
         7,
         {Col("id_umowa_rachunek", ctInt, cnNotNull, 7),
          Col("id_potracenie", ctInt, cnNotNull, 7),
          Col("rodzaj", ctSmall, cnNotNull, 7),
          Amount("kwota", 7),
          Str("opis", 300, cnNull, 7)},
         {"CONSTRAINT fk_umowa_rachunek_potracenie_rachunek FOREIGN KEY (id_umowa_rachunek) REFERENCES "
          "umowa_rachunek (id)"},
         {"CREATE INDEX ix_umowa_rachunek_potracenie_rachunek ON umowa_rachunek_potracenie "
          "(id_umowa_rachunek)",
          "CREATE INDEX ix_umowa_rachunek_potracenie_tytul ON umowa_rachunek_potracenie (id_potracenie)"}},
    };
    return tables;
}

// The column's type and null / default text, as it follows the name.
std::string ColumnDefinition(const TUniConnection* AConnection, const TColumnDef& AColumn) {
    std::string type;
    switch (AColumn.Type) {
        case ctInt:
            type = SqlIntegerType(AConnection);
            break;
        case ctSmall:
            type = SqlSmallIntType(AConnection);
            break;
        case ctDateTime:
            type = SqlDateTimeType(AConnection);
            break;
        case ctString:
            type = SqlStringType(AConnection, AColumn.Length);
            break;
        // Returning early here skips the null text below, so a money column's TColumnNull value
        // never matters.
        case ctMoney:
            return "DECIMAL(18,2) DEFAULT 0 NOT NULL";
    }
    // Indexed by the TColumnNull value, so this array must keep the enum's order: cnNull gives
    // nothing (nullable), and then NOT NULL, default 0 and default 1.
    static const char* const nullTexts[] = {"", " NOT NULL", " DEFAULT 0 NOT NULL", " DEFAULT 1 NOT NULL"};
    return type + nullTexts[AColumn.Null];
}

void AddCreateTable(const TUniConnection* AConnection, const TTableDef& ATable,
                    std::vector<std::string>& AStatements) {
    // The id column always comes first, ahead of the defined columns, as the header comment of
    // Columns assumes.
    std::string sql = std::string("CREATE TABLE ") + ATable.Name + " (id " +
                      SqlIdentityPrimaryKey(AConnection, false);
    // Only columns of the creating step are included. Later ones come from AddColumns when their
    // own step runs.
    for (const TColumnDef& column : ATable.Columns)
        if (column.Step == ATable.CreatedIn)
            sql += std::string(", ") + column.Name + " " + ColumnDefinition(AConnection, column);
    for (const char* constraint : ATable.Constraints) sql += std::string(", ") + constraint;
    AStatements.push_back(sql + ")");
    // Indexes are separate statements and follow the CREATE TABLE they refer to.
    for (const char* index : ATable.Indexes) AStatements.emplace_back(index);
}

// SQLite adds one column per ALTER TABLE, so every dialect does.
void AddColumns(const TUniConnection* AConnection, const TTableDef& ATable, int AVersion,
                std::vector<std::string>& AStatements) {
    // Example: step 6 gives six ALTER statements for umowa_rachunek and none for any other table.
    for (const TColumnDef& column : ATable.Columns)
        if (column.Step == AVersion)
            AStatements.push_back(std::string("ALTER TABLE ") + ATable.Name + " ADD " + column.Name + " " +
                                  ColumnDefinition(AConnection, column));
}

// One description per step, in step order. The array length also sets StepCount, so a new step
// needs both its entry here and its columns or table in Tables().
const char* const StepDescriptions[] = {
    "Umowy zlecenia i o dzieło: wykonawcy, oświadczenia, umowy, rachunki",
    "Ustawienia płatnika firmy: urząd skarbowy, PESEL właściciela, termin wypłaty",
    "Ustawienia płatnika firmy: numer rachunku składkowego ZUS",
    "Zgłoszenia ZUS: nazwisko rodowe, obywatelstwo, adres zameldowania osoby, kod zawodu w umowie",
    "Ustawienia płatnika firmy: kto wypłaca zasiłki",
    "Rachunki: wpłaty PPK zleceniobiorców",
    "Rachunki: potrącenia egzekucyjne (zajęcia komornicze), ochrona wynagrodzenia z umowy",
    "Ustawienia płatnika firmy: dokument tożsamości właściciela (pliki KEDU)"};

constexpr int StepCount = static_cast<int>(std::size(StepDescriptions));

}  // namespace

// Returns nothing for a version outside 1 to StepCount. Tables created later than AVersion are
// skipped. Example: version 7 yields ALTER statements for umowa and umowa_rachunek, then the
// CREATE TABLE and indexes of umowa_rachunek_potracenie.
std::vector<std::string> CivilContractSchemaStepSql(const TUniConnection* AConnection, int AVersion) {
    std::vector<std::string> statements;
    if (AVersion < 1 || AVersion > StepCount) return statements;
    for (const TTableDef& table : Tables()) {
        if (table.CreatedIn == AVersion)
            AddCreateTable(AConnection, table, statements);
        else if (table.CreatedIn < AVersion)
            AddColumns(AConnection, table, AVersion, statements);
    }
    return statements;
}

void RegisterCivilContractMigrations(TDbMigrator& AMigrator) {
    for (int version = 1; version <= StepCount; ++version)
        AMigrator.AddProc("Umowy", version, StepDescriptions[version - 1], [version](TUniConnection* AConnection) {
            for (const std::string& sql : CivilContractSchemaStepSql(AConnection, version))
                ExecParamSQL(AConnection, sql);
        });
}
