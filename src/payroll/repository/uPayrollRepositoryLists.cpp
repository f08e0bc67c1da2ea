// Payroll lists and items: the list and item readers with their totals, components and deductions, the
// list number proposal and a new list's proposal.
#include <algorithm>
#include <tuple>
#include <unordered_map>

#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TParam;

namespace {

// Reads payroll lists and their items. QueryPayrolls and QueryItems each take an SQL condition
// with its parameters; the public readers only supply that condition and then filter or sort in
// memory. Lists carry an item count and money totals from correlated subqueries, and PayrollSelect
// ends in WHERE so only the condition is appended; for a list without items the SUM subqueries
// give NULL, not zero. Items are read column by column through the ItemColumns table, and their
// components and deductions come from two more queries that repeat the same joins and condition
// and are attached through an item-id index. NewPayroll builds a proposal from the next number,
// the payer's payment date and the latest list's accident rate.
constexpr std::string_view PayrollSelect =
    "SELECT l.id, l.id_firma, l.numer, l.rok, l.miesiac, l.data_wyplaty, l.opis, l.stopa_wypadkowa, l.stan, "
    "l.uwagi, l.utworzyl, l.data_utworzenia, l.zmienil, l.data_modyfikacji, l.wersja, "
    "(SELECT COUNT(*) FROM lista_plac_pozycja p WHERE p.id_lista_plac = l.id) AS liczba_pozycji, "
    "(SELECT SUM(p.brutto) FROM lista_plac_pozycja p WHERE p.id_lista_plac = l.id) AS suma_brutto, "
    "(SELECT SUM(p.do_wyplaty) FROM lista_plac_pozycja p WHERE p.id_lista_plac = l.id) AS suma_do_wyplaty, "
    "(SELECT SUM(p.podatek) FROM lista_plac_pozycja p WHERE p.id_lista_plac = l.id) AS suma_podatek, "
    "(SELECT SUM(p.emerytalna_ubezpieczony + p.emerytalna_platnik + p.rentowa_ubezpieczony + "
    "p.rentowa_platnik + "
    "p.chorobowa + p.wypadkowa + p.fp + p.fgsp + p.fep + p.zdrowotna) FROM lista_plac_pozycja p "
    "WHERE p.id_lista_plac = l.id) AS suma_zus "
    "FROM lista_plac l WHERE ";

// The list, contract and person of an item p: the joins every item, component and deduction read shares.
constexpr std::string_view OwnerJoins =
    " JOIN lista_plac l ON l.id = p.id_lista_plac JOIN umowa_o_prace u ON u.id = p.id_umowa_o_prace "
    "JOIN umowa_wykonawca w ON w.id = p.id_umowa_wykonawca";

// Maps only the lista_plac columns; the count and totals from the subqueries are read by
// QueryPayrolls.
TPayroll ReadPayroll(const TUniQuery& Q) {
    TPayroll l;
    l.Id = IntField(Q, "id");
    l.CompanyId = IntField(Q, "id_firma");
    l.Number = TextField(Q, "numer");
    l.Year = IntField(Q, "rok");
    l.Month = IntField(Q, "miesiac");
    l.PaymentDate = CivilContract::DayField(Q, "data_wyplaty");
    l.Description = TextField(Q, "opis");
    l.AccidentRate = MoneyField(Q, "stopa_wypadkowa");
    l.Status = PayrollStatusFromCode(IntField(Q, "stan"));
    l.Notes = TextField(Q, "uwagi");
    l.CreatedBy = TextField(Q, "utworzyl");
    l.CreatedAt = StoreQuery::DateField(Q, "data_utworzenia");
    l.ModifiedBy = TextField(Q, "zmienil");
    l.ModifiedAt = StoreQuery::DateField(Q, "data_modyfikacji");
    l.Version = IntField(Q, "wersja");
    return l;
}

}  // namespace

// One table drives both the column list of the item SELECT and the reading of each row, so a
// stored item field needs its member and one entry here; the vector order is the column order in
// the query. The function-local static is built once, on the first call.
const std::vector<TPayrollRepository::TItemColumn>& TPayrollRepository::ItemColumns() {
    using I = TPayrollItem;
    static const std::vector<TItemColumn> columns{
        {"okres_od", &I::PeriodFrom},
        {"okres_do", &I::PeriodTo},
        {"godziny_miesiaca", &I::MonthHours},
        {"godziny_okresu", &I::PeriodHours},
        {"godziny_pracy", &I::WorkHours},
        {"etat_licznik", &I::WorkTimeNumerator},
        {"etat_mianownik", &I::WorkTimeDenominator},
        {"brutto", &I::Gross},
        {"kod_tytulu", &I::InsuranceCode},
        {"podstawa_emerytalna", &I::PensionBase},
        {"podstawa_spoleczna", &I::SocialBase},
        {"podstawa_zdrowotna", &I::HealthBase},
        {"emerytalna_ubezpieczony", &I::PensionInsured},
        {"emerytalna_platnik", &I::PensionPayer},
        {"rentowa_ubezpieczony", &I::DisabilityInsured},
        {"rentowa_platnik", &I::DisabilityPayer},
        {"chorobowa", &I::Sickness},
        {"wypadkowa", &I::Accident},
        {"fp", &I::LaborFund},
        {"fgsp", &I::Fgsp},
        {"zdrowotna_pelna", &I::HealthFull},
        {"zdrowotna", &I::Health},
        {"przychod", &I::TaxRevenue},
        {"przychod_zwolniony", &I::ExemptRevenue},
        {"ulga", &I::Relief},
        {"skladki_odliczone", &I::DeductedSocial},
        {"koszty", &I::Costs},
        {"koszty_autorskie", &I::CopyrightCosts},
        {"dochod", &I::Income},
        {"podstawa_podatku", &I::TaxBase},
        {"podstawa_32", &I::TaxBaseHigh},
        {"pit2", &I::Pit2Reduction},
        {"podatek", &I::Tax},
        {"do_wyplaty", &I::Net},
        {"dni_wymagane", &I::RequiredDays},
        {"dni_przepracowane", &I::WorkedDays},
        {"dni_usprawiedliwione", &I::JustifiedDays},
        {"dni_chorobowe", &I::SickPayDays},
        {"dni_zasilku", &I::BenefitDays},
        {"potracenie_usprawiedliwione", &I::JustifiedDeduction},
        {"potracenie_inne", &I::OtherDeduction},
        {"nadgodziny_50", &I::Overtime50},
        {"nadgodziny_100", &I::Overtime100},
        {"godziny_nocne", &I::NightHours},
        {"godziny_reczne", &I::ManualHours},
        {"ppk_podstawa", &I::PpkBase},
        {"ppk_pracownik", &I::PpkEmployee},
        {"ppk_pracownik_dodatkowa", &I::PpkEmployeeExtra},
        {"ppk_pracodawca", &I::PpkEmployer},
        {"ppk_pracodawca_dodatkowa", &I::PpkEmployerExtra},
        {"ppk_przychod", &I::PpkIncome},
        {"kwota_wolna", &I::FreeAmount},
        {"potracenia", &I::DeductionTotal},
        {"zasilki", &I::Benefit},
        {"zasilki_zaliczka", &I::BenefitTax},
        {"macierzynski", &I::Maternity},
        {"macierzynski_zwolniony", &I::MaternityExempt},
        {"macierzynski_zaliczka", &I::MaternityTax},
        {"macierzynski_podstawa", &I::MaternityPensionBase},
        {"macierzynski_emerytalna", &I::MaternityPension},
        {"macierzynski_rentowa", &I::MaternityDisability},
        {"podwyzszenie", &I::ParentalTopUp},
        {"swiadczenie_rodzicielskie", &I::ParentalMinimum},
        {"swiadczenie_rodzicielskie_zasilek", &I::ParentalMinimumBenefit},
        {"fep", &I::Fep},
        {"swiadczenie_rodzicielskie_inne", &I::ParentalOtherBenefit},
        {"zfss", &I::SocialBenefits},
        {"zfss_zwolniony", &I::SocialExempt},
        {"bez_wyplaty", &I::NoPayout},
    };
    return columns;
}

// ACondition follows PayrollSelect's WHERE and can refer only to the alias l; AParams must bind
// every parameter it names.
std::vector<TPayroll> TPayrollRepository::QueryPayrolls(std::string_view ACondition,
                                                        const std::vector<TParam>& AParams) {
    std::vector<TPayroll> result;
    const auto Q =
        StoreQuery::Open(FConnection,
                         std::string(PayrollSelect) + std::string(ACondition) +
                             " ORDER BY l.rok DESC, l.miesiac DESC, l.data_wyplaty DESC, l.id DESC",
                         AParams);
    for (; !Q->Eof(); Q->Next()) {
        TPayroll l = ReadPayroll(*Q);
        l.ItemCount = IntField(*Q, "liczba_pozycji");
        // A list without items has NULL sums, which are read through ReadTolerantMoney.
        l.Gross = ReadTolerantMoney(*Q, "suma_brutto");
        l.Net = ReadTolerantMoney(*Q, "suma_do_wyplaty");
        l.Tax = ReadTolerantMoney(*Q, "suma_podatek");
        l.ZusTotal = ReadTolerantMoney(*Q, "suma_zus");
        result.push_back(std::move(l));
    }
    // The key negates every part, so ascending key order matches the SQL's descending order: in
    // one year, month 5 has key -5 and comes before month 4 with -4, and ties fall to the higher
    // id.
    StoreQuery::OrderAsRead(result, [](const TPayroll& l) {
        return std::tuple(-l.Year, -l.Month, -DateOf(l.PaymentDate), -l.Id);
    });
    return result;
}

// Reads every list of the company and filters by payment date afterwards. Both bounds are
// inclusive, and a bound of 0 leaves that side open, so (0, 0) returns all lists.
std::vector<TPayroll> TPayrollRepository::GetPayrolls(int32_t ACompanyId, TDate ADateFrom, TDate ADateTo) {
    std::vector<TPayroll> result = QueryPayrolls("l.id_firma = :id_firma", {Int("id_firma", ACompanyId)});
    const TDate from = DateOf(ADateFrom);
    const TDate to = DateOf(ADateTo);
    std::erase_if(result, [&](const TPayroll& l) {
        return (from != 0 && DateOf(l.PaymentDate) < from) || (to != 0 && DateOf(l.PaymentDate) > to);
    });
    return result;
}

// APayroll is reset to a default list when the id is not found, so the caller never keeps data
// from a former read.
bool TPayrollRepository::FindPayroll(int32_t AId, TPayroll& APayroll) {
    std::vector<TPayroll> found = QueryPayrolls("l.id = :id", {Int("id", AId)});
    APayroll = found.empty() ? TPayroll() : std::move(found.front());
    return !found.empty();
}

// Proposes from all numbers of the company's lists with the LP/ prefix and the year; nothing is
// reserved, so two proposals can coincide, and SavePayroll then rejects the second save as a
// duplicate number.
std::string TPayrollRepository::NextPayrollNumber(int32_t ACompanyId, int32_t AYear) {
    return NextNumber("SELECT numer FROM lista_plac WHERE id_firma = :id_firma",
                      {Int("id_firma", ACompanyId)}, "LP/", AYear);
}

TPayroll TPayrollRepository::NewPayroll(int32_t ACompanyId, int32_t AYear, int32_t AMonth) {
    TPayroll l = TPayroll::Make(ACompanyId, AYear, AMonth);
    l.Number = NextPayrollNumber(ACompanyId, AYear);
    l.PaymentDate = FPersons->GetPayerSettings(ACompanyId).PaymentDateFor(AYear, AMonth);
    const std::vector<TPayroll> existing = GetPayrolls(ACompanyId, 0, 0);
    // GetPayrolls returns lists newest first, so front() is the latest by year, month, payment
    // date and id; with no lists the rate is a default Money.
    l.AccidentRate = existing.empty() ? Money() : existing.front().AccidentRate;
    return l;
}

// Runs up to three queries: items, then components, then deductions. The last two join
// lista_plac_pozycja again and reuse joinsAndWhere and AParams, so they select only rows of the
// items read, and the condition's parameters must suit all three.
std::vector<TPayrollItem> TPayrollRepository::QueryItems(std::string_view ACondition,
                                                         const std::vector<TParam>& AParams) {
    std::string sql = "SELECT p.id, p.id_lista_plac, p.id_umowa_o_prace, p.id_umowa_wykonawca";
    for (const TItemColumn& column : ItemColumns()) sql += std::string(", p.") + column.Name;
    sql +=
        ", p.uwagi, l.numer AS numer_listy, l.rok, l.miesiac, l.data_wyplaty, l.stan AS stan_listy, "
        "l.stopa_wypadkowa, l.id_firma, u.numer AS numer_umowy, w.nazwisko, w.imie";
    const std::string joinsAndWhere = std::string(OwnerJoins) + " WHERE " + std::string(ACondition);

    std::vector<TPayrollItem> items;
    // Maps an item id to its position in items, so component and deduction rows find their owner
    // without a search.
    std::unordered_map<int32_t, size_t> indexOf;
    {
        // The enclosing scope ends this query's lifetime before the child queries are opened.
        const auto Q = StoreQuery::Open(
            FConnection, sql + " FROM lista_plac_pozycja p" + joinsAndWhere + " ORDER BY p.id", AParams);
        for (; !Q->Eof(); Q->Next()) {
            TPayrollItem item;
            item.Id = IntField(*Q, "id");
            item.PayrollId = IntField(*Q, "id_lista_plac");
            item.ContractId = IntField(*Q, "id_umowa_o_prace");
            item.PersonId = IntField(*Q, "id_umowa_wykonawca");
            // if constexpr picks the reader by the member's type; for bool members a stored 1 is
            // true and anything else false, and every type other than the five named falls to
            // BillReliefFromCode.
            for (const TItemColumn& column : ItemColumns()) {
                std::visit(
                    [&](auto member) {
                        using TField = std::remove_reference_t<decltype(item.*member)>;
                        if constexpr (std::is_same_v<TField, Money>)
                            item.*member = MoneyField(*Q, column.Name);
                        else if constexpr (std::is_same_v<TField, TDate>)
                            item.*member = ReadDate(*Q, column.Name);
                        else if constexpr (std::is_same_v<TField, int32_t>)
                            item.*member = IntField(*Q, column.Name);
                        else if constexpr (std::is_same_v<TField, std::string>)
                            item.*member = TextField(*Q, column.Name);
                        else if constexpr (std::is_same_v<TField, bool>)
                            item.*member = IntField(*Q, column.Name) == 1;
                        else
                            item.*member = BillReliefFromCode(IntField(*Q, column.Name));
                    },
                    column.Field);
            }
            item.Notes = TextField(*Q, "uwagi");
            item.PayrollNumber = TextField(*Q, "numer_listy");
            item.Year = IntField(*Q, "rok");
            item.Month = IntField(*Q, "miesiac");
            item.PaymentDate = ReadDate(*Q, "data_wyplaty");
            item.PayrollStatus = PayrollStatusFromCode(IntField(*Q, "stan_listy"));
            item.AccidentRate = MoneyField(*Q, "stopa_wypadkowa");
            item.CompanyId = IntField(*Q, "id_firma");
            item.ContractNumber = TextField(*Q, "numer_umowy");
            // Last name, then first name; Trim drops the separating space when either part is
            // empty.
            item.PersonName = Trim(TextField(*Q, "nazwisko") + " " + TextField(*Q, "imie"));
            indexOf[item.Id] = items.size();
            items.push_back(std::move(item));
        }
    }
    // With no items the two child queries are skipped.
    if (items.empty()) return items;

    const auto components = StoreQuery::Open(
        FConnection,
        "SELECT s.id, s.id_lista_plac_pozycja, s.rodzaj, s.nazwa, s.kwota, s.staly, s.zus, s.pit, "
        "s.chorobowe, "
        "s.z_umowy, s.kolejnosc, s.okres_premii, s.za_okres_od, s.za_okres_do, s.id_zrodla, s.bez_wyplaty, "
        "s.zfss_zwolnienie FROM lista_plac_skladnik s JOIN lista_plac_pozycja p ON p.id = "
        "s.id_lista_plac_pozycja" +
            joinsAndWhere + " ORDER BY s.id_lista_plac_pozycja, s.kolejnosc, s.id",
        AParams);
    // Rows arrive grouped by item and, within one item, by kolejnosc then id, so each Components
    // vector keeps that order.
    for (const auto& Q = components; !Q->Eof(); Q->Next()) {
        const auto owner = indexOf.find(IntField(*Q, "id_lista_plac_pozycja"));
        if (owner == indexOf.end()) continue;
        TPayComponent c;
        c.Id = IntField(*Q, "id");
        c.ItemId = owner->first;
        c.Kind = PayComponentKindFromCode(IntField(*Q, "rodzaj"));
        c.Name = TextField(*Q, "nazwa");
        c.Amount = MoneyField(*Q, "kwota");
        c.Fixed = IntField(*Q, "staly") == 1;
        c.Zus = IntField(*Q, "zus") == 1;
        c.Pit = IntField(*Q, "pit") == 1;
        c.SicknessBase = IntField(*Q, "chorobowe") == 1;
        c.Auto = IntField(*Q, "z_umowy") == 1;
        c.Order = IntField(*Q, "kolejnosc");
        c.BonusPeriod = BonusPeriodFromCode(IntField(*Q, "okres_premii"));
        c.ForFrom = ReadDate(*Q, "za_okres_od");
        c.ForTo = ReadDate(*Q, "za_okres_do");
        c.SourceId = IntField(*Q, "id_zrodla");
        c.NoPayout = IntField(*Q, "bez_wyplaty") == 1;
        c.SocialExempt = IntField(*Q, "zfss_zwolnienie") == 1;
        items[owner->second].Components.push_back(std::move(c));
    }

    const auto deductions = StoreQuery::Open(
        FConnection,
        "SELECT d.id, d.id_lista_plac_pozycja, d.id_potracenie, d.kwota, t.rodzaj, t.wierzyciel, t.sygnatura "
        "FROM lista_plac_potracenie d JOIN potracenie t ON t.id = d.id_potracenie JOIN lista_plac_pozycja p "
        "ON "
        "p.id = d.id_lista_plac_pozycja" +
            joinsAndWhere + " ORDER BY d.id_lista_plac_pozycja, d.id",
        AParams);
    for (const auto& Q = deductions; !Q->Eof(); Q->Next()) {
        const auto owner = indexOf.find(IntField(*Q, "id_lista_plac_pozycja"));
        if (owner == indexOf.end()) continue;
        // The title's kind, creditor and reference from potracenie build the text that becomes the
        // deduction's description.
        TDeductionTitle title;
        title.Kind = DeductionKindFromCode(IntField(*Q, "rodzaj"));
        title.Creditor = TextField(*Q, "wierzyciel");
        title.Reference = TextField(*Q, "sygnatura");
        TItemDeduction d;
        d.Id = IntField(*Q, "id");
        d.ItemId = owner->first;
        d.TitleId = IntField(*Q, "id_potracenie");
        d.Kind = title.Kind;
        d.Amount = MoneyField(*Q, "kwota");
        d.Description = title.Text();
        items[owner->second].Deductions.push_back(std::move(d));
    }
    return items;
}

// QueryItems returns items by id; they are re-sorted here by person name with the id as
// tie-breaker, and the sort is stable so equal keys keep id order.
std::vector<TPayrollItem> TPayrollRepository::GetItems(int32_t APayrollId) {
    std::vector<TPayrollItem> items = QueryItems("p.id_lista_plac = :id", {Int("id", APayrollId)});
    std::stable_sort(items.begin(), items.end(), [](const TPayrollItem& a, const TPayrollItem& b) {
        return NameOrderLess(a.PersonName, a.Id, b.PersonName, b.Id);
    });
    return items;
}

// Same rule as FindPayroll: AItem is reset to a default item when the id is not found.
bool TPayrollRepository::FindItem(int32_t AId, TPayrollItem& AItem) {
    std::vector<TPayrollItem> found = QueryItems("p.id = :id", {Int("id", AId)});
    AItem = found.empty() ? TPayrollItem() : std::move(found.front());
    return !found.empty();
}

// Items of every list of the person, in id order, with no filter by list state or year.
std::vector<TPayrollItem> TPayrollRepository::GetPersonItems(int32_t APersonId) {
    return QueryItems("p.id_umowa_wykonawca = :id", {Int("id", APersonId)});
}

// AYear 0 returns all the company's items. Otherwise an item stays if its list's year or its
// payment date's year matches, so a list of year Y paid in Y+1 appears for both Y and Y+1.
std::vector<TPayrollItem> TPayrollRepository::GetCompanyItems(int32_t ACompanyId, int32_t AYear) {
    std::vector<TPayrollItem> items = QueryItems("l.id_firma = :id_firma", {Int("id_firma", ACompanyId)});
    if (AYear != 0)
        std::erase_if(items, [&](const TPayrollItem& item) {
            return item.Year != AYear && YearOf(item.PaymentDate) != AYear;
        });
    return items;
}
