// The month's PPK payments of TPayrollRepository, the three monthly PPK files built from the stored data,
// and the PPK notices of a company.
#include <algorithm>
#include <map>
#include <set>
#include <utility>

#include "core/Format.h"
#include "payroll/repository/uPayrollRepository.h"
#include "payroll/repository/uPpkRefunds.h"
#include "users/uCompanyRepository.h"

namespace {

// A month as one number, so that person-and-month keys order and compare simply.
int32_t MonthKey(TDateTime ADate) {
    return YearOf(ADate) * 12 + MonthOf(ADate) - 1;
}

// Civil-law work is employment for the enrolment rules when a bill of it is insured: each mandate that is
// not cancelled and has an obligatorily insured bill, as a contract from its start (fixed-term to its end).
std::vector<TEmploymentContract> InsuredMandates(int32_t ACompanyId, const TCivilContracts& AContracts,
                                                 const TContractBills& ABills) {
    std::set<int32_t> insured;
    for (const TContractBill& bill : ABills)
        if (bill.Insurance == ciObligatory) insured.insert(bill.ContractId);
    std::vector<TEmploymentContract> result;
    for (const TCivilContract& mandate : AContracts) {
        if (mandate.Kind != ckMandate || mandate.Status == cstCancelled || insured.count(mandate.Id) == 0)
            continue;
        TEmploymentContract contract =
            TEmploymentContract::Make(ACompanyId, mandate.PersonId, mandate.StartDate);
        if (mandate.EndDate != 0) {
            contract.Kind = ekFixedTerm;
            contract.EndDate = mandate.EndDate;
        }
        result.push_back(contract);
    }
    return result;
}

}  // namespace

TPpkMonth TPayrollRepository::PpkMonth(int32_t ACompanyId, int32_t AYear, int32_t AMonth) {
    const std::vector<TPayrollItem> items = GetCompanyItems(ACompanyId, AYear);
    const TContractBills bills = Persons().GetBills(ACompanyId, TContractBillFilter::ForMonth(AYear, AMonth));
    const TPpkExclusions exclusions = RefundExclusions(LoadCompanyRefunds(Connection(), ACompanyId));
    TPpkMonth month =
        TPpkCalc::BuildMonth(items, bills, GetPpkSettings(ACompanyId), AYear, AMonth, exclusions);
    // Stable, so that lines equal in name and item id (the bills of one person) keep the built order.
    std::stable_sort(month.Lines.begin(), month.Lines.end(),
                     [](const TPpkMonthLine& a, const TPpkMonthLine& b) {
                         return NameOrderLess(a.PersonName, a.ItemId, b.PersonName, b.ItemId);
                     });
    return month;
}

namespace {

TCompany CompanyOrRaise(TCompanyRepository& ACompanies, int32_t ACompanyId) {
    TCompany company;
    if (!ACompanies.FindById(ACompanyId, company)) throw EPayrollError("Nie znaleziono firmy.");
    return company;
}

}  // namespace

TPpkFile TPayrollRepository::PpkFile(int32_t ACompanyId, int32_t AYear, int32_t AMonth, int32_t AGroupIndex) {
    const TCompany company = CompanyOrRaise(Companies(), ACompanyId);
    const TPpkMonth month = PpkMonth(ACompanyId, AYear, AMonth);
    return TPpkFileBuilder::Contributions(month, AGroupIndex, Persons().GetPersons(ACompanyId, true),
                                          GetPpkSettings(ACompanyId), company);
}

std::vector<TPpkRegistrationFile> TPayrollRepository::PpkRegistrationFiles(int32_t ACompanyId, int32_t AYear,
                                                                           int32_t AMonth) {
    const TCompany company = CompanyOrRaise(Companies(), ACompanyId);
    return TPpkFileBuilder::Registrations(AYear, AMonth, GetPpkMembers(ACompanyId, 0),
                                          Persons().GetPersons(ACompanyId, true), GetPpkSettings(ACompanyId),
                                          GetContracts(ACompanyId, 0), company);
}

std::vector<TPpkDeclarationFile> TPayrollRepository::PpkDeclarationFiles(int32_t ACompanyId, int32_t AYear,
                                                                         int32_t AMonth) {
    const TCompany company = CompanyOrRaise(Companies(), ACompanyId);
    return TPpkFileBuilder::Declarations(AYear, AMonth, GetPpkMembers(ACompanyId, 0),
                                         Persons().GetPersons(ACompanyId, true), GetPpkSettings(ACompanyId),
                                         company);
}

std::vector<TPpkNotice> TPayrollRepository::PpkNotices(int32_t ACompanyId, TDate AToday) {
    const std::vector<TPpkSettings> settings = GetPpkSettings(ACompanyId);
    std::vector<TEmploymentContract> contracts = GetContracts(ACompanyId, 0);
    const std::vector<TEmploymentContract> mandates =
        InsuredMandates(ACompanyId, Persons().GetContracts(ACompanyId, 0, 0),
                        Persons().GetBills(ACompanyId, TContractBillFilter()));
    contracts.insert(contracts.end(), mandates.begin(), mandates.end());
    std::vector<TPpkNotice> notices = TPpkCalc::Notices(contracts, GetEmployees(ACompanyId, true),
                                                        GetPpkMembers(ACompanyId, 0), settings, AToday);

    // The employer's contributions taxed in the month after the payment are income that only a payout of
    // that month can carry; without one the user has to account for it by hand. The same refunds leave
    // the income out here as in the item calculation.
    const std::vector<TPayrollItem> items = GetCompanyItems(ACompanyId, 0);
    const TPpkExclusions exclusions = RefundExclusions(LoadCompanyRefunds(Connection(), ACompanyId));
    std::set<std::pair<int32_t, int32_t>> paidMonths;     // person, month key
    std::map<std::pair<int32_t, int32_t>, Money> income;  // person, month key: employer contributions
    for (const TPayrollItem& item : items) {
        paidMonths.insert({item.PersonId, MonthKey(item.PaymentDate)});
        if (!exclusions.HasItem(item.Id))
            income[{item.PersonId, MonthKey(item.PaymentDate)}] += item.PpkEmployerTotal();
    }
    const TDate currentMonth = StartOfTheMonth(AToday);
    const TDate firstMonth = DateOf(IncMonth(currentMonth, -12));
    std::set<std::pair<int32_t, int32_t>> noticed;
    for (const TPayrollItem& item : items) {
        if (item.PpkEmployerTotal() <= Money() || exclusions.HasItem(item.Id)) continue;
        if (PpkSettingsOn(settings, item.PaymentDate).IncomeMoment != pimNextMonth) continue;
        const TDate incomeMonth = DateOf(IncMonth(StartOfTheMonth(item.PaymentDate), 1));
        if (incomeMonth >= currentMonth || incomeMonth < firstMonth) continue;
        const std::pair<int32_t, int32_t> key{item.PersonId, MonthKey(incomeMonth)};
        if (paidMonths.count(key) != 0 || !noticed.insert(key).second) continue;
        TPpkNotice notice;
        notice.PersonId = item.PersonId;
        notice.PersonName = item.PersonName;
        notice.Kind = pnkIncome;
        notice.Date = EndOfTheMonth(incomeMonth);
        notice.Text = Format(
            "Wpłaty PPK pracodawcy z wynagrodzeń wypłaconych w %s (%s) - brak wypłaty w %s: przychód "
            "pracownika "
            "bez pobranej zaliczki (nie trafia do listy płac ani PIT-11 z programu) - uwzględnij go ręcznie.",
            MonthYearText(YearOf(item.PaymentDate), MonthOf(item.PaymentDate)),
            MoneyText(income[{item.PersonId, MonthKey(item.PaymentDate)}]),
            MonthYearText(YearOf(incomeMonth), MonthOf(incomeMonth)));
        notices.push_back(notice);
    }
    return notices;
}
