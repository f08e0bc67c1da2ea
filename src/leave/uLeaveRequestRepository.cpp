// The leave-request repository's frame: construction, statements, transactions and the schema.
#include "leave/uLeaveRequestRepository.h"

#include "foundation/uDbMigrations.h"
#include "foundation/uTransactionGuard.h"
#include "leave/uLeaveRequestSchema.h"

namespace {

// Two decimal places, to match the hours column's DECIMAL(18,2); HoursParam passes this scale so
// hours are stored to the hundredth.
constexpr int HoursScale = 2;  // godziny DECIMAL(18,2)

}  // namespace

TLeaveRequestRepository::TLeaveRequestRepository(std::shared_ptr<ILeavePayroll> APayroll,
                                                 std::shared_ptr<ILeaveApproverResolver> AResolver,
                                                 TClock AClock)
    : FClock(AClock ? std::move(AClock) : SystemClock()) {
    // The payroll seam is checked first, so when both arguments are null the caller sees the
    // payroll message.
    if (!APayroll)
        throw EArgumentNilException("Repozytorium wniosków urlopowych wymaga repozytorium Mervish.");
    if (!AResolver)
        throw EArgumentNilException("Repozytorium wniosków urlopowych wymaga ustalania akceptujących.");
    FPayroll = std::move(APayroll);
    FResolver = std::move(AResolver);
    // The repository borrows the seam's connection, so its statements join any transaction the
    // seam has open.
    FConnection = FPayroll->Connection();
    FIsSqlServer = IsSqlServerConnection(FConnection);
}

void TLeaveRequestRepository::CreateSchema() {
    MigrateLeaveRequestSchema(FConnection);
    // Marked only after the migration returns; if it raises, the flag stays false and the next
    // call migrates again.
    FSchemaReady = true;
}

bool TLeaveRequestRepository::SchemaReady() {
    if (FSchemaReady) return true;
    // Existing tables are still migrated, which brings an older schema up to date before the first
    // read.
    if (!LeaveRequestTablesExist(FConnection)) return false;
    CreateSchema();
    return true;
}

void TLeaveRequestRepository::EnsureSchema() {
    if (!FSchemaReady) CreateSchema();
}

void TLeaveRequestRepository::InTransaction(const std::function<void()>& AWork) {
    RunInTransaction(FConnection, AWork);
}

std::unique_ptr<TUniQuery> TLeaveRequestRepository::Open(std::string_view ASql,
                                                         const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::Open(FConnection, ASql, AParams);
}

int64_t TLeaveRequestRepository::Exec(std::string_view ASql, const std::vector<StoreQuery::TParam>& AParams) {
    return StoreQuery::Exec(FConnection, ASql, AParams);
}

int32_t TLeaveRequestRepository::InsertedId(std::string_view ASql,
                                            const std::vector<StoreQuery::TParam>& AParams) {
    // The dialect flag, read once in the constructor, tells InsertReturningId how to fetch the new
    // id.
    return StoreQuery::InsertReturningId(FConnection, FIsSqlServer, ASql, AParams);
}

StoreQuery::TParam TLeaveRequestRepository::HoursParam(std::string_view AName, Money AValue) {
    return StoreQuery::Currency(AName, AValue, HoursScale);
}
