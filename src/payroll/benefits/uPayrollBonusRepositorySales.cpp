// The sales register's part of the bonus store.
#include "foundation/uDbMigrations.h"
#include "payroll/benefits/uPayrollBonus.h"
#include "payroll/benefits/uPayrollBonusRepository.h"

void TPayrollBonusRepository::ConvertSicknessFlags(TUniConnection* AConnection) {
    ExecParamSQL(AConnection,
                 "UPDATE premia_rodzaj SET nieobecnosci = :maska, nieobecnosci_sposob = 1 WHERE zmniejszana = 1 AND "
                 "nieobecnosci = 0",
                 {"maska"}, {TVariant(BonusAbsenceKindsCode(BenefitAbsenceKinds()))});
}
