// Writing employment contracts and their changes of terms. Every refusal comes before the transaction; the
// write and the recalculation of the person share one transaction. Approved lists keep their stored results
// without a snapshot: the recalculation touches open lists only.
#include <algorithm>

#include "core/Format.h"
#include "core/Text.h"
#include "payroll/repository/uPayComponentCatalog.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Flag;
using StoreQuery::Int;
using StoreQuery::IntField;
using StoreQuery::TextOrNull;
using StoreQuery::TParam;

namespace {

// Saves and deletes employment contracts and their changes of terms. Each write method normalizes
// its input and checks it against the store (validation, company, version, list items, duplicate
// numbers or dates), throwing EPayrollError or EPayrollConflictError. Only then does it write
// inside RunInTransaction, recalculate the affected person with RecalculatePerson and, for saves,
// read the stored record back into the caller's object. ContractParams and ChangeParams give
// insert and update one shared column list. ContractMissing is the refusal used when an id is
// unknown or belongs to another company.
const char* const ContractMissing = "Nie znaleziono umowy o pracę - mogła zostać usunięta.";

// The mapped columns an insert and an update both write, named as their columns.
std::vector<TParam> ContractParams(const TEmploymentContract& c) {
    // The company id is not in this list: an insert puts it in front, and an update never writes
    // it, so a stored contract never changes company.
    return {
        Int("id_umowa_wykonawca", c.PersonId),
        TextOrNull("numer", c.Number),
        Int("rodzaj", EmploymentKindCode(c.Kind)),
        Date("data_zawarcia", c.ConclusionDate),
        Date("data_rozpoczecia", c.StartDate),
        Date("data_zakonczenia", c.EndDate),
        TextOrNull("stanowisko", c.Position),
        Int("etat_licznik", c.WorkTimeNumerator),
        Int("etat_mianownik", c.WorkTimeDenominator),
        Int("sposob_wynagrodzenia", EmploymentPayKindCode(c.PayKind)),
        Currency("wynagrodzenie", c.MonthlySalary),
        Currency("stawka_godzinowa", c.HourlyRate),
        Int("koszty", EmploymentCostsKindCode(c.CostsKind)),
        Int("prawa_autorskie", c.CopyrightPercent),
        TextOrNull("uwagi", c.Notes),
        Date("ubezpieczenie_chorobowe_od", c.SicknessInsuredFrom),
        Flag("bez_okresu_wyczekiwania", c.NoWaitingPeriod),
        Int("dni_chorobowe_poprzednio", c.PreviousSickDays),
        Int("staz_przed_umowa", c.PriorExperienceMonths),
        Int("wyksztalcenie", EducationLevelCode(c.Education)),
        Flag("pierwsza_praca", c.FirstJob),
        Int("system_czasu_pracy", WorkTimeSystemCode(c.WorkTimeSystem)),
        Int("okres_rozliczeniowy", c.SettlementMonths),
        Flag("praca_nocna_8", c.LimitedNightWork),
        TextOrNull("kod_zawodu", c.OccupationCode),
        TextOrNull("rozwiazanie_tryb", c.TerminationModeCode),
        TextOrNull("rozwiazanie_podstawa", c.TerminationLegalCode),
        TextOrNull("rozwiazanie_podstawa_opis", c.TerminationLegalText),
        Int("rozwiazanie_strona", c.TerminationInitiatedBy),
        Flag("warunki_szczegolne", c.SpecialConditions),
        Date("zwolnienie_fp_do", c.FundsExemptTo),
        TextOrNull("miejsce_pracy", c.WorkPlace),
    };
}

// The contract id is added only on insert, so an update never moves a change to another contract.
std::vector<TParam> ChangeParams(const TEmploymentChange& c) {
    return {
        Date("obowiazuje_od", c.ValidFrom),
        TextOrNull("stanowisko", c.Position),
        Int("etat_licznik", c.WorkTimeNumerator),
        Int("etat_mianownik", c.WorkTimeDenominator),
        Currency("wynagrodzenie", c.MonthlySalary),
        Currency("stawka_godzinowa", c.HourlyRate),
        TextOrNull("uwagi", c.Notes),
    };
}

}  // namespace

// True when any payroll item refers to the contract; SaveContract and DeleteContract refuse based
// on it.
bool TPayrollRepository::ContractHasItems(int32_t AContractId) {
    return StoreQuery::Scalar(FConnection,
                              "SELECT COUNT(*) FROM lista_plac_pozycja WHERE id_umowa_o_prace = :id",
                              {Int("id", AContractId)}) > 0;
}

void TPayrollRepository::SaveContract(TEmploymentContract& AContract, const std::string& AUser) {
    // The work is done on a normalized copy; the caller's object is replaced only at the end, with
    // the record read back.
    TEmploymentContract c = AContract.Normalized();
    // Checked as the columns keep them: a pay that rounds to 0.00 would be stored as none.
    c.MonthlySalary = RoundMoneyToGrosz(c.MonthlySalary);
    c.HourlyRate = RoundMoneyToGrosz(c.HourlyRate);
    const TPayrollValidationResult valid = ValidateEmploymentContract(c);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    // The person must exist and belong to the contract's company, for new and stored contracts
    // alike.
    TContractPerson person;
    if (!FPersons->FindPerson(c.PersonId, person) || person.CompanyId != c.CompanyId)
        throw EPayrollError("Pracownik umowy nie należy do firmy.");

    TEmploymentContract stored;
    if (c.Id != 0) {
        // The company of a stored contract never changes: another company's contract is not this caller's.
        if (!FindContract(c.Id, stored) || stored.CompanyId != c.CompanyId)
            throw EPayrollError(ContractMissing);
        // This early version check names the last editor. A save made after it is caught by the
        // version condition of the UPDATE inside the transaction.
        if (stored.Version != c.Version)
            throw EPayrollConflictError(Format(
                "Umowę %s zmienił w międzyczasie inny użytkownik (%s) - zamknij okno i otwórz ją ponownie.",
                stored.Number, stored.ModifiedBy));
        // Person and pay kind are fixed once items use the contract; other fields may still
        // change.
        if ((stored.PersonId != c.PersonId || stored.PayKind != c.PayKind) && ContractHasItems(c.Id))
            throw EPayrollError(
                "Umowa jest na listach płac - pracownika i sposobu wynagradzania nie można zmienić (zmianę "
                "warunków wpisz jako zmianę od dnia).");
    }
    // A new contract has id 0, so GetChanges returns nothing. For a stored one, a start date moved
    // onto or past a change's day is refused; a change on the 1st with a start on the 1st already
    // fails because of <=.
    for (const TEmploymentChange& change : GetChanges(c.Id))
        if (DateOf(change.ValidFrom) <= DateOf(c.StartDate))
            throw EPayrollError(
                "Umowa ma zmianę warunków obowiązującą przed dniem rozpoczęcia albo w tym dniu - popraw datę "
                "zmiany.");
    // Numbers are unique per company; id <> :id excludes the contract itself, and with id 0 it
    // excludes nothing.
    if (StoreQuery::Scalar(
            FConnection,
            "SELECT COUNT(*) FROM umowa_o_prace WHERE id_firma = :id_firma AND numer = :numer AND "
            "id <> :id",
            {Int("id_firma", c.CompanyId), TextOrNull("numer", c.Number), Int("id", c.Id)}) > 0)
        throw EPayrollError(Format("Umowa o numerze %s już jest - zmień numer.", c.Number));

    // One clock stamp serves both the created and the modified fields of an insert.
    const TDateTime stamp = FClock();
    const std::string user = Trim(AUser);
    TEmploymentContract saved;
    RunInTransaction([&] {
        std::vector<TParam> params = ContractParams(c);
        if (c.Id != 0) {
            // The version is raised in SQL, and the WHERE on id and old version makes a concurrent
            // save update zero rows, which is reported as a conflict.
            std::string sql =
                "UPDATE umowa_o_prace SET " + ParamColumns(params, clAssignments) +
                ", zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja + 1 "
                "WHERE id = :id AND wersja = :wersja";
            params.push_back(TextOrNull("zmienil", user));
            params.push_back(Date("data_modyfikacji", stamp));
            params.push_back(Int("id", c.Id));
            params.push_back(Int("wersja", c.Version));
            if (StoreQuery::Exec(FConnection, sql, params) == 0)
                throw EPayrollConflictError(Format(
                    "Umowę %s zmienił w międzyczasie inny użytkownik - zamknij okno i otwórz ją ponownie.",
                    c.Number));
        } else {
            // An insert puts the company id first and starts the version at 0, so the next save
            // must carry 0.
            params.insert(params.begin(), Int("id_firma", c.CompanyId));
            params.push_back(TextOrNull("utworzyl", user));
            params.push_back(Date("data_utworzenia", stamp));
            params.push_back(TextOrNull("zmienil", user));
            params.push_back(Date("data_modyfikacji", stamp));
            // c.Id receives the new id here, and both the recalculation and the read-back below
            // use it.
            c.Id = InsertAndGetId("INSERT INTO umowa_o_prace (" + ParamColumns(params, clNames) + ", wersja)" +
                                      std::string(InsertIdClause()) + " VALUES (" +
                                      ParamColumns(params, clValues) + ", 0)",
                                  params);
        }
        // The contract's person is recalculated, and when an existing contract moved to another
        // person, the former person is recalculated too.
        RecalculatePerson(c.PersonId, 0, true);
        if (stored.Id != 0 && stored.PersonId != c.PersonId) RecalculatePerson(stored.PersonId, 0, true);
        // Read back inside the transaction, so that no error can follow a committed write.
        if (!FindContract(c.Id, saved)) throw EPayrollError("Nie odczytano zapisanej umowy o pracę.");
    });
    // The caller receives the stored record with its id, version and stamps.
    AContract = saved;
}

void TPayrollRepository::DeleteContract(int32_t AId) {
    TEmploymentContract c;
    // An unknown id is not an error: there is simply nothing to delete or recalculate.
    if (!FindContract(AId, c)) return;
    if (ContractHasItems(AId))
        throw EPayrollError(
            Format("Umowa %s jest na listach płac - nie można jej usunąć (można wpisać datę zakończenia).",
                   c.Number));
    // Changes and contract components are deleted before the contract row itself, and the person
    // is recalculated in the same transaction.
    RunInTransaction([&] {
        StoreQuery::Exec(FConnection, "DELETE FROM umowa_o_prace_zmiana WHERE id_umowa_o_prace = :id",
                         {Int("id", AId)});
        TPayComponentCatalog::DeleteContractComponents(FConnection, AId);
        StoreQuery::Exec(FConnection, "DELETE FROM umowa_o_prace WHERE id = :id", {Int("id", AId)});
        RecalculatePerson(c.PersonId, 0, true);
    });
}

void TPayrollRepository::SaveChange(TEmploymentChange& AChange, const std::string& AUser) {
    TEmploymentChange z = AChange;
    z.ValidFrom = DateOf(z.ValidFrom);
    z.Position = Trim(z.Position);
    z.Notes = Trim(z.Notes);
    TEmploymentContract contract;
    if (!FindContract(z.ContractId, contract))
        throw EPayrollError("Nie znaleziono umowy o pracę - zapisz najpierw umowę.");
    // Only the amount matching the contract's pay kind is kept; the other is zeroed before
    // rounding and validation.
    if (contract.PayKind == epkMonthly)
        z.HourlyRate = Money();
    else
        z.MonthlySalary = Money();
    z.MonthlySalary = RoundMoneyToGrosz(z.MonthlySalary);  // checked as the columns keep them
    z.HourlyRate = RoundMoneyToGrosz(z.HourlyRate);
    const TPayrollValidationResult valid = ValidateEmploymentChange(z, contract);
    if (!valid.Valid) throw EPayrollError(valid.Message);
    const std::vector<TEmploymentChange> changes = GetChanges(z.ContractId);
    // An id that is not among the contract's changes would rewrite another contract's change, or nothing.
    if (z.Id != 0 && std::none_of(changes.begin(), changes.end(),
                                  [&](const TEmploymentChange& x) { return x.Id == z.Id; }))
        throw EPayrollError("Nie znaleziono zmiany warunków umowy - mogła zostać usunięta.");
    // One change per day per contract; the change being edited is excluded by its own id.
    for (const TEmploymentChange& x : changes)
        if (x.Id != z.Id && DateOf(x.ValidFrom) == z.ValidFrom)
            throw EPayrollError("Zmiana warunków od tego dnia już jest - popraw ją zamiast dodawać nową.");

    const TDateTime stamp = FClock();
    TEmploymentChange saved;
    RunInTransaction([&] {
        std::vector<TParam> params = ChangeParams(z);
        // An update matches by id only and leaves the creator, the creation stamp and the contract
        // id as stored.
        if (z.Id != 0) {
            const std::string sql =
                "UPDATE umowa_o_prace_zmiana SET " + ParamColumns(params, clAssignments) + " WHERE id = :id";
            params.push_back(Int("id", z.Id));
            StoreQuery::Exec(FConnection, sql, params);
        } else {
            params.insert(params.begin(), Int("id_umowa_o_prace", z.ContractId));
            params.push_back(TextOrNull("utworzyl", Trim(AUser)));
            params.push_back(Date("data_utworzenia", stamp));
            z.Id = InsertAndGetId("INSERT INTO umowa_o_prace_zmiana (" + ParamColumns(params, clNames) + ")" +
                                      std::string(InsertIdClause()) + " VALUES (" +
                                      ParamColumns(params, clValues) + ")",
                                  params);
        }
        // The saved change is found again by scanning the contract's changes for its id, and a
        // miss throws inside the transaction.
        RecalculatePerson(contract.PersonId, 0, true);
        for (const TEmploymentChange& x : GetChanges(z.ContractId))
            if (x.Id == z.Id) saved = x;
        if (saved.Id == 0) throw EPayrollError("Nie odczytano zapisanej zmiany warunków umowy.");
    });
    AChange = saved;
}

void TPayrollRepository::DeleteChange(int32_t AId) {
    int32_t person = 0;
    {
        // The person is read through the join with the contract; an unknown change returns before
        // any transaction, and the query closes before the write starts.
        auto q =
            StoreQuery::Open(FConnection,
                             "SELECT z.id_umowa_o_prace, u.id_firma, u.id_umowa_wykonawca FROM "
                             "umowa_o_prace_zmiana z JOIN umowa_o_prace u ON u.id = z.id_umowa_o_prace WHERE "
                             "z.id = :id",
                             {Int("id", AId)});
        if (q->Eof()) return;
        person = IntField(*q, "id_umowa_wykonawca");
    }
    RunInTransaction([&] {
        StoreQuery::Exec(FConnection, "DELETE FROM umowa_o_prace_zmiana WHERE id = :id", {Int("id", AId)});
        // The person is recalculated after the change's row is gone, in the same transaction.
        RecalculatePerson(person, 0, true);
    });
}
