// Payroll items, writing side: adding a company's contracts or one contract to a list, saving the user's
// hours, notes and components of an item, deleting an item, calculating one in memory, and the warnings
// shown for an item. Every write runs under the approved-results guard of the people it touches.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

constexpr const char* NoListText = "Nie znaleziono listy płac - zapisz najpierw listę.";
constexpr int32_t OvertimeLimitHours = 150;  // a year's, unless agreed otherwise

std::string ContractOnListText(const TEmploymentContract& AContract, const TPayroll& APayroll) {
    return Format("Umowa %s jest już na liście płac %s.", AContract.Number, APayroll.Number);
}

// True when any item carries the contract; an empty list gives false.
bool ListHasContract(const std::vector<TPayrollItem>& AItems, int32_t AContractId) {
    return std::any_of(AItems.begin(), AItems.end(),
                       [&](const TPayrollItem& item) { return item.ContractId == AContractId; });
}

}  // namespace

// Adds one item for each company contract that has days in the list's month and is not on the list
// yet. It returns how many were added. When none qualify, it returns 0 before anything is written.
// It throws when the list is missing or approved.
int32_t TPayrollRepository::AddEmployees(int32_t APayrollId, const std::string& /*AUser*/) {
    TPayroll payroll;
    if (!FindPayroll(APayrollId, payroll)) throw EPayrollError(NoListText);
    if (payroll.Status == prsApproved) throw EPayrollError(ApprovedListText(payroll));
    const std::vector<TPayrollItem> onList = GetItems(APayrollId);
    std::vector<TPayrollItem> added;
    std::vector<int32_t> persons;
    for (const TEmploymentContract& contract : GetContracts(payroll.CompanyId, 0)) {
        TDate first = 0, last = 0;
        if (!contract.PeriodInMonth(payroll.Year, payroll.Month, first, last)) continue;
        if (ListHasContract(onList, contract.Id)) continue;
        added.push_back(TPayrollItem::Make(payroll, contract));
        // Keeps each person once. For example, contracts of persons 7, 7 and 9 give {7, 9}, so a
        // person with two new contracts is passed once to ChangeAndRecalculate.
        if (std::find(persons.begin(), persons.end(), contract.PersonId) == persons.end())
            persons.push_back(contract.PersonId);
    }
    if (added.empty()) return 0;
    // All inserts run inside a single ChangeAndRecalculate call covering every affected person.
    ChangeAndRecalculate(persons, [&] {
        for (const TPayrollItem& item : added) InsertItem(item);
    });
    return int32_t(added.size());
}

// Checks that the list exists and is not approved, and that the contract exists, belongs to the
// list's company and is not on the list yet. It then inserts in a transaction and returns the item
// as read back from the store.
TPayrollItem TPayrollRepository::AddItem(int32_t APayrollId, int32_t AContractId,
                                         const std::string& /*AUser*/) {
    TPayroll payroll;
    if (!FindPayroll(APayrollId, payroll)) throw EPayrollError(NoListText);
    if (payroll.Status == prsApproved) throw EPayrollError(ApprovedListText(payroll));
    TEmploymentContract contract;
    if (!FindContract(AContractId, contract) || contract.CompanyId != payroll.CompanyId)
        throw EPayrollError("Umowa o pracę nie należy do firmy listy płac.");
    if (ListHasContract(GetItems(APayrollId), AContractId))
        throw EPayrollError(ContractOnListText(contract, payroll));
    const TPayrollItem item = TPayrollItem::Make(payroll, contract);
    TPayrollItem result;
    RunInTransaction([&] {
        int32_t id = 0;
        ChangeAndRecalculate({contract.PersonId}, [&] { id = InsertItem(item); });
        // Read back before the commit: an item that cannot be read is not kept.
        if (!FindItem(id, result)) throw EPayrollError("Nie odczytano dodanej pozycji listy płac.");
    });
    return result;
}

// Checks the list, the item's own validation and the contract's company. A stored item must still
// exist on the same list with the same contract. A new item's contract must not already be on the
// list. On success AItem is replaced by the stored item. On any throw it keeps the caller's
// values, because all work is done on a copy.
void TPayrollRepository::SaveItem(TPayrollItem& AItem, const std::string& /*AUser*/) {
    TPayroll payroll;
    if (!FindPayroll(AItem.PayrollId, payroll)) throw EPayrollError("Nie znaleziono listy płac pozycji.");
    if (payroll.Status == prsApproved) throw EPayrollError(ApprovedListText(payroll));
    const TPayrollValidationResult valid = ValidatePayrollItem(AItem);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    TEmploymentContract contract;
    if (!FindContract(AItem.ContractId, contract) || contract.CompanyId != payroll.CompanyId)
        throw EPayrollError("Umowa o pracę pozycji nie należy do firmy listy płac.");

    TPayrollItem item = AItem;
    // PersonId always comes from the contract, whatever the caller passed.
    item.PersonId = contract.PersonId;
    if (item.Id != 0) {
        TPayrollItem stored;
        if (!FindItem(item.Id, stored) || stored.PayrollId != item.PayrollId)
            throw EPayrollError("Nie znaleziono pozycji listy płac - mogła zostać usunięta.");
        if (stored.ContractId != item.ContractId)
            throw EPayrollError(
                "Umowy pozycji listy płac nie można zmienić - usuń pozycję i dodaj pracownika.");
    } else if (ListHasContract(GetItems(payroll.Id), item.ContractId)) {
        throw EPayrollError(ContractOnListText(contract, payroll));
    }

    // Hours are manual only when they differ from what the schedule and absences give the hourly item.
    item.ManualHours = false;
    // Only an hourly contract with hours above zero can have manual hours. For example, 160
    // entered against 168 calculated sets the flag, while entering 168 clears it. Non-hourly items
    // and zero hours always store false.
    if (contract.PayKind == epkHourly && item.WorkHours > Money()) {
        TPayrollItem calculated = item;
        calculated.Year = payroll.Year;
        calculated.Month = payroll.Month;
        calculated.PaymentDate = payroll.PaymentDate;
        // Calculate works on a copy that uses the list's period; only its WorkHours is compared,
        // and the rest is discarded.
        Calculate(calculated);
        item.ManualHours = item.WorkHours != calculated.WorkHours;
    }

    TPayrollItem saved;
    RunInTransaction([&] {
        ChangeAndRecalculate({item.PersonId}, [&] {
            // A new item goes through InsertItem, which also writes its components. An existing
            // item gets only the user-editable columns updated before its components are
            // rewritten.
            if (item.Id == 0) {
                item.Id = InsertItem(item);
                return;
            }
            StoreQuery::Exec(
                FConnection,
                "UPDATE lista_plac_pozycja SET godziny_pracy = :godziny_pracy, uwagi = :uwagi, "
                "nadgodziny_50 = :nadgodziny_50, nadgodziny_100 = :nadgodziny_100, godziny_nocne = "
                ":godziny_nocne, godziny_reczne = :godziny_reczne WHERE id = :id",
                {Currency("godziny_pracy", item.WorkHours), TextOrNull("uwagi", Trim(item.Notes)),
                 Currency("nadgodziny_50", item.Overtime50), Currency("nadgodziny_100", item.Overtime100),
                 Currency("godziny_nocne", item.NightHours), Flag("godziny_reczne", item.ManualHours),
                 Int("id", item.Id)});
            // The components are deleted and reinserted from item.Components, so the list passed
            // in is the item's whole set.
            WriteItemComponents(item);
        });
        // Read back before the commit: an item that cannot be read is not kept.
        if (!FindItem(item.Id, saved)) throw EPayrollError("Nie odczytano zapisanej pozycji listy płac.");
    });
    AItem = saved;
}

// Returns without error when the item or its list is not found; it throws only for an approved
// list.
void TPayrollRepository::DeleteItem(int32_t AId) {
    TPayrollItem item;
    if (!FindItem(AId, item)) return;
    TPayroll payroll;
    if (!FindPayroll(item.PayrollId, payroll)) return;
    if (payroll.Status == prsApproved) throw EPayrollError(ApprovedListText(payroll));
    ChangeAndRecalculate({item.PersonId}, [&] {
        // The component and deduction rows of the item are deleted before the item row itself.
        for (const char* sql : {"DELETE FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = :id",
                                "DELETE FROM lista_plac_potracenie WHERE id_lista_plac_pozycja = :id",
                                "DELETE FROM lista_plac_pozycja WHERE id = :id"})
            StoreQuery::Exec(FConnection, sql, {Int("id", item.Id)});
    });
}

// Takes the period, accident rate, number and status from the list when it is found; otherwise the
// item's own values stay. A missing contract throws. The person's items, bills and absence days
// are gathered and handed to CalculateWith, while the TCalcMemoScope on *this lives until
// CalculateWith returns.
void TPayrollRepository::Calculate(TPayrollItem& AItem) {
    TPayroll payroll;
    if (FindPayroll(AItem.PayrollId, payroll)) {
        AItem.Year = payroll.Year;
        AItem.Month = payroll.Month;
        AItem.PaymentDate = payroll.PaymentDate;
        AItem.AccidentRate = payroll.AccidentRate;
        AItem.PayrollNumber = payroll.Number;
        AItem.PayrollStatus = payroll.Status;
    }
    TEmploymentContract contract;
    if (!FindContract(AItem.ContractId, contract))
        throw EPayrollError("Nie znaleziono umowy o pracę pozycji listy płac.");
    const TCalcMemoScope memo(*this);
    // These are all of the person's items, not only this contract's, and they are also what the
    // absence days are computed from.
    const std::vector<TPayrollItem> items = GetPersonItems(contract.PersonId);
    const TContractBills bills = PersonBills(contract.PersonId);
    const std::vector<TAbsenceDay> days =
        ComputeAbsenceDays(contract.PersonId, items, PersonAbsences(contract.PersonId));
    CalculateWith(AItem, items, bills, true, days);
}

// Returns no warnings when the contract is missing, FRates is absent or Year is 0. An
// EPayrollError from the rule checks becomes the first text, and the later checks still append
// theirs.
std::vector<std::string> TPayrollRepository::ItemWarnings(const TPayrollItem& AItem) {
    std::vector<std::string> result;
    TEmploymentContract contract;
    if (!FindContract(AItem.ContractId, contract) || !FRates || AItem.Year == 0) return result;
    try {
        const std::vector<TEmploymentChange> changes = GetChanges(contract.Id);
        const TPayrollRates rates = RatesOn(EncodeDate(AItem.Year, AItem.Month, 1));
        result = PayrollItemWarnings(AItem, contract, changes, rates);
    } catch (const EPayrollError& e) {
        result = {e.what()};
    }

    Money overtime = AItem.Overtime50 + AItem.Overtime100;
    // Other items are matched by Id, so the stored copy of this item is not counted twice. For
    // example, 60 + 40 here, 50 on another item of that year and an opening of 10 give 160, which
    // is above 150 and warns; exactly 150 does not.
    for (const TPayrollItem& other : GetPersonItems(contract.PersonId))
        if (other.Id != AItem.Id && other.Year == AItem.Year)
            overtime += other.Overtime50 + other.Overtime100;
    for (const TPayrollOpening& opening : PersonOpenings(contract.PersonId))
        if (opening.Year == AItem.Year) overtime += opening.OvertimeHours;
    if (overtime > Money(OvertimeLimitHours))
        result.push_back(
            Format("Godziny nadliczbowe pracownika w %d r.: %s - ponad limit 150 godz. (art. 151 § 3 "
                   "KP; inny limit tylko z układu, regulaminu pracy albo umowy).",
                   AItem.Year, FormatCurr("0.##", overtime)));

    // For example, 5000 maternity plus 1000 top-up is 6000; a pension base of 4200 warns with 4200
    // shown instead of 6000.
    const Money maternity = AItem.Maternity + AItem.ParentalTopUp;
    if (AItem.Maternity > Money() && AItem.MaternityPensionBase < maternity)
        result.push_back(
            Format("Zasiłek macierzyński: podstawa składek emerytalnej i rentowych z budżetu państwa "
                   "%s zamiast %s - przekroczona roczna podstawa (30-krotność; raport RCA 12 40 00).",
                   MoneyText(AItem.MaternityPensionBase), MoneyText(maternity)));

    if (AItem.PpkBase > Money() && AItem.PaymentDate != 0) {
        const TPpkRates ppk = PpkRatesOn(contract.PersonId, DateOf(AItem.PaymentDate));
        // Warns when a reduced employee rate (below 2) is active but the stored PpkEmployee
        // differs from what that rate gives on PpkBase.
        if (ppk.Active && ppk.EmployeeBasic < Money(2) &&
            ApplyPercentRate(AItem.PpkBase, ppk.EmployeeBasic) != AItem.PpkEmployee)
            result.push_back(
                Format("PPK: obniżona wpłata podstawowa %s%% nie przysługuje - wynagrodzenie wypłacone "
                       "w miesiącu ponad 1,2 minimalnego; naliczono 2%% (art. 27 ust. 5 ustawy o PPK).",
                       FormatCurr("0.##", ppk.EmployeeBasic)));
    }

    // Each registered provider's texts follow the built-in warnings, in the order
    // ItemWarningProviders returns them.
    for (const TPayrollItemWarningProviderItem& provider : ItemWarningProviders()) {
        const std::vector<std::string> texts = provider.Entry(*this, AItem, contract);
        result.insert(result.end(), texts.begin(), texts.end());
    }
    return result;
}

// Inserts the item row, then its components under the new id, and returns that id; the caller's
// item keeps its old Id.
int32_t TPayrollRepository::InsertItem(const TPayrollItem& AItem) {
    TPayrollItem item = AItem;
    item.Id = InsertAndGetId(
        std::string("INSERT INTO lista_plac_pozycja (id_lista_plac, id_umowa_o_prace, id_umowa_wykonawca, "
                    "godziny_pracy, uwagi, nadgodziny_50, nadgodziny_100, godziny_nocne, godziny_reczne)") +
            std::string(InsertIdClause()) +
            " VALUES (:id_lista_plac, :id_umowa_o_prace, :id_umowa_wykonawca, :godziny_pracy, :uwagi, "
            ":nadgodziny_50, :nadgodziny_100, :godziny_nocne, :godziny_reczne)",
        {Int("id_lista_plac", item.PayrollId), Int("id_umowa_o_prace", item.ContractId),
         Int("id_umowa_wykonawca", item.PersonId), Currency("godziny_pracy", item.WorkHours),
         TextOrNull("uwagi", Trim(item.Notes)), Currency("nadgodziny_50", item.Overtime50),
         Currency("nadgodziny_100", item.Overtime100), Currency("godziny_nocne", item.NightHours),
         Flag("godziny_reczne", item.ManualHours)});
    WriteItemComponents(item);
    return item.Id;
}

// Replaces every component row of the item. Orders run 1, 2, 3, … in Components order, and z_umowy
// follows c.Auto. An empty Components leaves the item with no rows.
void TPayrollRepository::WriteItemComponents(const TPayrollItem& AItem) {
    StoreQuery::Exec(FConnection, "DELETE FROM lista_plac_skladnik WHERE id_lista_plac_pozycja = :id",
                     {Int("id", AItem.Id)});
    int32_t order = 0;
    for (const TPayComponent& c : AItem.Components)
        StoreQuery::Exec(
            FConnection,
            "INSERT INTO lista_plac_skladnik (id_lista_plac_pozycja, rodzaj, nazwa, kwota, staly, zus, pit, "
            "chorobowe, z_umowy, kolejnosc, okres_premii, za_okres_od, za_okres_do, id_zrodla, bez_wyplaty, "
            "zfss_zwolnienie) VALUES (:id_lista_plac_pozycja, :rodzaj, :nazwa, :kwota, :staly, :zus, :pit, "
            ":chorobowe, :z_umowy, :kolejnosc, :okres_premii, :za_okres_od, :za_okres_do, :id_zrodla, "
            ":bez_wyplaty, :zfss_zwolnienie)",
            {Int("id_lista_plac_pozycja", AItem.Id), Int("rodzaj", PayComponentKindCode(c.Kind)),
             TextOrNull("nazwa", Trim(c.Name)), Currency("kwota", RoundMoneyToGrosz(c.Amount)),
             Flag("staly", c.Fixed), Flag("zus", c.Zus), Flag("pit", c.Pit),
             Flag("chorobowe", c.SicknessBase), Flag("z_umowy", c.Auto), Int("kolejnosc", ++order),
             Int("okres_premii", BonusPeriodCode(c.BonusPeriod)), Date("za_okres_od", c.ForFrom),
             Date("za_okres_do", c.ForTo), Int("id_zrodla", c.SourceId), Flag("bez_wyplaty", c.NoPayout),
             Flag("zfss_zwolnienie", c.SocialExempt)});
}
