// The tables of the payroll repository in schema module "Place": every column with the step that adds it,
// the constraints and indexes of each table, and which tables each step touches in which order.
#include "payroll/repository/uPayrollSchemaTables.h"

namespace PayrollSchema {

namespace {

// Builds a column of length 0 and leaves Step and PrimaryKey at their defaults, so only InStep
// gives it a step. Column in the schema code writes its tail as DEFAULT, then NOT NULL. For
// example, Col("kolejnosc", ctInt, true, "0") becomes "kolejnosc <integer type> DEFAULT 0 NOT
// NULL".
TColumnDef Col(const char* AName, TColumnType AType, bool ANotNull, const char* ADefault = nullptr) {
    return {AName, AType, 0, ADefault, ANotNull};
}
// Int is NOT NULL with no default, so an insert that leaves it out fails. Every id_ column that
// carries a foreign key here uses it.
TColumnDef Int(const char* AName) {
    return Col(AName, ctInt, true);
}
// The nullable integer without a default, used for links and values that a row may lack, such as
// id_ppk_uczestnik or rok_wyplaty.
TColumnDef IntOrNull(const char* AName) {
    return Col(AName, ctInt, false);
}
// NOT NULL without a default, so a row must always give values such as rodzaj, rok and miesiac.
TColumnDef Small(const char* AName) {
    return Col(AName, ctSmall, true);
}
// DEFAULT <value> NOT NULL.
TColumnDef Small(const char* AName, const char* ADefault) {
    return Col(AName, ctSmall, true, ADefault);
}
// Day is NOT NULL without a default. DayOrNull below gives the nullable form, used for dates a row
// may not have, such as data_zakonczenia or data_do.
TColumnDef Day(const char* AName) {
    return Col(AName, ctDateTime, true);
}
TColumnDef DayOrNull(const char* AName) {
    return Col(AName, ctDateTime, false);
}
// Unlike Col, which always passes length 0, Str carries the length that SqlStringType receives. It
// never has a default and is nullable unless ANotNull is true, so Str("numer", 50, true) is a
// required string of 50.
TColumnDef Str(const char* AName, int ALength, bool ANotNull = false) {
    return {AName, ctString, ALength, nullptr, ANotNull};
}
// DECIMAL(18,2) DEFAULT 0 NOT NULL: amounts and hours.
TColumnDef Amount(const char* AName) {
    return Col(AName, ctDecimal18, true, "0");
}
// DECIMAL(5,2) DEFAULT <value> NOT NULL: percentages and rates.
TColumnDef Percent(const char* AName, const char* ADefault = "0") {
    return Col(AName, ctDecimal5, true, ADefault);
}

// The columns the step adds to a table created earlier.
std::vector<TColumnDef> InStep(int AStep, std::vector<TColumnDef> AColumns) {
    // These columns reach tables that may already hold rows through ALTER TABLE ADD, and SQLite
    // needs a non-null default for an added NOT NULL column. Each NOT NULL column in the InStep
    // lists here has one. AStep must come after the table's creating step, since the creating step
    // writes only Step-0 columns and adds no ALTERs.
    for (TColumnDef& column : AColumns) column.Step = AStep;
    return AColumns;
}
std::vector<TColumnDef> Join(std::initializer_list<std::vector<TColumnDef>> AParts) {
    // Concatenates the parts in the order given. That order is the column order of the CREATE
    // TABLE and the order of the one-column ALTERs within a step.
    std::vector<TColumnDef> columns;
    for (const std::vector<TColumnDef>& part : AParts) columns.insert(columns.end(), part.begin(), part.end());
    return columns;
}
// The audit columns: who created the row and when, who changed it last and when, and the version.
std::vector<TColumnDef> Created() {
    // Both columns are nullable and have no default, so nothing in the schema fills them.
    return {Str("utworzyl", 100), DayOrNull("data_utworzenia")};
}
std::vector<TColumnDef> Modified() {
    return {Str("zmienil", 100), DayOrNull("data_modyfikacji")};
}
// Built with Col rather than Int because Int carries no default, giving wersja DEFAULT 0 NOT NULL.
TColumnDef Version() {
    return Col("wersja", ctInt, true, "0");
}
std::vector<TColumnDef> Audited() {
    // Five columns in the order utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja. Some
    // tables take only Created(), and some take Created() and Modified() without wersja.
    return Join({Created(), Modified(), {Version()}});
}

std::string FkCompany(const std::string& ATable) {
    // Table-constraint text named after the table. FkCompany("lista_plac") gives
    // "fk_lista_plac_firma FOREIGN KEY (id_firma) REFERENCES firma (id)", so the table needs an
    // id_firma column. FkPerson likewise needs id_umowa_wykonawca.
    return "fk_" + ATable + "_firma FOREIGN KEY (id_firma) REFERENCES firma (id)";
}
std::string FkPerson(const std::string& ATable) {
    return "fk_" + ATable + "_wykonawca FOREIGN KEY (id_umowa_wykonawca) REFERENCES umowa_wykonawca (id)";
}

TTableDef Contracts() {
    // Created in step 1 with the generated id column. Its InStep groups become ALTERs in steps 2,
    // 3, 4, 7, 15 and 18, each step adding only its own group. The defaults pass their checks:
    // etat_licznik 1 and etat_mianownik 1 give 1 > 0 and 1 >= 1, and koszty 1 is in (1, 2).
    return {"umowa_o_prace",
            1,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Str("numer", 50, true), Small("rodzaj"),
                   Day("data_zawarcia"), Day("data_rozpoczecia"), DayOrNull("data_zakonczenia"),
                   Str("stanowisko", 200, true), Small("etat_licznik", "1"), Small("etat_mianownik", "1"),
                   Small("sposob_wynagrodzenia"), Amount("wynagrodzenie"), Amount("stawka_godzinowa"),
                   Small("koszty", "1"), Small("prawa_autorskie", "0"), Str("uwagi", 1000)},
                  Audited(),
                  InStep(2, {DayOrNull("ubezpieczenie_chorobowe_od"), Small("bez_okresu_wyczekiwania", "0"),
                             Small("dni_chorobowe_poprzednio", "0")}),
                  InStep(3, {Col("staz_przed_umowa", ctInt, true, "0"), Small("wyksztalcenie", "0"),
                             Small("pierwsza_praca", "0")}),
                  InStep(4, {Small("system_czasu_pracy", "1"), Small("okres_rozliczeniowy", "1"),
                             Small("praca_nocna_8", "0")}),
                  InStep(7, {Str("kod_zawodu", 6), Str("rozwiazanie_tryb", 3), Str("rozwiazanie_podstawa", 3),
                             Str("rozwiazanie_podstawa_opis", 72), Small("rozwiazanie_strona", "0")}),
                  InStep(15, {Small("warunki_szczegolne", "0"), DayOrNull("zwolnienie_fp_do")}),
                  InStep(18, {Str("miejsce_pracy", 200)})}),
            {FkCompany("umowa_o_prace"), FkPerson("umowa_o_prace"),
             "uq_umowa_o_prace_numer UNIQUE (id_firma, numer)",
             "ck_umowa_o_prace_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)",
             "ck_umowa_o_prace_etat CHECK (etat_licznik > 0 AND etat_mianownik >= etat_licznik)",
             "ck_umowa_o_prace_sposob CHECK (sposob_wynagrodzenia IN (1, 2))",
             "ck_umowa_o_prace_koszty CHECK (koszty IN (1, 2))",
             "ck_umowa_o_prace_prawa_autorskie CHECK (prawa_autorskie BETWEEN 0 AND 100)"},
            {"CREATE INDEX ix_umowa_o_prace_wykonawca ON umowa_o_prace (id_umowa_wykonawca)"}};
}

// Carries only Created(), so its rows have no modifier or wersja. Its foreign key to umowa_o_prace
// is why step 1 lists umowa_o_prace first.
TTableDef ContractChanges() {
    return {"umowa_o_prace_zmiana",
            1,
            true,
            Join({{Int("id_umowa_o_prace"), Day("obowiazuje_od"), Str("stanowisko", 200, true),
                   Small("etat_licznik", "1"), Small("etat_mianownik", "1"), Amount("wynagrodzenie"),
                   Amount("stawka_godzinowa"), Str("uwagi", 1000)},
                  Created()}),
            {"fk_umowa_o_prace_zmiana_umowa FOREIGN KEY (id_umowa_o_prace) REFERENCES umowa_o_prace (id)",
             "ck_umowa_o_prace_zmiana_etat CHECK (etat_licznik > 0 AND etat_mianownik >= etat_licznik)"},
            {"CREATE INDEX ix_umowa_o_prace_zmiana_umowa ON umowa_o_prace_zmiana (id_umowa_o_prace, obowiazuje_od)"}};
}

// Created in step 1 before lista_plac_pozycja, which references it. The stan default of 1
// satisfies ck_lista_plac_stan, and stopa_wypadkowa defaults to 0.
TTableDef Payrolls() {
    return {"lista_plac",
            1,
            true,
            Join({{Int("id_firma"), Str("numer", 50, true), Small("rok"), Small("miesiac"), Day("data_wyplaty"),
                   Str("opis", 200), Percent("stopa_wypadkowa"), Small("stan", "1"), Str("uwagi", 1000)},
                  Audited()}),
            {FkCompany("lista_plac"), "uq_lista_plac_numer UNIQUE (id_firma, numer)",
             "ck_lista_plac_miesiac CHECK (miesiac BETWEEN 1 AND 12)", "ck_lista_plac_stan CHECK (stan IN (1, 2))"},
            {"CREATE INDEX ix_lista_plac_okres ON lista_plac (id_firma, rok, miesiac)"}};
}

TTableDef PayrollItems() {
    // The step-1 columns of lista_plac_pozycja are built up in the order they are created. The
    // loops below only append, so inserting a name changes the CREATE TABLE column order of a new
    // database and nothing else.
    std::vector<TColumnDef> columns{Int("id_lista_plac"),  Int("id_umowa_o_prace"),  Int("id_umowa_wykonawca"),
                                    DayOrNull("okres_od"), DayOrNull("okres_do"),    Amount("godziny_miesiaca"),
                                    Amount("godziny_okresu"), Amount("godziny_pracy"), Small("etat_licznik", "1"),
                                    Small("etat_mianownik", "1"), Amount("brutto"),  Str("kod_tytulu", 6)};
    // Each of these fifteen names, and the nine below, becomes an Amount, so all are DECIMAL(18,2)
    // DEFAULT 0 NOT NULL.
    for (const char* name :
         {"podstawa_emerytalna", "podstawa_spoleczna", "podstawa_zdrowotna", "emerytalna_ubezpieczony",
          "emerytalna_platnik", "rentowa_ubezpieczony", "rentowa_platnik", "chorobowa", "wypadkowa", "fp", "fgsp",
          "zdrowotna_pelna", "zdrowotna", "przychod", "przychod_zwolniony"})
        columns.push_back(Amount(name));
    // The default 0 lies inside ck_lista_plac_pozycja_ulga (0 to 4).
    columns.push_back(Small("ulga", "0"));
    for (const char* name : {"skladki_odliczone", "koszty", "koszty_autorskie", "dochod", "podstawa_podatku",
                             "podstawa_32", "pit2", "podatek", "do_wyplaty"})
        columns.push_back(Amount(name));
    columns.push_back(Str("uwagi", 1000));
    // Makes an InStep group of Amount columns for one step. In step 3 this group is joined before
    // the InStep holding godziny_reczne, so step 3 adds nadgodziny_50, nadgodziny_100,
    // godziny_nocne and then godziny_reczne.
    const auto amounts = [](int AStep, std::initializer_list<const char*> ANames) {
        std::vector<TColumnDef> added;
        for (const char* name : ANames) added.push_back(Amount(name));
        return InStep(AStep, added);
    };
    // Created in step 1 after lista_plac and umowa_o_prace, which its foreign keys reference. It
    // receives ALTERs in steps 2, 3, 6, 9, 10, 15, 17 and 24, and its unique key allows one row
    // per pair of id_lista_plac and id_umowa_o_prace.
    return {"lista_plac_pozycja",
            1,
            true,
            Join({columns,
                  InStep(2, {Small("dni_wymagane", "0"), Small("dni_przepracowane", "0"),
                             Small("dni_usprawiedliwione", "0"), Small("dni_chorobowe", "0"), Small("dni_zasilku", "0"),
                             Amount("potracenie_usprawiedliwione"), Amount("potracenie_inne")}),
                  amounts(3, {"nadgodziny_50", "nadgodziny_100", "godziny_nocne"}),
                  InStep(3, {Small("godziny_reczne", "0")}),
                  amounts(6, {"ppk_podstawa", "ppk_pracownik", "ppk_pracownik_dodatkowa", "ppk_pracodawca",
                              "ppk_pracodawca_dodatkowa", "ppk_przychod", "kwota_wolna", "potracenia"}),
                  amounts(9, {"zasilki", "zasilki_zaliczka"}),
                  amounts(10, {"macierzynski", "macierzynski_zwolniony", "macierzynski_zaliczka",
                               "macierzynski_podstawa", "macierzynski_emerytalna", "macierzynski_rentowa",
                               "podwyzszenie", "swiadczenie_rodzicielskie", "swiadczenie_rodzicielskie_zasilek"}),
                  amounts(15, {"fep"}), amounts(17, {"swiadczenie_rodzicielskie_inne"}),
                  amounts(24, {"zfss", "zfss_zwolniony", "bez_wyplaty"})}),
            {"fk_lista_plac_pozycja_lista FOREIGN KEY (id_lista_plac) REFERENCES lista_plac (id)",
             "fk_lista_plac_pozycja_umowa FOREIGN KEY (id_umowa_o_prace) REFERENCES umowa_o_prace (id)",
             FkPerson("lista_plac_pozycja"), "uq_lista_plac_pozycja_umowa UNIQUE (id_lista_plac, id_umowa_o_prace)",
             "ck_lista_plac_pozycja_ulga CHECK (ulga BETWEEN 0 AND 4)"},
            {"CREATE INDEX ix_lista_plac_pozycja_wykonawca ON lista_plac_pozycja (id_umowa_wykonawca)",
             "CREATE INDEX ix_lista_plac_pozycja_umowa ON lista_plac_pozycja (id_umowa_o_prace)"}};
}

// Created with PayComponentKindCheck(5), so rodzaj runs 1 to 5. Step 2 widens it to 20 and step 29
// to 60. On SQLite the step-2 rebuild copies only Step-0 columns, which holds only because it runs
// before step 24 adds bez_wyplaty and zfss_zwolnienie. Step 29's rewrite looks for the exact text
// that step 2 leaves.
TTableDef PayComponents() {
    return {"lista_plac_skladnik",
            1,
            true,
            Join({{Int("id_lista_plac_pozycja"), Small("rodzaj"), Str("nazwa", 100, true), Amount("kwota"),
                   Small("staly", "0"), Small("zus", "1"), Small("pit", "1"), Small("chorobowe", "0"),
                   Small("z_umowy", "0"), Col("kolejnosc", ctInt, true, "0")},
                  InStep(24, {Small("bez_wyplaty", "0"), Small("zfss_zwolnienie", "0")})}),
            {"fk_lista_plac_skladnik_pozycja FOREIGN KEY (id_lista_plac_pozycja) REFERENCES lista_plac_pozycja (id)",
             PayComponentKindCheck(5)},
            {"CREATE INDEX ix_lista_plac_skladnik_pozycja ON lista_plac_skladnik (id_lista_plac_pozycja)"}};
}

TTableDef Absences() {
    // Created in step 2, after that step's kind rebuild, and extended in steps 10, 11 and 17. Its
    // rodzaj check also reads BETWEEN 1 AND 20, but step 29's rewrite selects only the table named
    // lista_plac_skladnik, so this check is not touched.
    return {"nieobecnosc",
            2,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rodzaj"), Day("data_od"), Day("data_do"),
                   Str("zaswiadczenie", 30), Amount("podstawa"), Str("uwagi", 500)},
                  Audited(), InStep(10, {Small("urlop_rodzaj", "0")}),
                  InStep(11, {DayOrNull("szpital_od"), DayOrNull("szpital_do")}),
                  InStep(17, {Small("inne_tytuly", "0"), Amount("zasilek_inne_tytuly"), DayOrNull("wyrownanie_wniosek")})}),
            {FkCompany("nieobecnosc"), FkPerson("nieobecnosc"), "ck_nieobecnosc_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)",
             "ck_nieobecnosc_daty CHECK (data_do >= data_od)"},
            {"CREATE INDEX ix_nieobecnosc_wykonawca ON nieobecnosc (id_umowa_wykonawca, data_od)",
             "CREATE INDEX ix_nieobecnosc_firma ON nieobecnosc (id_firma, data_od)"}};
}

// Created in step 3 with no unique key, so one person may have several rows for the same rok.
TTableDef LeaveCorrections() {
    return {"urlop_korekta",
            3,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rok"), Amount("godziny"), Str("opis", 200)},
                  Created()}),
            {FkCompany("urlop_korekta"), FkPerson("urlop_korekta")},
            {"CREATE INDEX ix_urlop_korekta_wykonawca ON urlop_korekta (id_umowa_wykonawca, rok)"}};
}

// The planned and the recorded day of a person: one template, only the plan has a kind.
TTableDef PersonDays(const std::string& ATable, bool AWithKind) {
    // rodzaj is placed right after data and only for the table with a kind. The two tables
    // therefore differ by that column and its check alone.
    std::vector<TColumnDef> columns{Int("id_firma"), Int("id_umowa_wykonawca"), Day("data")};
    if (AWithKind) columns.push_back(Small("rodzaj"));
    // Takes Created() and Modified() but no wersja.
    columns = Join({columns, {Small("poczatek", "0"), Small("minuty", "0"), Str("uwagi", 200)}, Created(), Modified()});
    // Each table holds at most one row per person and data.
    std::vector<std::string> constraints{FkCompany(ATable), FkPerson(ATable),
                                         "uq_" + ATable + "_dzien UNIQUE (id_umowa_wykonawca, data)"};
    if (AWithKind) constraints.push_back("ck_" + ATable + "_rodzaj CHECK (rodzaj BETWEEN 1 AND 10)");
    // poczatek stops at 1439 while minuty may reach 1440. Both default to 0, which passes both
    // checks.
    constraints.push_back("ck_" + ATable + "_poczatek CHECK (poczatek BETWEEN 0 AND 1439)");
    constraints.push_back("ck_" + ATable + "_minuty CHECK (minuty BETWEEN 0 AND 1440)");
    // Both tables are created in step 4. The names passed in must match the step-4 parts, since
    // Table finds a description by exact name.
    return {ATable, 4, true, columns, constraints,
            {"CREATE INDEX ix_" + ATable + "_firma ON " + ATable + " (id_firma, data)"}};
}

TTableDef CompanySettings() {
    // Because IdentityKey is false, CreateSql adds no id column, and this column is the key. The
    // tail gives "id_firma <integer type> NOT NULL PRIMARY KEY", so each id_firma has at most one
    // row. The pora_nocna_od default of 1320 lies inside its check of 1260 to 1380.
    TColumnDef key = Int("id_firma");
    key.PrimaryKey = true;
    return {"mervish_ustawienia",
            4,
            false,
            {key, Small("pora_nocna_od", "1320")},
            {FkCompany("mervish_ustawienia"),
             "ck_mervish_ustawienia_pora_nocna CHECK (pora_nocna_od BETWEEN 1260 AND 1380)"},
            {}};
}

// Created in step 5 with no later ALTERs. The unique key stores a row once per id_umowa_wykonawca,
// rodzaj, data_zdarzenia and kod_tytulu.
TTableDef ZusFilings() {
    return {"mervish_zgloszenie_zus",
            5,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rodzaj"), Day("data_zdarzenia"),
                   Str("kod_tytulu", 6, true), Day("data_zlozenia")},
                  Created()}),
            {FkCompany("mervish_zgloszenie_zus"), FkPerson("mervish_zgloszenie_zus"),
             "uq_mervish_zgloszenie_zus UNIQUE (id_umowa_wykonawca, rodzaj, data_zdarzenia, kod_tytulu)",
             "ck_mervish_zgloszenie_zus_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"},
            {"CREATE INDEX ix_mervish_zgloszenie_zus_firma ON mervish_zgloszenie_zus (id_firma)"}};
}

// Created in step 6 and extended in step 16. The defaults pass the checks: pracodawca_dodatkowa 0
// is in 0 to 2.5, and przychod_pracodawcy 1 is in (1, 2). The unique key allows one row per
// id_firma and obowiazuje_od.
TTableDef PpkSettings() {
    return {"ppk_ustawienia",
            6,
            true,
            Join({{Int("id_firma"), Day("obowiazuje_od"), Str("instytucja", 200, true), Str("rachunek", 34),
                   Percent("pracodawca_dodatkowa"), Small("przychod_pracodawcy", "1"), Str("uwagi", 500)},
                  Audited(), InStep(16, {Str("numer_umowy", 50), Small("plik_format", "1")})}),
            {FkCompany("ppk_ustawienia"), "uq_ppk_ustawienia_od UNIQUE (id_firma, obowiazuje_od)",
             "ck_ppk_ustawienia_dodatkowa CHECK (pracodawca_dodatkowa BETWEEN 0 AND 2.5)",
             "ck_ppk_ustawienia_przychod CHECK (przychod_pracodawcy IN (1, 2))"},
            {}};
}

TTableDef PpkMembers() {
    // wplata_podstawowa gets the default "2" because its check is 0.5 to 2. Percent's own default
    // of 0 would make any insert that omits it fail.
    return {"ppk_uczestnik",
            6,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Day("data_od"), DayOrNull("data_rezygnacji"),
                   Percent("wplata_podstawowa", "2"), Percent("wplata_dodatkowa"), Small("pracodawca_indywidualna", "0"),
                   Percent("pracodawca_dodatkowa"), Str("uwagi", 500)},
                  Audited()}),
            {FkCompany("ppk_uczestnik"), FkPerson("ppk_uczestnik"),
             "uq_ppk_uczestnik_od UNIQUE (id_umowa_wykonawca, data_od)",
             "ck_ppk_uczestnik_podstawowa CHECK (wplata_podstawowa BETWEEN 0.5 AND 2)",
             "ck_ppk_uczestnik_dodatkowa CHECK (wplata_dodatkowa BETWEEN 0 AND 2)",
             "ck_ppk_uczestnik_pracodawca CHECK (pracodawca_dodatkowa BETWEEN 0 AND 2.5)"},
            {"CREATE INDEX ix_ppk_uczestnik_firma ON ppk_uczestnik (id_firma)"}};
}

// Created in step 6 before lista_plac_potracenie, which references it, and extended in step 20.
// ck_potracenie_daty lets data_do stay NULL, and kolejnosc is an integer DEFAULT 0 built through
// Col.
TTableDef DeductionTitles() {
    return {"potracenie",
            6,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rodzaj"), Str("wierzyciel", 140),
                   Str("adres_1", 35), Str("adres_2", 35), Str("sygnatura", 100), Str("rachunek", 34),
                   Amount("kwota_zadluzenia"), Amount("kwota_miesieczna"), Day("data_od"), DayOrNull("data_do"),
                   Col("kolejnosc", ctInt, true, "0"), Str("uwagi", 500)},
                  Audited(), InStep(20, {Small("zakres", "1"), DayOrNull("data_doreczenia")})}),
            {FkCompany("potracenie"), FkPerson("potracenie"), "ck_potracenie_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)",
             "ck_potracenie_kwoty CHECK (kwota_zadluzenia >= 0 AND kwota_miesieczna >= 0)",
             "ck_potracenie_daty CHECK (data_do IS NULL OR data_do >= data_od)"},
            {"CREATE INDEX ix_potracenie_wykonawca ON potracenie (id_umowa_wykonawca, data_od)",
             "CREATE INDEX ix_potracenie_firma ON potracenie (id_firma)"}};
}

// Has no audit columns. Step 6 lists it last because it references both lista_plac_pozycja and
// potracenie.
TTableDef ItemDeductions() {
    return {"lista_plac_potracenie",
            6,
            true,
            {Int("id_lista_plac_pozycja"), Int("id_potracenie"), Amount("kwota")},
            {"fk_lista_plac_potracenie_pozycja FOREIGN KEY (id_lista_plac_pozycja) REFERENCES lista_plac_pozycja (id)",
             "fk_lista_plac_potracenie_tytul FOREIGN KEY (id_potracenie) REFERENCES potracenie (id)"},
            {"CREATE INDEX ix_lista_plac_potracenie_pozycja ON lista_plac_potracenie (id_lista_plac_pozycja)",
             "CREATE INDEX ix_lista_plac_potracenie_tytul ON lista_plac_potracenie (id_potracenie)"}};
}

// Created in step 8 with no later ALTERs. It takes Modified() but not Created(), and its unique
// key allows one row per company, person and rok.
TTableDef YearOpenings() {
    std::vector<TColumnDef> columns{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rok"), Day("dzien_przejscia")};
    for (const char* name : {"przychod", "koszty", "przychod_autorskie", "koszty_autorskie", "podstawa_opodatkowania",
                             "zaliczka", "skladki_odliczone", "skladka_zdrowotna", "przychod_zwolniony"})
        columns.push_back(Amount(name));
    columns.push_back(Small("ulga", "0"));
    columns.push_back(Amount("skladki_od_zwolnionego"));
    columns.push_back(Amount("podstawa_emerytalna"));
    // The only DECIMAL(9,2) column in the description; the amounts around it are DECIMAL(18,2).
    columns.push_back(Col("nadgodziny", ctDecimal9, true, "0"));
    columns.push_back(Small("dni_chorobowe", "0"));
    columns.push_back(DayOrNull("niezdolnosc_od"));
    columns.push_back(Small("dni_okresu_zasilkowego", "0"));
    columns.push_back(Small("zasilek_zus", "0"));
    columns.push_back(Str("uwagi", 500));
    // The defaults of 0 for ulga, dni_chorobowe and dni_okresu_zasilkowego lie inside the ranges
    // of the two checks.
    return {"pracownik_dane_poczatkowe",
            8,
            true,
            Join({columns, Modified()}),
            {FkCompany("pracownik_dane_poczatkowe"), FkPerson("pracownik_dane_poczatkowe"),
             "uq_pracownik_dane_poczatkowe UNIQUE (id_firma, id_umowa_wykonawca, rok)",
             "ck_pracownik_dane_poczatkowe_ulga CHECK (ulga BETWEEN 0 AND 4)",
             "ck_pracownik_dane_poczatkowe_dni CHECK (dni_chorobowe BETWEEN 0 AND 33 AND dni_okresu_zasilkowego "
             "BETWEEN 0 AND 270)"},
            {"CREATE INDEX ix_pracownik_dane_poczatkowe_osoba ON pracownik_dane_poczatkowe (id_umowa_wykonawca, rok)"}};
}

// Created in step 26. id_ppk_ustawienia, id_powiazany and id_ppk_uczestnik are nullable integers
// with no foreign key declared. The Percent defaults of 0 pass ck_ppk_dokument_wplaty, and
// podstawa_transferu 0 passes its 0 to 2 check.
TTableDef PpkDocuments() {
    return {"ppk_dokument",
            26,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Small("rodzaj"), Day("data"), DayOrNull("wplaty_od"),
                   Percent("wplata_podstawowa"), Percent("wplata_dodatkowa"), Str("dokument_tozsamosci", 50),
                   Str("instytucje", 500), Small("podstawa_transferu", "0"), IntOrNull("id_ppk_ustawienia"),
                   IntOrNull("id_powiazany"), DayOrNull("data_wniosku"), DayOrNull("data_przekazania"),
                   IntOrNull("id_ppk_uczestnik"), Str("uwagi", 500)},
                  Audited()}),
            {FkCompany("ppk_dokument"), FkPerson("ppk_dokument"), "ck_ppk_dokument_rodzaj CHECK (rodzaj BETWEEN 1 AND 8)",
             "ck_ppk_dokument_podstawa CHECK (podstawa_transferu BETWEEN 0 AND 2)",
             "ck_ppk_dokument_wplaty CHECK (wplata_podstawowa BETWEEN 0 AND 2 AND wplata_dodatkowa BETWEEN 0 AND 2)"},
            {"CREATE INDEX ix_ppk_dokument_osoba ON ppk_dokument (id_firma, id_umowa_wykonawca)"}};
}

// Step 26 creates it after ppk_dokument because of fk_ppk_zwrot_dokument. Its other id_ links have
// no foreign key, and the Amount defaults of 0 satisfy ck_ppk_zwrot_kwoty.
TTableDef PpkRefunds() {
    return {"ppk_zwrot",
            26,
            true,
            Join({{Int("id_firma"), Int("id_umowa_wykonawca"), Int("id_ppk_dokument"), IntOrNull("id_lista_plac_pozycja"),
                   IntOrNull("id_umowa_rachunek"), Str("numer", 50), DayOrNull("data_wyplaty_zrodla"),
                   Amount("pracownik_podstawowa"), Amount("pracownik_dodatkowa"), Amount("pracodawca_podstawowa"),
                   Amount("pracodawca_dodatkowa"), IntOrNull("rok_wyplaty"), IntOrNull("miesiac_wyplaty"),
                   IntOrNull("id_lista_plac"), DayOrNull("data_wyplaty_osobno"), Small("bez_zwrotu", "0"),
                   Str("uwagi", 500)},
                  Audited()}),
            {FkCompany("ppk_zwrot"), FkPerson("ppk_zwrot"),
             "fk_ppk_zwrot_dokument FOREIGN KEY (id_ppk_dokument) REFERENCES ppk_dokument (id)",
             "ck_ppk_zwrot_kwoty CHECK (pracownik_podstawowa >= 0 AND pracownik_dodatkowa >= 0 AND "
             "pracodawca_podstawowa >= 0 AND pracodawca_dodatkowa >= 0)"},
            {"CREATE INDEX ix_ppk_zwrot_osoba ON ppk_zwrot (id_firma, id_umowa_wykonawca)",
             "CREATE INDEX ix_ppk_zwrot_dokument ON ppk_zwrot (id_ppk_dokument)"}};
}

// Created in step 37. rodzaj has no default and must lie between 2 and 5, and nazwa is unique
// within each id_firma.
TTableDef PayComponentCatalog() {
    return {"mervish_skladnik",
            37,
            true,
            Join({{Int("id_firma"), Str("nazwa", 100, true), Small("rodzaj"), Amount("kwota"), Small("staly", "0"),
                   Small("zus", "1"), Small("pit", "1"), Small("chorobowe", "0"), Small("aktywny", "1"), Str("uwagi", 500)},
                  Audited()}),
            {FkCompany("mervish_skladnik"), "uq_mervish_skladnik_nazwa UNIQUE (id_firma, nazwa)",
             "ck_mervish_skladnik_rodzaj CHECK (rodzaj BETWEEN 2 AND 5)"},
            {}};
}

// References mervish_skladnik, so step 37 lists it second.
TTableDef ContractComponents() {
    return {"umowa_o_prace_skladnik",
            37,
            true,
            Join({{Int("id_umowa_o_prace"), Int("id_mervish_skladnik"), Amount("kwota"), DayOrNull("data_od"),
                   DayOrNull("data_do"), Str("uwagi", 500)},
                  Created(), Modified()}),
            {"fk_umowa_o_prace_skladnik_umowa FOREIGN KEY (id_umowa_o_prace) REFERENCES umowa_o_prace (id)",
             "fk_umowa_o_prace_skladnik_slownik FOREIGN KEY (id_mervish_skladnik) REFERENCES mervish_skladnik (id)"},
            {"CREATE INDEX ix_umowa_o_prace_skladnik_umowa ON umowa_o_prace_skladnik (id_umowa_o_prace)",
             "CREATE INDEX ix_umowa_o_prace_skladnik_slownik ON umowa_o_prace_skladnik (id_mervish_skladnik)"}};
}

}  // namespace

// PayComponentKindCheck(20) gives "ck_lista_plac_skladnik_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)".
// The SQLite rebuild finds the constraint by this name followed by a space, SQL Server drops it by
// this name, and the SQLite rewrite searches for "rodzaj BETWEEN 1 AND 20". Changing the text
// breaks those three paths.
std::string PayComponentKindCheck(int AHighest) {
    return "ck_lista_plac_skladnik_rodzaj CHECK (rodzaj BETWEEN 1 AND " + std::to_string(AHighest) + ")";
}

const std::vector<TTableDef>& Tables() {
    // Built once, on the first call. The order here affects only Table's search, while the order
    // of creation comes from Steps. Names must be unique, since Table returns the first match.
    static const std::vector<TTableDef> tables = {
        Contracts(),       ContractChanges(),          PayrollItems(),         Payrolls(),
        PayComponents(),   Absences(),                 LeaveCorrections(),     PersonDays("harmonogram_dzien", true),
        PersonDays("ewidencja_dzien", false),          CompanySettings(),      ZusFilings(),
        PpkSettings(),     PpkMembers(),               DeductionTitles(),      ItemDeductions(),
        YearOpenings(),    PpkDocuments(),             PpkRefunds(),           PayComponentCatalog(),
        ContractComponents()};
    return tables;
}

// A linear search by exact name. A step part naming no table here raises EPayrollError when that
// step's SQL is generated, not at registration.
const TTableDef& Table(std::string_view AName) {
    for (const TTableDef& table : Tables())
        if (table.Name == AName) return table;
    throw EPayrollError("Nieznana tabela schematu list płac: " + std::string(AName) + ".");
}

const std::vector<TStepDef>& Steps() {
    // Built once and never changed, so the references to entries that registration captures in
    // each procedure stay valid. Versions ascend with gaps, and for an unlisted version FindStep
    // yields nullptr and no statements. Parts run in the order listed. The parts with nullptr name
    // no table and carry the highest kind allowed after the step: 20 for the rebuild, 60 for the
    // rewrite.
    static const std::vector<TStepDef> steps = {
        {1, "Mervish: umowy o pracę, zmiany warunków, listy płac, pozycje i składniki",
         {Part("umowa_o_prace"), Part("umowa_o_prace_zmiana"), Part("lista_plac"), Part("lista_plac_pozycja"),
          Part("lista_plac_skladnik")}},
        {2, "Mervish: nieobecności, wynagrodzenie chorobowe",
         {Part("umowa_o_prace"), Part("lista_plac_pozycja"), {nullptr, spRebuildKinds, 20}, Part("nieobecnosc")}},
        {3, "Mervish: urlopy, nadgodziny i praca w nocy",
         {Part("umowa_o_prace"), Part("lista_plac_pozycja"), Part("urlop_korekta")}},
        {4, "Mervish: harmonogramy i ewidencja czasu pracy",
         {Part("umowa_o_prace"), Part("harmonogram_dzien"), Part("ewidencja_dzien"), Part("mervish_ustawienia")}},
        {5, "Mervish: zgłoszenia pracowników do ZUS", {Part("mervish_zgloszenie_zus")}},
        {6, "Mervish: PPK i potrącenia z wynagrodzenia",
         {Part("lista_plac_pozycja"), Part("ppk_ustawienia"), Part("ppk_uczestnik"), Part("potracenie"),
          Part("lista_plac_potracenie")}},
        {7, "Mervish: kod zawodu i rozwiązanie umowy o pracę (zgłoszenia ZUS)", {Part("umowa_o_prace")}},
        {8, "Mervish: dane pracowników z poprzedniego programu (przejście w trakcie roku)",
         {Part("pracownik_dane_poczatkowe")}},
        {9, "Mervish: zasiłki wypłacane przez płatnika", {Part("lista_plac_pozycja")}},
        {10, "Mervish: zasiłek macierzyński wypłacany przez płatnika",
         {Part("nieobecnosc"), Part("lista_plac_pozycja")}},
        {11, "Mervish: pobyt w szpitalu (zasiłek chorobowy 70%)", {Part("nieobecnosc")}},
        {15, "Mervish: FEP i zwolnienie z FP i FGŚP", {Part("umowa_o_prace"), Part("lista_plac_pozycja")}},
        {16, "Mervish: plik wpłat PPK (numer umowy, format)", {Part("ppk_ustawienia")}},
        {17, "Mervish: zasiłek macierzyński z kilku tytułów, wyrównanie do 100%",
         {Part("nieobecnosc"), Part("lista_plac_pozycja")}},
        {18, "Mervish: miejsce wykonywania pracy w umowie o pracę", {Part("umowa_o_prace")}},
        {20, "Mervish: zajęcia komornicze wynagrodzeń z umów (zakres tytułu, dzień doręczenia)",
         {Part("potracenie")}},
        {24, "Mervish: świadczenia z ZFŚS na liście płac (zwolnienie z PIT, przychód bez wypłaty)",
         {Part("lista_plac_skladnik"), Part("lista_plac_pozycja")}},
        {26, "Mervish: dokumenty PPK i zwroty wpłat", {Part("ppk_dokument"), Part("ppk_zwrot")}},
        {29, "Mervish: rodzaje składników listy płac 1-60 (delegacje, dyżury medyczne, nauczyciele)",
         {{nullptr, spRewriteKinds, 60}}},
        {37, "Mervish: słownik składników wynagrodzenia i składniki stałe umów o pracę",
         {Part("mervish_skladnik"), Part("umowa_o_prace_skladnik")}},
    };
    return steps;
}

}  // namespace PayrollSchema
