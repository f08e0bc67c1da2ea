// The bonus computation's read of the sales register.
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "payroll/benefits/uPayrollBonusCalc.h"
#include "payroll/benefits/uPayrollBonusSales.h"
#include "payroll/repository/uPayrollRepository.h"

Money SalesInPeriod(TPayrollRepository& repository, int32_t personId, TDate from, TDate to) {
    const TDate first = DateOf(from);
    const TDate last = DateOf(to);
    if (personId == 0 || first == 0 || first > last) return Money();
    using namespace StoreQuery;
    // The SQL lets through every row that may share a day with the period, whatever form its dates are
    // stored in; AmountIn takes each row's whole days and gives nothing to a row outside.
    const auto query =
        Open(repository.Connection(),
             "SELECT data_od, data_do, kwota FROM premia_sprzedaz WHERE id_umowa_wykonawca = :id_osoby AND " +
                 DayWindowSql(IsSqlServerConnection(repository.Connection()), "data_od", "data_do"),
             DayWindowParams({Int("id_osoby", personId)}, first, last));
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
