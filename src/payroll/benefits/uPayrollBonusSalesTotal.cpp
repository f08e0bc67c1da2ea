// The bonus computation's read of the sales register.
#include "foundation/uStoreQuery.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusSales.h"
#include "payroll/repository/uPayrollRepository.h"

Money SalesInPeriod(TPayrollRepository& repository, int32_t personId, TDate from, TDate to) {
    const TDate first = DateOf(from);
    const TDate last = DateOf(to);
    if (personId == 0 || first == 0 || first > last) return Money();
    using namespace StoreQuery;
    const auto query = Open(repository.Connection(),
                            "SELECT data_od, data_do, kwota FROM premia_sprzedaz WHERE id_umowa_wykonawca = :id_osoby "
                            "AND data_do >= :od AND data_od <= :do",
                            {Int("id_osoby", personId), Date("od", first), Date("do", last)});
    Money total;
    for (; !query->Eof(); query->Next()) {
        TBonusSales entry;
        entry.DateFrom = DateOf(DateField(*query, "data_od"));
        entry.DateTo = DateOf(DateField(*query, "data_do"));
        entry.Amount = MoneyField(*query, "kwota");
        total += entry.AmountIn(first, last);
    }
    return total;
}
