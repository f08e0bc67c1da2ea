// The fund store's frame and the fund years: the stored year or its proposal, saving it with the
// recalculation of open items, full-time-equivalent periods and the year's summary with what derives from it.
#include "payroll/benefits/uSocialFundRepository.h"

#include <memory>
#include <tuple>

#include "core/Format.h"
#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "payroll/model/uEmploymentContract.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::MoneyField;
using StoreQuery::TextField;
using StoreQuery::TextOrNull;

namespace {

// FindYear's query uses this column list, and ReadYear reads exactly these names. A new column
// needs a read there and a place in SaveYear's statements.
constexpr const char* YearColumns =
    "SELECT id, id_firma, rok, tworzy_fundusz, podstawa, odpis_na_etat, etaty, zwiekszenia, saldo_poczatkowe, uwagi, "
    "utworzyl, data_utworzenia, zmienil, data_modyfikacji, wersja FROM zfss_rok";

// tworzy_fundusz is compared with 1, the value SaveYear writes for a year that creates the fund.
// Any other value reads as false.
TSocialFundYear ReadYear(const TUniQuery& AQuery) {
    TSocialFundYear f;
    f.Id = IntField(AQuery, "id");
    f.CompanyId = IntField(AQuery, "id_firma");
    f.Year = IntField(AQuery, "rok");
    f.CreatesFund = IntField(AQuery, "tworzy_fundusz") == 1;
    f.BaseWage = MoneyField(AQuery, "podstawa");
    f.WriteOffPerEmployee = MoneyField(AQuery, "odpis_na_etat");
    f.Employees = MoneyField(AQuery, "etaty");
    f.Increase = MoneyField(AQuery, "zwiekszenia");
    f.OpeningBalance = MoneyField(AQuery, "saldo_poczatkowe");
    f.Notes = TextField(AQuery, "uwagi");
    ReadAuditAndVersion(AQuery, f);
    return f;
}

}  // namespace

TSocialFundRepository::TSocialFundRepository(TPayrollRepository* APayroll)
    : TBenefitStoreFrame(APayroll, "Repozytorium ZFŚS wymaga repozytorium list płac.") {}

// A missing row is not an error: AFund receives the proposal from TSocialFundYear::Make with the
// known base wage. The false result lets guards and summaries tell the proposal from a stored
// year.
bool TSocialFundRepository::FindYear(int32_t ACompanyId, int32_t AYear, TSocialFundYear& AFund) {
    const auto q = StoreQuery::Open(Connection(), std::string(YearColumns) + " WHERE id_firma = :id_firma AND rok = :rok",
                                    {Int("id_firma", ACompanyId), Int("rok", AYear)});
    if (q->Eof()) {
        AFund = TSocialFundYear::Make(ACompanyId, AYear, KnownBaseWage(AYear));
        return false;
    }
    AFund = ReadYear(*q);
    return true;
}

// The rates object serves as the provider only when it implements ISocialFundBaseWageProvider.
// Otherwise the cast gives null and the built-in wage applies.
Money TSocialFundRepository::KnownBaseWage(int32_t AYear) {
    auto* provider = dynamic_cast<ISocialFundBaseWageProvider*>(Payroll().Rates().get());
    return SocialFundBaseWageFor(AYear, provider);
}

// The normalised copy is validated and compared with the stored row of its company and year, all
// before any write. A stored row with another id means the year already exists. No row for a
// nonzero id means it was deleted. A differing version means another save came in between. Persons
// with draft items are gathered, each once, only for a new year or a changed per-FTE write-off.
void TSocialFundRepository::SaveYear(TSocialFundYear& AFund, const std::string& AUser) {
    TSocialFundYear f = AFund.Normalized();
    const TPayrollValidationResult check = ValidateSocialFundYear(f);
    if (!check.Valid) throw EPayrollError(check.Message);

    TSocialFundYear stored;
    const bool found = FindYear(f.CompanyId, f.Year, stored);
    if (found && stored.Id != f.Id)
        throw EPayrollError(Format("Fundusz na %d r. jest już zapisany - otwórz go ponownie.", f.Year));
    if (!found && f.Id != 0) throw EPayrollError("Nie znaleziono funduszu - mógł zostać usunięty.");
    if (found && stored.Version != f.Version)
        throw EPayrollConflictError(Format(
            "Fundusz zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz je ponownie.",
            stored.ModifiedBy));

    // The write-off per full-time equivalent enters the fund benefits of open items; nothing else does.
    std::vector<int32_t> persons;
    if (!found || stored.WriteOffPerEmployee != f.WriteOffPerEmployee)
        for (const TPayrollItem& item : Payroll().GetCompanyItems(f.CompanyId, f.Year))
            if (item.PayrollStatus == prsDraft && !IntegerArrayContains(persons, item.PersonId))
                persons.push_back(item.PersonId);

    const TDateTime stamp = Stamp();
    const std::string user = Trim(AUser);
    InTransaction([&] {
        std::vector<StoreQuery::TParam> params = {
            Int("tworzy_fundusz", f.CreatesFund ? 1 : 0), Currency("podstawa", f.BaseWage),
            Currency("odpis_na_etat", f.WriteOffPerEmployee), Currency("etaty", f.Employees),
            Currency("zwiekszenia", f.Increase), Currency("saldo_poczatkowe", f.OpeningBalance),
            TextOrNull("uwagi", f.Notes), TextOrNull("zmienil", user), StoreQuery::Date("data_modyfikacji", stamp)};
        if (f.Id != 0) {
            params.push_back(Int("id", f.Id));
            params.push_back(Int("wersja", f.Version));
            // The version condition makes the update a compare-and-set. If another save raised
            // wersja after the check above, no row changes and the conflict is raised; a
            // successful update increments the version.
            if (StoreQuery::Exec(Connection(),
                                 "UPDATE zfss_rok SET tworzy_fundusz = :tworzy_fundusz, podstawa = :podstawa, "
                                 "odpis_na_etat = :odpis_na_etat, etaty = :etaty, zwiekszenia = :zwiekszenia, "
                                 "saldo_poczatkowe = :saldo_poczatkowe, uwagi = :uwagi, zmienil = :zmienil, "
                                 "data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 WHERE id = :id AND wersja "
                                 "= :wersja",
                                 params) == 0)
                throw EPayrollConflictError(
                    "Fundusz zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz je ponownie.");
        } else {
            params.push_back(Int("id_firma", f.CompanyId));
            params.push_back(Int("rok", f.Year));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(StoreQuery::Date("data_utworzenia", stamp));
            // A new row starts at version 0 and takes its id from the identity output of the
            // insert.
            f.Id = InsertedId(std::string("INSERT INTO zfss_rok (id_firma, rok, tworzy_fundusz, podstawa, odpis_na_etat, "
                                          "etaty, zwiekszenia, saldo_poczatkowe, uwagi, utworzyl, data_utworzenia, "
                                          "zmienil, data_modyfikacji, wersja)") +
                                  std::string(IdentityOutputClause()) +
                                  " VALUES (:id_firma, :rok, :tworzy_fundusz, :podstawa, :odpis_na_etat, :etaty, "
                                  ":zwiekszenia, :saldo_poczatkowe, :uwagi, :utworzyl, :data_utworzenia, :zmienil, "
                                  ":data_modyfikacji, 0)",
                              params);
        }
        // Recalculation runs after the fund row is written, inside the same transaction, so the
        // recalculated items see the new write-off.
        for (const int32_t person : persons) Payroll().RecalculatePerson(person, 0, true);
    });
    // Re-reading hands the caller the stored id, version and audit fields.
    if (!FindYear(f.CompanyId, f.Year, AFund)) throw EPayrollError("Nie odczytano zapisanego funduszu.");
}

// Passing 0 as the person reads every contract of the company. Each contract is split at its
// change dates: a start S with changes C1 < C2 gives S..C1-1, C1..C2-1 and C2..end, and an end of
// 0 stays open. A change not after the start, after the end, or not later than the last kept bound
// is skipped, so no period is empty or reversed. Each fraction comes from the terms in force on
// the period's first day.
std::vector<TSocialFundFtePeriod> TSocialFundRepository::FtePeriods(int32_t ACompanyId) {
    std::vector<TSocialFundFtePeriod> periods;
    for (const TEmploymentContract& contract : Payroll().GetContracts(ACompanyId, 0)) {
        const std::vector<TEmploymentChange> changes = Payroll().GetChanges(contract.Id);
        const TDate start = DateOf(contract.StartDate);
        const TDate end = DateOf(contract.EndDate);
        std::vector<TDate> bounds = {start};
        for (const TEmploymentChange& change : changes) {
            const TDate day = DateOf(change.ValidFrom);
            if (day > start && (end == 0 || day <= end) && day > bounds.back()) bounds.push_back(day);
        }
        for (size_t i = 0; i < bounds.size(); ++i) {
            TSocialFundFtePeriod p;
            p.DateFrom = bounds[i];
            p.DateTo = i + 1 < bounds.size() ? bounds[i + 1] - 1 : end;
            p.Fraction = EmploymentTermsOn(changes, contract, bounds[i]).WorkTimeFraction();
            periods.push_back(p);
        }
    }
    return periods;
}

// The kind is stored as a numeric code and decoded by SocialFundEntryKindFromCode. The SQL sorts
// by date then id, and the same (date, id) key is handed to OrderAsRead.
std::vector<TSocialFundEntry> TSocialFundRepository::GetEntries(int32_t ACompanyId, int32_t AYear) {
    std::vector<TSocialFundEntry> entries;
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT id, id_firma, rok, rodzaj, data_zapisu, kwota, opis, utworzyl, "
                                    "data_utworzenia FROM zfss_zapis WHERE id_firma = :id_firma AND rok = :rok ORDER BY "
                                    "data_zapisu, id",
                                    {Int("id_firma", ACompanyId), Int("rok", AYear)});
    for (; !q->Eof(); q->Next()) {
        TSocialFundEntry e;
        e.Id = IntField(*q, "id");
        e.CompanyId = IntField(*q, "id_firma");
        e.Year = IntField(*q, "rok");
        e.Kind = SocialFundEntryKindFromCode(IntField(*q, "rodzaj"));
        e.EntryDate = DateField(*q, "data_zapisu");
        e.Amount = MoneyField(*q, "kwota");
        e.Description = TextField(*q, "opis");
        e.CreatedBy = TextField(*q, "utworzyl");
        e.CreatedAt = StoreQuery::DateField(*q, "data_utworzenia");
        entries.push_back(e);
    }
    StoreQuery::OrderAsRead(entries, [](const TSocialFundEntry& e) { return std::tuple(e.EntryDate, e.Id); });
    return entries;
}

// Periods, entries and benefits are read whether or not the year is stored. The found flag becomes
// Configured, so an unstored year has no write-off but still counts transfers and benefits.
// Benefits are summed by pay year, and are zero when no row comes back.
TSocialFundSummary TSocialFundRepository::Summary(int32_t ACompanyId, int32_t AYear) {
    TSocialFundYear fund;
    const bool found = FindYear(ACompanyId, AYear, fund);
    const std::vector<TSocialFundFtePeriod> periods = FtePeriods(ACompanyId);
    const Money computed = AverageFte(periods, AYear);
    const Money onJanuary = RoundMoneyToGrosz(Money::FromDouble(FteOn(periods, EncodeDate(AYear, 1, 1))));
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT SUM(kwota) AS razem FROM zfss_swiadczenie WHERE id_firma = :id_firma AND "
                                    "rok_wyplaty = :rok",
                                    {Int("id_firma", ACompanyId), Int("rok", AYear)});
    const Money benefits = q->Eof() ? Money() : MoneyField(*q, "razem");
    return TSocialFundSummary::Make(fund, found, computed, onJanuary, GetEntries(ACompanyId, AYear), benefits);
}

// Looks back one year only, through that year's Summary, whose own opening balance is the stored
// figure.
Money TSocialFundRepository::PreviousBalance(int32_t ACompanyId, int32_t AYear) {
    TSocialFundYear previous;
    if (!FindYear(ACompanyId, AYear - 1, previous) || !previous.CreatesFund) return Money();
    return Summary(ACompanyId, AYear - 1).Balance();
}

Money TSocialFundRepository::BalanceAfter(int32_t ACompanyId, int32_t AYear, Money AAmount) {
    return Summary(ACompanyId, AYear).Balance() - AAmount;
}

// The year comes from AToday, so the reminder always concerns the fund of today's year.
std::string TSocialFundRepository::TransferReminder(int32_t ACompanyId, TDate AToday) {
    return TransferReminderText(Summary(ACompanyId, YearOf(AToday)), AToday);
}

// Returns the per-FTE rate, not the summary's total. A stored rate of zero or less falls back to
// the rate of the known base wage.
Money TSocialFundRepository::BasicWriteOff(int32_t ACompanyId, int32_t AYear) {
    TSocialFundYear fund;
    if (FindYear(ACompanyId, AYear, fund) && fund.WriteOffPerEmployee > Money()) return fund.WriteOffPerEmployee;
    return BasicWriteOffPerEmployee(KnownBaseWage(AYear));
}

// The proposal FindYear returns on a miss has CreatesFund set. The found flag is what keeps
// unstored years out.
void TSocialFundRepository::RequireFundYear(int32_t ACompanyId, int32_t AYear, const std::string& AWhat) {
    TSocialFundYear fund;
    if (!FindYear(ACompanyId, AYear, fund) || !fund.CreatesFund)
        throw EPayrollError(Format(
            "Firma nie tworzy ZFŚS w %d r. - %s wymaga funduszu (zakładka „Fundusz”: zapisz fundusz na rok).", AYear,
            AWhat));
}

// Any contract overlapping the month passes; first and last are filled but only the result is
// used. The refusal adds the note on benefits for former employees.
void TSocialFundRepository::RequireEmploymentInMonth(int32_t ACompanyId, int32_t APersonId, int32_t AYear,
                                                     int32_t AMonth) {
    RequirePersonInCompany(ACompanyId, APersonId);
    for (const TEmploymentContract& contract : Payroll().GetContracts(ACompanyId, APersonId)) {
        TDate first = 0;
        TDate last = 0;
        if (contract.PeriodInMonth(AYear, AMonth, first, last)) return;
    }
    throw EPayrollError(Format("Świadczenia z ZFŚS przyznaje się w programie pracownikom - osoba nie ma umowy o pracę "
                               "w miesiącu listy płac (%s). %s",
                               MonthYearText(AYear, AMonth), RetireeBenefitNote()));
}

// The outputs are reset first, so a false result leaves them empty and false. The query joins
// component, item and list for fund-benefit components sourced from the grant. ORDER BY stan DESC
// reads the highest state first, and only state 2 sets AApproved, so an approved list wins.
bool TSocialFundRepository::GrantPayrollList(int32_t AGrantId, std::string& ANumber, bool& AApproved) {
    ANumber.clear();
    AApproved = false;
    const auto q = StoreQuery::Open(Connection(),
                                    "SELECT l.numer, l.stan FROM lista_plac_skladnik s JOIN lista_plac_pozycja p ON "
                                    "p.id = s.id_lista_plac_pozycja JOIN lista_plac l ON l.id = p.id_lista_plac WHERE "
                                    "s.rodzaj = :rodzaj AND s.id_zrodla = :id_zrodla ORDER BY l.stan DESC",
                                    {Int("rodzaj", PayComponentKindCode(pckSocialBenefit)), Int("id_zrodla", AGrantId)});
    if (q->Eof()) return false;
    ANumber = TextField(*q, "numer");
    AApproved = IntField(*q, "stan") == 2;
    return true;
}

void TSocialFundRepository::RequireNotOnApprovedList(int32_t AGrantId) {
    std::string number;
    bool approved = false;
    if (GrantPayrollList(AGrantId, number, approved) && approved)
        throw EPayrollError(Format(
            "Świadczenie z ZFŚS jest na zatwierdzonej liście płac %s - najpierw cofnij zatwierdzenie listy.", number));
}

// With a list id, the list must exist, belong to the company and be unapproved; its year and month
// then overwrite the pay month. Without one, the given pay month stays and APayrollId stays 0. Any
// of the person's items of that month on an approved list refuses it.
void TSocialFundRepository::ResolvePayrollTarget(int32_t ACompanyId, int32_t APersonId, int32_t& APayrollId,
                                                 int32_t& APayYear, int32_t& APayMonth) {
    if (APayrollId != 0) {
        TPayroll list;
        if (!Payroll().FindPayroll(APayrollId, list) || list.CompanyId != ACompanyId)
            throw EPayrollError("Nie znaleziono listy płac - wybierz listę jeszcze raz.");
        if (list.Status == prsApproved)
            throw EPayrollError(Format(
                "Lista płac %s jest zatwierdzona - świadczenie można rozliczyć na liście roboczej.", list.Number));
        APayYear = list.Year;
        APayMonth = list.Month;
        return;
    }
    for (const TPayrollItem& item : Payroll().GetPersonItems(APersonId))
        if (item.Year == APayYear && item.Month == APayMonth && item.PayrollStatus == prsApproved)
            throw EPayrollError(Format("Lista płac %s za %s z pracownikiem jest zatwierdzona - wskaż listę roboczą albo "
                                       "cofnij zatwierdzenie.",
                                       item.PayrollNumber, MonthYearText(APayYear, APayMonth)));
}

// The answer is cached for the object's lifetime, so a table created later is seen only by a new
// repository object. PreviousTableExists works the same way.
bool TSocialFundRepository::GrantTableExists() {
    if (!FGrantTableChecked) {
        FGrantTableExists = TableExists(Connection(), "zfss_swiadczenie");
        FGrantTableChecked = true;
    }
    return FGrantTableExists;
}

bool TSocialFundRepository::PreviousTableExists() {
    if (!FPreviousTableChecked) {
        FPreviousTableExists = TableExists(Connection(), "zfss_poprzedni_program");
        FPreviousTableChecked = true;
    }
    return FPreviousTableExists;
}
