// Reading a sales file into register entries, and checking an entry before it is stored.
#include <gtest/gtest.h>

#include "payroll/benefits/uPayrollBonusSales.h"

namespace {

// Day-precision TDate shorthand for the expected dates.
TDate D(int y, int m, int d) {
    return EncodeDate(y, m, d);
}

TContractPerson Person(int32_t id, const char* first, const char* last, const char* pesel) {
    TContractPerson p;
    p.Id = id;
    p.CompanyId = 1;
    p.FirstName = first;
    p.LastName = last;
    p.Pesel = pesel;
    return p;
}

// Three people of company 1 with ids 7, 8 and 9. The Polish letters in person 8's name test
// case-insensitive matching beyond ASCII.
const std::vector<TContractPerson> Staff = {Person(7, "Jan", "Kowalski", "80010112345"),
                                            Person(8, "Żaneta", "Łęcka", "85020254321"),
                                            Person(9, "Anna", "Nowak", "90030367890")};

std::string Errors(const TBonusSalesImport& import) {
    std::string all;
    for (const std::string& e : import.Errors) all += e + "\n";
    return all;
}

// The header line is skipped, the month 2024-03 spans 1 to 31 March, "1 234,56 zł" reads as
// 1234.56, and the fourth column becomes trimmed notes.
TEST(BonusSalesFile, ReadsAHeaderAndAMonthLineIntoAnImportedEntry) {
    const TBonusSalesImport r =
        ParseBonusSales("Pracownik;Okres;Kwota\nKowalski Jan;2024-03;1 234,56 zł;  za marzec  \n", 1, Staff);
    ASSERT_FALSE(r.HasErrors()) << Errors(r);
    ASSERT_EQ(r.Sales.size(), 1u);
    const TBonusSales& s = r.Sales[0];
    EXPECT_EQ(s.CompanyId, 1);
    EXPECT_EQ(s.PersonId, 7);
    EXPECT_EQ(s.PersonName, "Kowalski Jan");
    EXPECT_EQ(s.DateFrom, D(2024, 3, 1));
    EXPECT_EQ(s.DateTo, D(2024, 3, 31));
    EXPECT_EQ(s.Amount, Money::Parse("1234.56"));
    EXPECT_EQ(s.Source, bssImport);
    EXPECT_EQ(s.Notes, "za marzec");
}

// Blanks, no-break spaces and narrow no-break spaces all group digits. When both "." and ","
// appear, the last one is the decimal mark. Amounts round to the grosz: 1.234 gives 1.23 and 0,005
// gives 0.01. The limit is ±999999999999, so 1000000000000 is refused. Only "zł" and "PLN" written
// exactly so are dropped; "pln" and "EUR" are refused.
TEST(BonusSalesFile, ReadsAmountsInTheirUsualWritings) {
    struct Case {
        const char* text;
        const char* expected;  // nullptr: refused
    } cases[] = {
        {"1 234,56 zł", "1234.56"},
        {"1\u00A0234,56\u00A0zł", "1234.56"},
        {"1\u202F234,56", "1234.56"},
        {"1.234,56", "1234.56"},
        {"1,234.56", "1234.56"},
        {"1234,56PLN", "1234.56"},
        {"1.234", "1.23"},  // a lone separator is the decimal one
        {"1.234.567", "1234.57"},
        {"-250,5", "-250.50"},
        {"0,005", "0.01"},
        {"999999999999", "999999999999"},
        {"-999 999 999 999,00", "-999999999999"},
        {"123456789012.34", "123456789012.34"},  // every grosz kept, never through a double
        {"1000000000000", nullptr},
        {"12-34", nullptr},
        {"1e5", nullptr},
        {"+5", nullptr},
        {"zł", nullptr},
        {"", nullptr},
        {"-", nullptr},
        {"12 pln", nullptr},  // the currency is dropped only as written
        {"12,5 EUR", nullptr},
    };
    for (const Case& c : cases) {
        // The preset 77 shows that a refused text leaves the output untouched.
        Money amount = Money::FromZloty(77);
        const bool read = ParseSalesAmount(c.text, amount);
        if (c.expected == nullptr) {
            EXPECT_FALSE(read) << c.text;
            EXPECT_EQ(amount, Money::FromZloty(77)) << c.text;
        } else {
            EXPECT_TRUE(read) << c.text;
            EXPECT_EQ(amount, Money::Parse(c.expected)) << c.text;
        }
    }
}

TEST(BonusSalesFile, ReadsMonthsAndDatesInTheirWritings) {
    struct Case {
        const char* text;
        bool month;
        TDate from;
        TDate to;
    } months[] = {
        {"2024-03", true, D(2024, 3, 1), D(2024, 3, 31)},
        {"2024/03", true, D(2024, 3, 1), D(2024, 3, 31)},
        {" 03.2024 ", true, D(2024, 3, 1), D(2024, 3, 31)},
        {"2024-02", true, D(2024, 2, 1), D(2024, 2, 29)},
        {"2099-12", true, D(2099, 12, 1), D(2099, 12, 31)},
        {"1999-12", false, 0, 0},
        {"2100-01", false, 0, 0},
        {"2024-13", false, 0, 0},
        {"2024-00", false, 0, 0},
        {"2024-3", false, 0, 0},
        {"2024.03", false, 0, 0},
        {"03-2024", false, 0, 0},
        {"marzec", false, 0, 0},
    };
    for (const Case& c : months) {
        TDate from = 0, to = 0;
        EXPECT_EQ(ParseSalesMonth(c.text, from, to), c.month) << c.text;
        EXPECT_EQ(from, c.from) << c.text;
        EXPECT_EQ(to, c.to) << c.text;
    }
    struct DateCase {
        const char* text;
        TDate date;  // 0: refused
    } dates[] = {
        {"2024-03-15", D(2024, 3, 15)},
        {"15.03.2024", D(2024, 3, 15)},
        {"1899-01-01", D(1899, 1, 1)},
        {"2023-02-29", 0},
        {"31.04.2024", 0},
        {"2024/03/15", 0},
        {"2024-3-15", 0},
        {"15-03-2024", 0},
    };
    for (const DateCase& c : dates) {
        TDate date = 0;
        EXPECT_EQ(ParseSalesDate(c.text, date), c.date != 0) << c.text;
        EXPECT_EQ(date, c.date) << c.text;
    }
}

TEST(BonusSalesFile, SplitsAtTheSeparatorOutsideQuotes) {
    using V = std::vector<std::string>;
    // Fields are trimmed, and a trailing separator gives an empty last field. Quotes may open and
    // close anywhere in a field and are removed, so a"b;c"d becomes ab;cd. A doubled quote inside
    // quotes is one literal quote, and only the given separator splits.
    EXPECT_EQ(SplitSalesLine(" a ; b ;c", ';'), (V{"a", "b", "c"}));
    EXPECT_EQ(SplitSalesLine("a;b;", ';'), (V{"a", "b", ""}));
    EXPECT_EQ(SplitSalesLine("\"Nowak; Anna\";2024-03;\"1;5\"", ';'), (V{"Nowak; Anna", "2024-03", "1;5"}));
    EXPECT_EQ(SplitSalesLine("a\"b;c\"d;e", ';'), (V{"ab;cd", "e"}));
    EXPECT_EQ(SplitSalesLine("\"powiedział \"\"tak\"\"\",x", ','), (V{"powiedział \"tak\"", "x"}));
    EXPECT_EQ(SplitSalesLine("a\tb;c", '\t'), (V{"a", "b;c"}));
}

TEST(BonusSalesFile, KeysNamesWithoutCaseOrExtraBlanks) {
    // Keys are lowercased, Polish letters included. Outer blanks are trimmed and each run of
    // blanks or tabs becomes one space, but a missing blank is not added back.
    EXPECT_EQ(SalesNameKey("  ŁĘCKA \t  Żaneta "), "łęcka żaneta");
    EXPECT_EQ(SalesNameKey("Kowalski Jan"), SalesNameKey("KOWALSKI   jan"));
    EXPECT_NE(SalesNameKey("Kowalski Jan"), SalesNameKey("KowalskiJan"));
}

TEST(BonusSalesFile, ReportsEachBadLineWithItsFileLineNumber) {
    struct Case {
        const char* line2;
        const char* error;
    } cases[] = {
        {"Kowalski Jan;2024-03", "Wiersz 2: za mało kolumn (pracownik; okres; kwota)."},
        {"Kowalski Jan;2024-03;12-34", "Wiersz 2: nieprawidłowa kwota „12-34”."},
        {"Kowalski Jan;2024-13;100",
         "Wiersz 2: nieprawidłowy okres „2024-13” (miesiąc RRRR-MM albo daty od i do)."},
        {"Kowalski Jan;1999-12;100",
         "Wiersz 2: nieprawidłowy okres „1999-12” (miesiąc RRRR-MM albo daty od i do)."},
        // Two dates need a fourth column for the amount.
        {"Kowalski Jan;2024-03-01;2024-03-15",
         "Wiersz 2: nieprawidłowy okres „2024-03-01” (miesiąc RRRR-MM albo daty od i do)."},
        {"Kowalski Jan;2024-03-15;2024-03-01;100",
         "Wiersz 2: Koniec okresu sprzedaży jest wcześniejszy niż początek."},
        {"Kowalski Jan;1999-12-01;1999-12-31;100", "Wiersz 2: Okres sprzedaży - lata 2000-2099."},
        {"Pracownik;Okres;Kwota",
         "Wiersz 2: nieprawidłowy okres „Okres” (miesiąc RRRR-MM albo daty od i do)."},
        {"Jan Kowalsky;2024-03;100", "Wiersz 2: nie znaleziono pracownika „Jan Kowalsky”."},
        {";2024-03;100", "Wiersz 2: nie znaleziono pracownika „”."},
    };
    for (const Case& c : cases) {
        const TBonusSalesImport r = ParseBonusSales(
            std::string("Nowak Anna;2024-02;50\n") + c.line2 + "\nNowak Anna;2024-04;60", 1, Staff);
        ASSERT_EQ(r.Errors.size(), 1u) << c.line2 << "\n" << Errors(r);
        EXPECT_EQ(r.Errors[0], c.error);
        // Lines are independent: the good ones around it are still read.
        ASSERT_EQ(r.Sales.size(), 2u) << c.line2;
        EXPECT_EQ(r.Sales[1].DateFrom, D(2024, 4, 1));
    }
}

TEST(BonusSalesFile, TakesANonDataFirstLineForAHeaderOnlyWhenItsLastColumnIsNoAmount) {
    struct Case {
        const char* first;
        const char* error;  // nullptr: skipped as a header
    } cases[] = {
        {"Pracownik;Okres;Kwota", nullptr},
        {"Zestawienie sprzedaży;", nullptr},
        {"Kowalski Jan;2024-03;kwota", nullptr},
        {"Kowalski Jan;marzec;100",
         "Wiersz 1: nieprawidłowy okres „marzec” (miesiąc RRRR-MM albo daty od i do)."},
        {"Kowalsky Jan;2024-03;100", "Wiersz 1: nie znaleziono pracownika „Kowalsky Jan”."},
    };
    for (const Case& c : cases) {
        const TBonusSalesImport r =
            ParseBonusSales(std::string(c.first) + "\nNowak Anna;2024-02;50", 1, Staff);
        EXPECT_EQ(r.Sales.size(), 1u) << c.first;
        if (c.error == nullptr) {
            EXPECT_FALSE(r.HasErrors()) << c.first << "\n" << Errors(r);
        } else {
            ASSERT_EQ(r.Errors.size(), 1u) << c.first;
            EXPECT_EQ(r.Errors[0], c.error);
        }
    }
    // Empty text, blank lines only, and a header followed by blank lines all give no sales and no
    // errors.
    for (const char* text : {"", "\n \r\n\t\n", "Pracownik;Okres;Kwota\n\n"}) {
        const TBonusSalesImport r = ParseBonusSales(text, 1, Staff);
        EXPECT_TRUE(r.Sales.empty()) << text;
        EXPECT_FALSE(r.HasErrors()) << text;
    }
}

TEST(BonusSalesFile, MatchesPersonsByNameEitherWayOrByPesel) {
    std::vector<TContractPerson> persons = Staff;
    persons.push_back(Person(10, "Jan", "Kowalski", "75050512345"));
    // Names match surname-first or first-name-first, ignoring case and extra blanks. The stored
    // person's own name becomes PersonName. "Jan Kowalski" fits two people, so it is refused,
    // while their 11-digit PESEL picks id 10. A 10-digit number matches no one.
    const TBonusSalesImport r = ParseBonusSales(
        "Anna Nowak;2024-03;1\n"
        "  łęcka    ŻANETA ;2024-03;2\n"
        "Jan Kowalski;2024-03;3\n"
        "75050512345;2024-03;4\n"
        "7505051234;2024-03;5\n"
        "\"Nowak Anna\";2024-03;6\n",
        1, persons);
    ASSERT_EQ(r.Sales.size(), 4u) << Errors(r);
    EXPECT_EQ(r.Sales[0].PersonId, 9);
    EXPECT_EQ(r.Sales[1].PersonId, 8);
    EXPECT_EQ(r.Sales[1].PersonName, "Łęcka Żaneta");
    EXPECT_EQ(r.Sales[2].PersonId, 10);
    EXPECT_EQ(r.Sales[2].Amount, Money(4));
    EXPECT_EQ(r.Sales[3].PersonId, 9);
    EXPECT_EQ(r.Errors, (std::vector<std::string>{"Wiersz 3: kilku pracowników „Jan Kowalski” - podaj PESEL.",
                                                  "Wiersz 5: nie znaleziono pracownika „7505051234”."}));
}

TEST(BonusSalesFile, ChoosesTheSeparatorOnTheFirstLineAndKeepsLineNumbersAcrossLineEnds) {
    // Tab-separated: the ";" in the notes is ordinary text.
    TBonusSalesImport r =
        ParseBonusSales("Pracownik\tOkres\tKwota\nNowak Anna\t2024-03\t1 234,56\tuwagi; dalej\n", 1, Staff);
    ASSERT_EQ(r.Sales.size(), 1u) << Errors(r);
    EXPECT_EQ(r.Sales[0].Amount, Money::Parse("1234.56"));
    EXPECT_EQ(r.Sales[0].Notes, "uwagi; dalej");

    // Comma-separated: a decimal comma splits the amount unless quoted.
    r = ParseBonusSales("Nowak Anna,2024-03,\"1234,56\"\nNowak Anna,2024-04,1234,56\n", 1, Staff);
    ASSERT_EQ(r.Sales.size(), 2u) << Errors(r);
    EXPECT_EQ(r.Sales[0].Amount, Money::Parse("1234.56"));
    EXPECT_EQ(r.Sales[1].Amount, Money(1234));
    EXPECT_EQ(r.Sales[1].Notes, "56");

    // Two dates, notes in the fifth column.
    r = ParseBonusSales("Nowak Anna;01.03.2024;2024-03-15;100;pół miesiąca;ignored\n", 1, Staff);
    ASSERT_EQ(r.Sales.size(), 1u) << Errors(r);
    EXPECT_EQ(r.Sales[0].DateFrom, D(2024, 3, 1));
    EXPECT_EQ(r.Sales[0].DateTo, D(2024, 3, 15));
    EXPECT_EQ(r.Sales[0].Notes, "pół miesiąca");

    for (const char* eol : {"\r\n", "\n", "\r"}) {
        const std::string e = eol;
        r = ParseBonusSales("Pracownik;Okres;Kwota" + e + e + "Nowak Anna;2024-03;1" + e + "  " + e +
                                "Nowak Anna;2024-13;1" + e,
                            1, Staff);
        EXPECT_EQ(r.Sales.size(), 1u);
        EXPECT_EQ(r.Errors,
                  (std::vector<std::string>{
                      "Wiersz 5: nieprawidłowy okres „2024-13” (miesiąc RRRR-MM albo daty od i do)."}))
            << "line end " << int(eol[0]) << int(e.size());
    }
}

TEST(BonusSalesFile, RefusesBrokenTextAsALineErrorWithoutRaising) {
    TBonusSalesImport r;
    ASSERT_NO_THROW(
        r = ParseBonusSales("Nowak\xff Anna;2024-03;1\nNowak Anna;2024-03;\xc3\n\"Nowak Anna;2024-03;1", 1,
                            Staff));
    EXPECT_TRUE(r.Sales.empty());
    ASSERT_EQ(r.Errors.size(), 3u);
    EXPECT_EQ(r.Errors[1], "Wiersz 2: nieprawidłowa kwota „\xc3”.");
    EXPECT_EQ(r.Errors[2], "Wiersz 3: za mało kolumn (pracownik; okres; kwota).");  // the quote never closes
}

TEST(BonusSalesFile, CutsLongNotesToTheStoredLength) {
    const std::string notes(600, 'x');
    // Notes of 600 characters are cut to the first 500.
    const TBonusSalesImport r = ParseBonusSales("Nowak Anna;2024-03;1;" + notes, 1, Staff);
    ASSERT_EQ(r.Sales.size(), 1u) << Errors(r);
    EXPECT_EQ(r.Sales[0].Notes, std::string(500, 'x'));
}

TEST(BonusSalesValidation, FirstFailingRuleAnswers) {
    // The baseline passes with a negative amount, and with 504-character notes that are 500 once
    // trimmed.
    const TBonusSales good = [] {
        TBonusSales s = TBonusSales::Make(1, 7);
        s.DateFrom = D(2024, 3, 1);
        s.DateTo = D(2024, 3, 31);
        s.Amount = Money::Parse("-10.00");
        s.Notes = "  " + std::string(500, 'n') + "  ";
        return s;
    }();
    EXPECT_TRUE(ValidateBonusSales(good).Valid);

    struct Case {
        void (*change)(TBonusSales&);
        TPayrollField field;
        const char* message;
    } cases[] = {
        {[](TBonusSales& s) { s.PersonId = 0, s.DateTo = 0; }, pfPerson, "Wybierz pracownika."},
        {[](TBonusSales& s) { s.DateTo = 0; }, pfDateFrom, "Podaj okres sprzedaży."},
        {[](TBonusSales& s) { s.DateTo = D(2024, 2, 29), s.Amount = Money::FromZloty(-1'000'000'000'000); },
         pfDateTo, "Koniec okresu sprzedaży jest wcześniejszy niż początek."},
        {[](TBonusSales& s) { s.DateFrom = D(1999, 12, 31); }, pfDateFrom,
         "Okres sprzedaży - lata 2000-2099."},
        {[](TBonusSales& s) { s.DateTo = D(2100, 1, 1); }, pfDateFrom, "Okres sprzedaży - lata 2000-2099."},
        {[](TBonusSales& s) { s.Amount = Money::Parse("-999999999999.01"); }, pfComponentAmount,
         "Nieprawidłowa kwota sprzedaży."},
        {[](TBonusSales& s) { s.Notes = std::string(501, 'n'); }, pfNone, "Uwagi - najwyżej 500 znaków."},
    };
    for (const Case& c : cases) {
        TBonusSales s = good;
        c.change(s);
        const TPayrollValidationResult r = ValidateBonusSales(s);
        EXPECT_FALSE(r.Valid) << c.message;
        EXPECT_EQ(r.Field, c.field) << c.message;
        EXPECT_EQ(r.Message, c.message);
    }
    // Days and the amount are cut before the rules apply.
    TBonusSales s = good;
    // The amount rounds to 999999999999.00, within the limit. The time parts are dropped, so a
    // DateTo earlier in the day than DateFrom is the same day and passes.
    s.Amount = Money::Parse("999999999999.004");
    s.DateFrom = D(2024, 3, 31) + 0.7;
    s.DateTo = D(2024, 3, 31) + 0.2;
    EXPECT_TRUE(ValidateBonusSales(s).Valid);
}

}  // namespace
