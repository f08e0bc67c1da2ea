// Payroll lists and items: the list and item readers with their totals, components and deductions, the
// list number proposal and a new list's proposal.
#include "payroll/repository/uPayrollRepository.h"

using StoreQuery::Int;

std::string TPayrollRepository::NextPayrollNumber(int32_t ACompanyId, int32_t AYear) {
    return NextNumber("SELECT numer FROM lista_plac WHERE id_firma = :id_firma", {Int("id_firma", ACompanyId)},
                      "LP/", AYear);
}
