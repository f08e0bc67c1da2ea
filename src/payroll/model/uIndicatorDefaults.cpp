/*
 * Builds the program's built-in list of dated statutory indicator values from constant tables,
 * with every entry marked as a catalogue value. Each plain row becomes one entry by parsing its
 * date and decimal amount. The NBP reference and lombard rate tables do not hold stored values:
 * each rate date is turned into several derived interest entries through one of the three
 * Add*Interest functions, which also build a legal-act text naming the rate.
 * BuiltInIndicatorValues runs the generators in a fixed order: the leading rows, then the interest
 * entries, then the trailing rows.
 */
#include "payroll/model/uIndicatorDefaults.h"

#include <string>

#include "core/Format.h"

namespace {

// One plain catalogue entry; AddRows turns it into exactly one TIndicatorValue. Rows sharing a
// Code are listed in ascending date order.
struct TBuiltInRow {
    const char* Code;
    // Converted with EncodeDate into the entry's ValidFrom.
    int Year, Month, Day;
    // Decimal text with a dot separator, parsed by Money::Parse; kept as text so the constant
    // table needs no Money constructor.
    const char* Amount;
    // Copied unchanged into the entry's LegalAct.
    const char* LegalAct;
};

// One NBP rate change. AddDerived passes it to a generator that produces several entries valid
// from the same date.
struct TNbpRate {
    int Year, Month, Day;
    const char* Rate;
    // Optional prefix for the legal-act text; RateLegalAct puts it before the rate text, joined by
    // "; ", only when it is non-empty.
    const char* TextBefore;
};

// The entries given one by one, down to the benefit free amounts.
constexpr TBuiltInRow kLeadingRows[] = {
    {"KM_SAMOCHOD_DO_900", 2025, 1, 1, "0.89", "Dz.U. 2023 poz. 5"},
    {"KM_SAMOCHOD_PONAD_900", 2025, 1, 1, "1.15", "Dz.U. 2023 poz. 5"},
    {"KM_MOTOCYKL", 2025, 1, 1, "0.69", "Dz.U. 2023 poz. 5"},
    {"KM_MOTOROWER", 2025, 1, 1, "0.42", "Dz.U. 2023 poz. 5"},
    {"LIMIT_KM_DO_100K", 2025, 1, 1, "300", "Dz.U. 2002 nr 27 poz. 271"},
    {"LIMIT_KM_DO_200K", 2025, 1, 1, "500", "Dz.U. 2002 nr 27 poz. 271"},
    {"LIMIT_KM_PONAD_200K", 2025, 1, 1, "700", "Dz.U. 2002 nr 27 poz. 271"},
    {"DIETA_KRAJOWA", 2025, 1, 1, "45.00", "Dz.U. 2022 poz. 2302"},
    {"DIETA_NOCLEG_LIMIT", 2025, 1, 1, "900.00", "Dz.U. 2022 poz. 2302; 20 × dieta"},
    {"DIETA_NOCLEG_RYCZALT", 2025, 1, 1, "67.50", "Dz.U. 2022 poz. 2302; 150% diety"},
    {"DIETA_DOJAZDY_RYCZALT", 2025, 1, 1, "9.00", "Dz.U. 2022 poz. 2302; 20% diety"},
    {"DIETA_SNIADANIE", 2025, 1, 1, "25", "Dz.U. 2013 poz. 167"},
    {"DIETA_OBIAD", 2025, 1, 1, "50", "Dz.U. 2013 poz. 167"},
    {"DIETA_KOLACJA", 2025, 1, 1, "25", "Dz.U. 2013 poz. 167"},
    {"ZUS_EMERYTALNA", 2025, 1, 1, "19.52", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_EMERYTALNA_PLATNIK", 2025, 1, 1, "9.76", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_EMERYTALNA_UBEZPIECZONY", 2025, 1, 1, "9.76", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_RENTOWA", 2025, 1, 1, "8", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_RENTOWA_PLATNIK", 2025, 1, 1, "6.5", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_RENTOWA_UBEZPIECZONY", 2025, 1, 1, "1.5", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_CHOROBOWA", 2025, 1, 1, "2.45", "Ustawa o systemie ubezpieczeń społecznych"},
    {"ZUS_WYPADKOWA", 2025, 1, 1, "1.67", "Ustawa o ubezpieczeniu wypadkowym; 50% najwyższej stopy"},
    {"ZUS_FP_FS", 2025, 1, 1, "2.45", "Fundusz Pracy i Fundusz Solidarnościowy"},
    {"ZUS_FGSP", 2025, 1, 1, "0.1", "Ustawa o ochronie roszczeń pracowniczych"},
    {"ZUS_FEP", 2025, 1, 1, "1.5", "Ustawa o emeryturach pomostowych"},
    {"ZUS_ZDROWOTNA", 2025, 1, 1, "9", "Ustawa o świadczeniach opieki zdrowotnej"},
    {"ZUS_ZDROWOTNA_LINIOWY", 2025, 1, 1, "4.9", "Ustawa o świadczeniach opieki zdrowotnej"},
    {"ZUS_PODSTAWA", 2025, 1, 1, "5203.80", "60% × 8 673,00 zł"},
    {"ZUS_PODSTAWA", 2026, 1, 1, "5652.00", "60% × 9 420,00 zł"},
    {"ZUS_PODSTAWA", 2027, 1, 1, "6019.80", "60% × 10 033,00 zł (M.P. 2026 poz. 1098)"},
    {"ZUS_PODSTAWA_PREFERENCYJNA", 2025, 1, 1, "1399.80", "30% × 4 666,00 zł"},
    {"ZUS_PODSTAWA_PREFERENCYJNA", 2026, 1, 1, "1441.80", "30% × 4 806,00 zł"},
    {"ZUS_PODSTAWA_PREFERENCYJNA", 2027, 1, 1, "1485.00", "30% × 4 950,00 zł (Dz.U. 2026 poz. 1213)"},
    {"ZUS_LIMIT_ROCZNY", 2025, 1, 1, "260190.00", "30 × 8 673,00 zł"},
    {"ZUS_LIMIT_ROCZNY", 2026, 1, 1, "282600.00", "30 × 9 420,00 zł"},
    {"ZUS_LIMIT_ROCZNY", 2027, 1, 1, "300990.00", "30 × 10 033,00 zł (M.P. 2026 poz. 1098)"},
    {"ZUS_MALY_ZUS_LIMIT_PRZYCHODU", 2025, 1, 1, "120000.00", "Art. 18c ust. 1 ustawy o sus"},
    {"ZUS_ZDROWOTNA_PODSTAWA_MIN", 2025, 1, 1, "4242.00",
     "Minimalne wynagrodzenie od 1.01.2024 (styczeń 2025)"},
    {"ZUS_ZDROWOTNA_PODSTAWA_MIN", 2025, 2, 1, "3499.50", "75% × 4 666,00 zł"},
    {"ZUS_ZDROWOTNA_PODSTAWA_MIN", 2026, 2, 1, "4806.00", "100% × 4 806,00 zł"},
    {"ZUS_ZDROWOTNA_PODSTAWA_MIN", 2027, 2, 1, "4950.00", "100% × 4 950,00 zł (Dz.U. 2026 poz. 1213)"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_1", 2025, 1, 1, "5129.51", "60% × 8 549,18 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_1", 2026, 1, 1, "5537.18", "60% × 9 228,64 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_2", 2025, 1, 1, "8549.18", "100% × 8 549,18 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_2", 2026, 1, 1, "9228.64", "100% × 9 228,64 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_3", 2025, 1, 1, "15388.52", "180% × 8 549,18 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_3", 2026, 1, 1, "16611.55", "180% × 9 228,64 zł"},
    {"ZUS_ZDROWOTNA_RYCZALT_PROG_1", 2025, 1, 1, "60000.00", "Art. 81 ust. 2b ustawy o świadczeniach"},
    {"ZUS_ZDROWOTNA_RYCZALT_PROG_2", 2025, 1, 1, "300000.00", "Art. 81 ust. 2b ustawy o świadczeniach"},
    {"ZASILEK_KWOTA_WOLNA_ALIMENTY", 2025, 1, 1, "764.62", "Komunikat Prezesa ZUS (od 1.03.2024)"},
    {"ZASILEK_KWOTA_WOLNA_ALIMENTY", 2025, 3, 1, "806.67", "Komunikat Prezesa ZUS (od 1.03.2025)"},
    {"ZASILEK_KWOTA_WOLNA_ALIMENTY", 2026, 3, 1, "849.42", "M.P. 2026 poz. 220"},
    {"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", 2025, 1, 1, "1261.64", "Komunikat Prezesa ZUS (od 1.03.2024)"},
    {"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", 2025, 3, 1, "1331.03", "Komunikat Prezesa ZUS (od 1.03.2025)"},
    {"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", 2026, 3, 1, "1401.57", "M.P. 2026 poz. 220"},
};

// The rest of the entries given one by one; they follow the derived interest entries.
constexpr TBuiltInRow kTrailingRows[] = {
    {"ODSETKI_PODATKOWE_PROG", 2025, 1, 1, "8.70", "Trzykrotność opłaty za list polecony"},
    {"PIT_SKALA_STAWKA_1", 2025, 1, 1, "12", "Ustawa o PIT"},
    {"PIT_SKALA_STAWKA_2", 2025, 1, 1, "32", "Ustawa o PIT"},
    {"PIT_SKALA_PROG", 2025, 1, 1, "120000.00", "Ustawa o PIT"},
    {"PIT_KWOTA_WOLNA", 2025, 1, 1, "30000.00", "Ustawa o PIT"},
    {"PIT_KWOTA_ZMNIEJSZAJACA", 2025, 1, 1, "3600.00", "Ustawa o PIT"},
    {"PIT_LINIOWY", 2025, 1, 1, "19", "Ustawa o PIT"},
    {"PIT_LINIOWY_LIMIT_ZDROWOTNEJ", 2025, 1, 1, "12900.00", "Obwieszczenie Ministra Finansów (2025)"},
    {"PIT_LINIOWY_LIMIT_ZDROWOTNEJ", 2026, 1, 1, "14100.00",
     "Obwieszczenie Ministra Finansów (M.P. z 17.12.2025)"},
    {"PIT_IP_BOX", 2025, 1, 1, "5", "Ustawa o PIT"},
    {"PIT_DANINA", 2025, 1, 1, "4", "Ustawa o PIT"},
    {"PIT_DANINA_PROG", 2025, 1, 1, "1000000.00", "Ustawa o PIT"},
    {"PIT_ULGI_LIMIT", 2025, 1, 1, "85528.00", "Ustawa o PIT"},
    {"PIT_RYCZALT_UMOWY", 2025, 1, 1, "12", "Ustawa o PIT (od 1.07.2022)"},
    {"PIT_RYCZALT_UMOWY_PROG", 2025, 1, 1, "200.00", "Ustawa o PIT"},
    {"RYCZALT_17", 2025, 1, 1, "17", "Ustawa o ryczałcie"},
    {"RYCZALT_15", 2025, 1, 1, "15", "Ustawa o ryczałcie"},
    {"RYCZALT_14", 2025, 1, 1, "14", "Ustawa o ryczałcie"},
    {"RYCZALT_12_5", 2025, 1, 1, "12.5", "Ustawa o ryczałcie"},
    {"RYCZALT_12", 2025, 1, 1, "12", "Ustawa o ryczałcie"},
    {"RYCZALT_10", 2025, 1, 1, "10", "Ustawa o ryczałcie"},
    {"RYCZALT_8_5", 2025, 1, 1, "8.5", "Ustawa o ryczałcie"},
    {"RYCZALT_5_5", 2025, 1, 1, "5.5", "Ustawa o ryczałcie"},
    {"RYCZALT_3", 2025, 1, 1, "3", "Ustawa o ryczałcie"},
    {"RYCZALT_NAJEM_PROG", 2025, 1, 1, "100000.00", "Ustawa o ryczałcie"},
    {"RYCZALT_LIMIT_PRZYCHODU", 2025, 1, 1, "8569200.00", "2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"RYCZALT_LIMIT_PRZYCHODU", 2026, 1, 1, "8517200.00", "2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"RYCZALT_KWARTALNY_LIMIT", 2025, 1, 1, "856920.00", "200 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"RYCZALT_KWARTALNY_LIMIT", 2026, 1, 1, "851720.00", "200 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"RYCZALT_KWARTALNY_LIMIT", 2027, 1, 1, "875400.00",
     "200 000 euro × 4,3770 (kurs NBP z 1.10.2026, tabela 191/A/NBP/2026)"},
    {"PIT_KASOWY_LIMIT", 2025, 1, 1, "1000000.00", "Art. 14c ust. 1 pkt 1 ustawy o PIT"},
    {"PIT_KASOWY_LIMIT", 2026, 1, 1, "2000000.00", "Art. 14c ust. 1 pkt 1 ustawy o PIT (od 2026 r.)"},
    {"CIT_STAWKA", 2025, 1, 1, "19", "Art. 19 ust. 1 pkt 1 ustawy o CIT"},
    {"CIT_STAWKA_OBNIZONA", 2025, 1, 1, "9", "Art. 19 ust. 1 pkt 2 ustawy o CIT"},
    {"KUP_PRACA", 2025, 1, 1, "250.00", "Ustawa o PIT"},
    {"KUP_PRACA_ROCZNY_MAKS", 2025, 1, 1, "4500.00", "Ustawa o PIT"},
    {"KUP_PRACA_PODWYZSZONE", 2025, 1, 1, "300.00", "Ustawa o PIT"},
    {"KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS", 2025, 1, 1, "5400.00", "Ustawa o PIT"},
    {"KUP_ZLECENIE_DZIELO", 2025, 1, 1, "20", "Ustawa o PIT"},
    {"KUP_PRAWA_AUTORSKIE", 2025, 1, 1, "50", "Ustawa o PIT"},
    {"KUP_PRAWA_AUTORSKIE_LIMIT", 2025, 1, 1, "120000.00", "Ustawa o PIT"},
    {"VAT_ZWOLNIENIE_PODMIOTOWE", 2025, 1, 1, "200000.00", "Art. 113 ust. 1 ustawy o VAT"},
    {"VAT_ZWOLNIENIE_PODMIOTOWE", 2026, 1, 1, "240000.00", "Art. 113 ust. 1 ustawy o VAT (od 2026 r.)"},
    {"VAT_MALY_PODATNIK", 2025, 1, 1, "8569000.00", "2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {"VAT_MALY_PODATNIK", 2026, 1, 1, "8517000.00", "2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {"VAT_MALY_PODATNIK", 2027, 1, 1, "8754000.00",
     "2 000 000 euro × 4,3770 (kurs NBP z 1.10.2026, tabela 191/A/NBP/2026)"},
    {"VAT_SPRZEDAZ_NA_ODLEGLOSC", 2025, 1, 1, "42000.00", "Art. 22a ustawy o VAT"},
    {"VAT_MPP_PROG", 2025, 1, 1, "15000.00", "Art. 108a ust. 1a ustawy o VAT"},
    {"VAT_KASA_ZWOLNIENIE", 2025, 1, 1, "20000.00",
     "Rozporządzenie MF w sprawie zwolnień z kas rejestrujących"},
    {"MINIMALNE_WYNAGRODZENIE", 2025, 1, 1, "4666.00", "Dz.U. 2024 poz. 1362"},
    {"MINIMALNE_WYNAGRODZENIE", 2026, 1, 1, "4806.00",
     "Rozporządzenie RM w sprawie minimalnego wynagrodzenia w 2026 r."},
    {"MINIMALNE_WYNAGRODZENIE", 2027, 1, 1, "4950.00", "Dz.U. 2026 poz. 1213"},
    {"MINIMALNA_STAWKA_GODZINOWA", 2025, 1, 1, "30.50", "Dz.U. 2024 poz. 1362"},
    {"MINIMALNA_STAWKA_GODZINOWA", 2026, 1, 1, "31.40",
     "Rozporządzenie RM w sprawie minimalnego wynagrodzenia w 2026 r."},
    {"MINIMALNA_STAWKA_GODZINOWA", 2027, 1, 1, "32.30", "Dz.U. 2026 poz. 1213"},
    {"PRZECIETNE_PROGNOZOWANE", 2025, 1, 1, "8673.00", "Ustawa budżetowa na 2025 r."},
    {"PRZECIETNE_PROGNOZOWANE", 2026, 1, 1, "9420.00", "Ustawa budżetowa na 2026 r."},
    {"PRZECIETNE_PROGNOZOWANE", 2027, 1, 1, "10033.00",
     "Obwieszczenie MRPiPS z 3.11.2026 (M.P. 2026 poz. 1098)"},
    {"PRZECIETNE_IV_KW_Z_ZYSKIEM", 2024, 10, 1, "8549.18", "Komunikat Prezesa GUS (styczeń 2025)"},
    {"PRZECIETNE_IV_KW_Z_ZYSKIEM", 2025, 10, 1, "9228.64", "Komunikat Prezesa GUS z 22.01.2026"},
    {"PRZECIETNE_KWARTALNE", 2026, 1, 1, "9562.88", "Komunikat Prezesa GUS (I kwartał 2026)"},
    {"PRZECIETNE_KWARTALNE", 2026, 4, 1, "9233.13", "Komunikat Prezesa GUS z 10.08.2026"},
    {"PRZECIETNE_KWARTALNE", 2026, 7, 1, "9317.01",
     "Komunikat Prezesa GUS z 9.11.2026 (M.P. 2026 poz. 1122)"},
    {"PRZECIETNE_ROCZNE", 2024, 1, 1, "8181.72", "Komunikat Prezesa GUS (2024 r.)"},
    {"PRZECIETNE_ROCZNE", 2025, 1, 1, "8903.56", "Komunikat Prezesa GUS z 9.02.2026"},
    {"ZFSS_PODSTAWA", 2026, 1, 1, "7848.60", "Obwieszczenie Prezesa GUS z 19.02.2026 (II półrocze 2025 r.)"},
};

// Reference-rate change dates. Each row gives four statutory and maximum interest entries through
// AddReferenceRateInterest, so the 8 rows yield 32 entries.
constexpr TNbpRate kReferenceRates[] = {
    {2025, 1, 1, "5.75", ""},  {2025, 5, 8, "5.25", ""},
    {2025, 7, 3, "5.00", ""},  {2025, 9, 4, "4.75", ""},
    {2025, 10, 9, "4.50", ""}, {2025, 11, 6, "4.25", ""},
    {2025, 12, 4, "4.00", ""}, {2026, 3, 5, "3.75", "M.P. 2026 poz. 367"},
};

// The reference rate in force on the first day of each half-year.
constexpr TNbpRate kHalfYearReferenceRates[] = {
    {2025, 1, 1, "5.75", ""},
    {2025, 7, 1, "5.25", ""},
    {2026, 1, 1, "4.00", ""},
    {2026, 7, 1, "3.75", "M.P. 2026 poz. 642"},
};

// Lombard-rate change dates. Each row gives three tax-arrears entries through
// AddTaxArrearsInterest, so the 8 rows yield 24 entries.
constexpr TNbpRate kLombardRates[] = {
    {2025, 1, 1, "6.25", ""},  {2025, 5, 8, "5.75", ""},
    {2025, 7, 3, "5.50", ""},  {2025, 9, 4, "5.25", ""},
    {2025, 10, 9, "5.00", ""}, {2025, 11, 6, "4.75", ""},
    {2025, 12, 4, "4.50", ""}, {2026, 3, 5, "4.25", "M.P. 2026 poz. 269"},
};

// Central factory for every built-in entry. It sets only Code, ValidFrom, Value, Source =
// isCatalog and LegalAct, so all other fields keep the defaults of a default-constructed
// TIndicatorValue.
TIndicatorValue CatalogValue(std::string_view code, TDate validFrom, Money amount, std::string legalAct) {
    TIndicatorValue value;
    value.Code = code;
    value.ValidFrom = validFrom;
    value.Value = amount;
    value.Source = isCatalog;
    value.LegalAct = std::move(legalAct);
    return value;
}

// Appends one catalogue entry per row, in table order. The array-reference parameter lets N be
// deduced, so no separate count has to be kept in step with the table.
template <size_t N>
void AddRows(TIndicatorValues& values, const TBuiltInRow (&rows)[N]) {
    for (const auto& row : rows)
        values.push_back(CatalogValue(row.Code, EncodeDate(row.Year, row.Month, row.Day),
                                      Money::Parse(row.Amount), row.LegalAct));
}

// Calls the generator once per rate row, in table order, with the parsed date and rate. The number
// of entries added per row depends only on the generator.
template <size_t N>
void AddDerived(TIndicatorValues& values, const TNbpRate (&rates)[N],
                void (*add)(TIndicatorValues&, TDate, Money, std::string_view)) {
    for (const auto& rate : rates)
        add(values, EncodeDate(rate.Year, rate.Month, rate.Day), Money::Parse(rate.Rate), rate.TextBefore);
}

// For example, kind "referencyjna", rate 5.75 and an empty prefix give "Stopa referencyjna NBP "
// followed by the rate formatted with the "0.00" mask and "%". A prefix such as "M.P. 2026 poz.
// 367" is placed in front, followed by "; ".
std::string RateLegalAct(const char* kind, Money rate, std::string_view textBefore) {
    std::string text = Format("Stopa %s NBP %s%%", kind, FormatCurr("0.00", rate));
    // An empty prefix returns the rate text alone, so no leading "; " appears.
    if (textBefore.empty()) return text;
    return std::string(textBefore) + "; " + text;
}

}  // namespace

// Adds four entries sharing validFrom and one legal act, in a fixed order: statutory, delay,
// maximum and maximum-for-delay. For rate 5.75 the values are 9.25, 11.25, 18.50 and 22.50.
void AddReferenceRateInterest(TIndicatorValues& values, TDate validFrom, Money rate,
                              std::string_view textBefore) {
    const std::string act = RateLegalAct("referencyjna", rate, textBefore);
    // Both margins are parsed from decimal text, so the sums are done in Money and not in floating
    // point.
    const Money statutory = rate + Money::Parse("3.5");
    const Money delay = rate + Money::Parse("5.5");
    values.push_back(CatalogValue("ODSETKI_USTAWOWE", validFrom, statutory, act));
    values.push_back(CatalogValue("ODSETKI_ZA_OPOZNIENIE", validFrom, delay, act));
    // The maximum rates double the two base rates, for example 2 × 9.25 = 18.50 and 2 × 11.25 =
    // 22.50.
    values.push_back(CatalogValue("ODSETKI_MAKSYMALNE", validFrom, statutory * 2, act));
    values.push_back(CatalogValue("ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE", validFrom, delay * 2, act));
}

// Adds two entries from the reference rate in force on the half-year's first day. For 5.75 the
// values are 15.75 and 13.75. The legal act names the reference rate.
void AddCommercialInterest(TIndicatorValues& values, TDate validFrom, Money rate,
                           std::string_view textBefore) {
    const std::string act = RateLegalAct("referencyjna", rate, textBefore);
    values.push_back(CatalogValue("ODSETKI_HANDLOWE", validFrom, rate + Money(10), act));
    values.push_back(CatalogValue("ODSETKI_HANDLOWE_LECZNICZE", validFrom, rate + Money(8), act));
}

// Adds three entries, in the order basic, reduced and increased. For lombard rate 6.25 the basic
// value is 2 × 6.25 + 2 = 14.50, giving 14.50, 7.25 and 21.75.
void AddTaxArrearsInterest(TIndicatorValues& values, TDate validFrom, Money lombardRate,
                           std::string_view textBefore) {
    const std::string act = RateLegalAct("lombardowa", lombardRate, textBefore);
    // The floor of 8 only applies to low rates. For example, a lombard rate of 2.50 gives 7.00,
    // which is raised to 8, so the reduced value becomes 4 and the increased value 12.
    const Money basic = MaxMoney(lombardRate * 2 + Money(2), Money(8));
    values.push_back(CatalogValue("ODSETKI_PODATKOWE", validFrom, basic, act));
    values.push_back(CatalogValue("ODSETKI_PODATKOWE_OBNIZONE", validFrom, basic / 2, act));
    values.push_back(
        CatalogValue("ODSETKI_PODATKOWE_PODWYZSZONE", validFrom, basic * Money::Parse("1.5"), act));
}

// Returns a new vector on each call. Nothing is cached, so callers may modify their copy freely.
TIndicatorValues BuiltInIndicatorValues() {
    TIndicatorValues values;
    // The reservation matches the total: 55 leading rows, 32 reference-rate entries, 8 commercial
    // entries, 24 tax-arrears entries and 66 trailing rows make 185.
    values.reserve(185);
    // The call order fixes the list order. The interest entries fall between the benefit free
    // amounts and ODSETKI_PODATKOWE_PROG, the first trailing row.
    AddRows(values, kLeadingRows);
    AddDerived(values, kReferenceRates, AddReferenceRateInterest);
    AddDerived(values, kHalfYearReferenceRates, AddCommercialInterest);
    AddDerived(values, kLombardRates, AddTaxArrearsInterest);
    AddRows(values, kTrailingRows);
    return values;
}
