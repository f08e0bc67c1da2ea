// Writing manual leave adjustments: rows are added or deleted, never updated, and the person's items are
// recalculated from the adjustment's year under the approved-results guard in the same transaction.
#include "core/Text.h"
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Currency;
using StoreQuery::Date;
using StoreQuery::Int;
using StoreQuery::TextOrNull;

void TPayrollRepository::AddLeaveAdjustment(TLeaveAdjustment& AAdjustment, const std::string& AUser) {
    TLeaveAdjustment a = AAdjustment;
    TContractPerson person;
    if (!FPersons->FindPerson(a.PersonId, person) || person.CompanyId != a.CompanyId)
        throw EPayrollError("Wybierz pracownika firmy.");
    if (a.Year < 2000 || a.Year > 2100) throw EPayrollError("Podaj rok korekty urlopu.");
    // Checked as the column keeps it: hours that round to 0.00 would store no adjustment at all.
    a.Hours = RoundMoneyToDecimals(a.Hours, 2);
    if (a.Hours == Money() || a.Hours > Money(1000) || a.Hours < Money(-1000))
        throw EPayrollError("Korekta urlopu: godziny różne od zera, najwyżej 1000 (ujemne - zmniejszenie).");
    a.Description = Trim(a.Description);
    if (a.Description.empty())
        throw EPayrollError("Podaj opis korekty (np. urlop zaległy z poprzedniego programu).");
    if (Utf16Length(a.Description) > 200) throw EPayrollError("Opis korekty - najwyżej 200 znaków.");

    const TDateTime stamp = FClock();
    TLeaveAdjustment saved;
    RunInTransaction([&] {
        ChangeAndRecalculate(
            {a.PersonId},
            [&] {
                a.Id = InsertAndGetId(
                    std::string(
                        "INSERT INTO urlop_korekta (id_firma, id_umowa_wykonawca, rok, godziny, opis, "
                        "utworzyl, data_utworzenia)") +
                        std::string(InsertIdClause()) +
                        " VALUES (:id_firma, :id_umowa_wykonawca, :rok, :godziny, :opis, :utworzyl, "
                        ":data_utworzenia)",
                    {Int("id_firma", a.CompanyId), Int("id_umowa_wykonawca", a.PersonId), Int("rok", a.Year),
                     Currency("godziny", a.Hours), TextOrNull("opis", a.Description),
                     TextOrNull("utworzyl", Trim(AUser)), Date("data_utworzenia", stamp)});
            },
            EncodeDate(a.Year, 1, 1));
        // Read back inside the transaction, so that no error can follow a committed write.
        if (!FindLeaveAdjustment(a.Id, saved)) throw EPayrollError("Nie odczytano zapisanej korekty urlopu.");
    });
    AAdjustment = saved;
}

void TPayrollRepository::DeleteLeaveAdjustment(int32_t AId) {
    TLeaveAdjustment stored;
    if (!FindLeaveAdjustment(AId, stored)) return;
    ChangeAndRecalculate(
        {stored.PersonId},
        [&] { StoreQuery::Exec(FConnection, "DELETE FROM urlop_korekta WHERE id = :id", {Int("id", AId)}); },
        EncodeDate(stored.Year, 1, 1));
}
