// The approved-results guard: a change that would give an item of an approved list other contributions,
// tax advance, net pay or PPK is refused.
#include "core/Format.h"
#include "payroll/repository/uPayrollRepository.h"

void TPayrollRepository::CompareApprovedResults(const std::vector<TApprovedResult>& AAfter,
                                                const std::vector<TApprovedResult>& ABefore) {
    for (const TApprovedResult& after : AAfter)
        for (const TApprovedResult& before : ABefore) {
            if (before.Id != after.Id) continue;
            if (before.Zus == after.Zus && before.Tax == after.Tax && before.Net == after.Net &&
                before.Ppk == after.Ppk)
                continue;
            throw EPayrollError(
                Format("Zmiana zmienia wyliczenie zatwierdzonej listy płac %s (składki lub zaliczka "
                       "pracownika, wpłaty PPK albo potrącenia) - najpierw cofnij zatwierdzenie "
                       "listy %s.",
                       after.PayrollNumber, after.PayrollNumber));
        }
}
