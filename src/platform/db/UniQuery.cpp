#include "platform/db/UniQuery.h"

#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/DbStatementCache.h"

namespace {

// Parameter and field names: mostly written in the same case, so try the exact match first.
constexpr size_t MaxSpareParams = 4;

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && (a == b || SameText(a, b));
}

}  // namespace

const TVariant& TUniParam::Bound() const {
    if (FValue.IsNull() || FValue.Type() == TVarType::String) return FValue;
    bool number = FValue.IsInteger() || FValue.Type() == TVarType::Double;
    switch (FDataType) {
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
            if (!number) return FValue;
            FConverted = TVariant::FromDateTime(FValue.AsFloat());
            return FConverted;
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            if (!number) return FValue;
            FConverted = TVariant(FValue.AsCurrency());
            return FConverted;
        case TFieldType::ftBoolean:
            if (!number) return FValue;
            FConverted = TVariant(FValue.AsBoolean());
            return FConverted;
        default:
            return FValue;
    }
}

std::string_view TUniField::FieldName() const {
    if (!FQuery->FActive) throw EDatabaseError("Zapytanie nie jest otwarte.");
    return FQuery->FStatement->ColumnName(FIndex);
}
TDbCell TUniField::Cell() const {
    return FQuery->Cell(FIndex);
}
bool TUniField::IsNull() const {
    return Cell().CellKind == TDbCell::Kind::Null;
}
std::string TUniField::AsString() const {
    return CellAsString(Cell());
}
int32_t TUniField::AsInteger() const {
    return CellAsInteger(Cell());
}
int64_t TUniField::AsLargeInt() const {
    return CellAsLargeInt(Cell());
}
double TUniField::AsFloat() const {
    return CellAsFloat(Cell());
}
Money TUniField::AsCurrency() const {
    return CellAsCurrency(Cell());
}
TDateTime TUniField::AsDateTime() const {
    return CellAsDateTime(Cell());
}
bool TUniField::AsBoolean() const {
    return CellAsBoolean(Cell());
}
TVariant TUniField::Value() const {
    return CellToVariant(Cell());
}

TUniQuery::~TUniQuery() {
    ReleaseStatement();
    ReturnParams();
}

void TUniQuery::ReturnParams() {
    if (FEntry && FEntry->Provider && !FParams.empty() && FEntry->SpareParams.size() < MaxSpareParams) {
        for (TUniParam& param : FParams) param.Reset();
        FEntry->SpareParams.push_back(std::move(FParams));
    }
    FParams.clear();
}

void TUniQuery::SetConnection(TUniConnection* connection) {
    Close();
    FSql = SQL();
    FConnection = connection;
    FEntry.reset();
}

const std::string& TUniQuery::SQL() const {
    return FEntry ? FEntry->Sql : FSql;
}

void TUniQuery::SetSQL(std::string_view sql) {
    Close();
    std::shared_ptr<TStatementCacheEntry> entry;
    std::shared_ptr<const TSqlParamScan> scan;
    std::string ownSql;
    if (FConnection && FConnection->Connected()) {
        entry = FConnection->StatementFor(sql);  // the entry keeps the text
        scan = entry->Scan;
    } else {
        ownSql = sql;
        scan = std::make_shared<const TSqlParamScan>(ScanSqlParams(ownSql));
    }
    std::vector<TUniParam> params;
    if (entry && !entry->SpareParams.empty()) {
        params = std::move(entry->SpareParams.back());
        entry->SpareParams.pop_back();
    } else {
        params.reserve(scan->Names.size());
        for (const std::string& name : scan->Names) params.emplace_back(name);
    }
    for (TUniParam& param : params) {
        if (TUniParam* old = FindParam(param.Name())) {
            param.SetDataType(old->DataType());
            param.SetValue(old->Value());
        }
    }
    ReturnParams();
    FParams = std::move(params);
    FEntry = std::move(entry);
    FSql = std::move(ownSql);
    FScan = std::move(scan);
}

TUniParam* TUniQuery::FindParam(std::string_view name) {
    for (TUniParam& param : FParams)
        if (SameName(param.Name(), name)) return &param;
    return nullptr;
}

TUniParam& TUniQuery::ParamByName(std::string_view name) {
    TUniParam* param = FindParam(name);
    if (!param) throw EDatabaseError(Format("Nie znaleziono parametru \"%s\".", name));
    return *param;
}

TUniConnection& TUniQuery::CheckedConnection() const {
    if (!FConnection || !FConnection->Connected()) throw EDatabaseError("Brak połączenia z bazą danych.");
    return *FConnection;
}

void TUniQuery::Take() {
    TUniConnection& connection = CheckedConnection();
    if (!FEntry || !FEntry->Provider) FEntry = connection.StatementFor(SQL());
    if (!FStatement) FStatement = FEntry->Acquire();
    if (!FRunningOn) {
        connection.QueryRunning(this);
        FRunningOn = &connection;
    }
}

void TUniQuery::ReleaseStatement() {
    if (FStatement && FEntry) FEntry->Release(std::move(FStatement));
    FStatement.reset();
    if (FRunningOn) FRunningOn->QueryStopped(this);
    FRunningOn = nullptr;
}

void TUniQuery::Prepare() {
    Take();
}

void TUniQuery::Open() {
    Close();
    Take();
    try {
        FHadRow = FStatement->Open(FParams);
    } catch (...) {
        ReleaseStatement();
        throw;
    }
    FEof = !FHadRow;
    FActive = true;
    FRowsAffected = 0;
}

void TUniQuery::Close() {
    ReleaseStatement();
    FActive = false;
    FEof = true;
    FHadRow = false;
}

void TUniQuery::ExecSQL() {
    Close();
    Take();
    try {
        FStatement->Execute(FParams);
        FRowsAffected = FStatement->RowsAffected();
    } catch (...) {
        ReleaseStatement();
        throw;
    }
    ReleaseStatement();
}

void TUniQuery::Next() {
    if (FActive && !FEof) FEof = !FStatement->Next();
}

TDbCell TUniQuery::Cell(int index) const {
    if (!FActive) throw EDatabaseError("Zapytanie nie jest otwarte.");
    if (index < 0 || index >= FStatement->ColumnCount())
        throw EDatabaseError(Format("Nie ma pola o numerze %d.", index));
    return FEof ? TDbCell::Null() : FStatement->Cell(index);
}

int TUniQuery::FieldCount() const {
    return FActive ? FStatement->ColumnCount() : 0;
}

TUniField TUniQuery::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError(Format("Nie ma pola o numerze %d.", index));
    return TUniField(this, index);
}

int TUniQuery::FieldIndex(std::string_view name) const {
    int count = FieldCount();
    for (int i = 0; i < count; ++i)
        if (SameName(FStatement->ColumnName(i), name)) return i;
    return -1;
}

TUniField TUniQuery::FieldByName(std::string_view name) const {
    int index = FieldIndex(name);
    if (index < 0) throw EDatabaseError(Format("Nie znaleziono pola \"%s\".", name));
    return TUniField(this, index);
}
