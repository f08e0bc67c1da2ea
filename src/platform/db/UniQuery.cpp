/*
 * Implements the query's parameter lists, statement holding and row reading over a statement cache
 * entry shared with the connection. SetSQL and SetConnection choose the entry through Adopt, which
 * carries parameter values over by name. Take swaps an entry made while disconnected for the
 * connection's own and acquires a statement, and ReleaseStatement hands it back and tells the
 * connection. Field readers go through Cell, so they throw unless Open left the query active.
 */
#include "platform/db/UniQuery.h"

#include <cstring>

#include "core/Exception.h"
#include "core/Format.h"
#include "core/Text.h"
#include "platform/db/DbStatementCache.h"

namespace {

// Parameter and field names compare ignoring ASCII case. Every bind and field read looks one up, and the
// names of one statement seldom share length and first letter, so those are checked before anything else.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    if (a.empty()) return true;
    // A cheap filter: setting bit 0x20 folds ASCII letters, so 'P' (0x50) and 'p' (0x70) match;
    // other characters it lets through are left to the comparison below.
    if ((a[0] | 0x20) != (b[0] | 0x20)) return false;
    return std::memcmp(a.data(), b.data(), a.size()) == 0 || SameText(a, b);
}

}  // namespace

// Writes the value in the form its data type calls for into the caller's AScratch and returns a
// reference to it.
const TVariant& TUniParam::Converted(TVariant& AScratch) const {
    switch (FDataType) {
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
            AScratch = TVariant::FromDateTime(FValue.AsFloat());
            break;
        case TFieldType::ftCurrency:
        case TFieldType::ftBCD:
            AScratch = TVariant(FValue.AsCurrency());
            break;
        default:
            AScratch = TVariant(FValue.AsBoolean());
            break;
    }
    return AScratch;
}

std::string_view TUniField::FieldName() const {
    if (!FQuery->FActive) throw EDatabaseError("Zapytanie nie jest otwarte.");
    return FQuery->FStatement->ColumnName(FIndex);
}
TDbCell TUniField::Cell() const {
    return FQuery->Cell(FIndex);
}
template <class TConvert>
auto TUniField::Converted(TConvert AConvert) const -> decltype(AConvert(TDbCell())) {
    const TDbCell cell = Cell();
    try {
        return AConvert(cell);
    } catch (const EConvertError& e) {
        // Keeps the conversion's reason and puts the field's place before it, as PlaceOf builds
        // it.
        throw EConvertError(FQuery->PlaceOf(FIndex) + ": " + e.Message());
    }
}
bool TUniField::IsNull() const {
    return Cell().CellKind == TDbCell::Kind::Null;
}
std::string TUniField::AsString() const {
    return CellAsString(Cell());
}
int32_t TUniField::AsInteger() const {
    return Converted(CellAsInteger);
}
int64_t TUniField::AsLargeInt() const {
    return Converted(CellAsLargeInt);
}
double TUniField::AsFloat() const {
    return Converted(CellAsFloat);
}
Money TUniField::AsCurrency() const {
    return Converted(CellAsCurrency);
}
TDateTime TUniField::AsDateTime() const {
    return Converted(CellAsDateTime);
}
bool TUniField::AsBoolean() const {
    return Converted(CellAsBoolean);
}
TVariant TUniField::Value() const {
    return CellToVariant(Cell());
}

// The statement goes back to the entry and the connection is told first; the parameter list is
// then handed back to the same entry.
TUniQuery::~TUniQuery() {
    ReleaseStatement();
    if (FEntry) FEntry->GiveBackParams(FParams);
}

void TUniQuery::SetConnection(TUniConnection* connection) {
    Close();
    // Close runs even when the connection is unchanged, so setting the same connection again
    // closes an open query.
    if (connection == FConnection) return;
    FConnection = connection;
    if (FEntry && FEntry->Provider)  // a statement of the old connection: take the text back
        Adopt(std::make_shared<TStatementCacheEntry>(FEntry->Sql, nullptr));
}

const std::string& TUniQuery::SQL() const {
    static const std::string empty;
    return FEntry ? FEntry->Sql : empty;
}

void TUniQuery::SetSQL(std::string_view sql) {
    Close();
    // Connected: the cache's entry for the text. Otherwise the query's own entry with no provider,
    // which Take replaces with the connection's once it is connected.
    if (FConnection && FConnection->Connected())
        Adopt(FConnection->StatementFor(sql));
    else
        Adopt(std::make_shared<TStatementCacheEntry>(sql, nullptr));
}

void TUniQuery::Adopt(std::shared_ptr<TStatementCacheEntry> AEntry) {
    // The same entry keeps its parameter list, its values and FNextParam as they are.
    if (AEntry == FEntry) return;
    std::vector<TUniParam> params = AEntry->TakeParams();
    if (!FParams.empty()) {
        for (TUniParam& param : params) {
            if (TUniParam* old = FindParam(param.Name())) {
                param.SetDataType(old->DataType());
                param.SetValue(old->Value());
            }
        }
    }
    // The old list goes back to the old entry while FEntry still holds it, since its names point
    // into that entry's scan.
    if (FEntry) FEntry->GiveBackParams(FParams);
    FParams = std::move(params);
    FNextParam = 0;
    FEntry = std::move(AEntry);
}

TUniParam* TUniQuery::SearchParam(std::string_view name) {
    for (size_t i = 0; i < FParams.size(); ++i) {
        if (SameName(FParams[i].Name(), name)) {
            FNextParam = i + 1;
            return &FParams[i];
        }
    }
    return nullptr;
}

void TUniQuery::RaiseNoParam(std::string_view name) {
    throw EDatabaseError(Format("Nie znaleziono parametru \"%s\".", name));
}

TUniConnection& TUniQuery::CheckedConnection() const {
    if (!FConnection || !FConnection->Connected()) throw EDatabaseError("Brak połączenia z bazą danych.");
    return *FConnection;
}

void TUniQuery::Take(bool AHolding) {
    TUniConnection& connection = CheckedConnection();
    // An entry without a provider was made while disconnected: it is swapped for the connection's
    // entry for the same text, carrying values over.
    if (!FEntry || !FEntry->Provider) Adopt(connection.StatementFor(SQL()));
    if (!FStatement) FStatement = FEntry->Acquire();
    if (AHolding && !FRunningOn) {
        connection.QueryRunning(this);
        FRunningOn = &connection;
    }
}

void TUniQuery::ReleaseStatement() {
    if (FStatement) FEntry->Release(std::move(FStatement));
    if (FRunningOn) FRunningOn->QueryStopped(this);
    FRunningOn = nullptr;
}

void TUniQuery::Prepare() {
    Take(true);
}

void TUniQuery::Open() {
    Close();
    Take(true);
    try {
        FHadRow = FStatement->Open(FParams);
    } catch (...) {
        // A failed run leaves nothing held: the statement goes back and the connection is told the
        // query stopped.
        ReleaseStatement();
        throw;
    }
    // FHadRow keeps whether the result had any row at all, which IsEmpty still reads after Next
    // has reached the end.
    FEof = !FHadRow;
    FActive = true;
    FNextField = 0;
    FRowsAffected = 0;
}

void TUniQuery::ExecSQL() {
    Close();
    Take(false);
    try {
        FStatement->Execute(FParams);
        FRowsAffected = FStatement->RowsAffected();
    } catch (...) {
        ReleaseStatement();
        throw;
    }
    // Nothing stays held after ExecSQL, and FActive stays false from Close, so field reads
    // afterwards throw.
    ReleaseStatement();
}

void TUniQuery::Next() {
    if (FActive && !FEof) FEof = !FStatement->Next();
}

TDbCell TUniQuery::Cell(int index) const {
    if (!FActive) throw EDatabaseError("Zapytanie nie jest otwarte.");
    if (index < 0 || index >= FStatement->ColumnCount())
        throw EDatabaseError(Format("Nie ma pola o numerze %d.", index));
    // Past the last row every column reads as NULL without asking the statement.
    return FEof ? TDbCell::Null() : FStatement->Cell(index);
}

std::string TUniQuery::PlaceOf(int index) const {
    const std::string table = FStatement->ColumnTable(index);
    if (table.empty()) return std::string(FStatement->ColumnName(index));
    const std::string column = FStatement->ColumnOrigin(index);
    std::string place = table + "." + (column.empty() ? std::string(FStatement->ColumnName(index)) : column);
    // The row's key: the first column that reads the same table's "id".
    for (int i = 0; i < FStatement->ColumnCount(); ++i) {
        // Only the first column reading "id" of the same table is used; a NULL key, as on every
        // column past the last row, adds nothing. E.g. items.price with id 7 gives "items.price
        // (id 7)".
        if (!SameText(FStatement->ColumnOrigin(i), "id") || FStatement->ColumnTable(i) != table) continue;
        const TDbCell key = Cell(i);
        if (key.CellKind != TDbCell::Kind::Null) place += " (id " + CellAsString(key) + ")";
        break;
    }
    return place;
}

int TUniQuery::FieldCount() const {
    return FActive ? FStatement->ColumnCount() : 0;
}

TUniField TUniQuery::Fields(int index) const {
    if (index < 0 || index >= FieldCount()) throw EDatabaseError(Format("Nie ma pola o numerze %d.", index));
    return TUniField(this, index);
}

int TUniQuery::SearchField(std::string_view name) const {
    int count = FieldCount();
    for (int i = 0; i < count; ++i) {
        if (SameName(FStatement->ColumnName(i), name)) {
            FNextField = static_cast<size_t>(i) + 1;
            return i;
        }
    }
    return -1;
}

void TUniQuery::RaiseNoField(std::string_view name) {
    throw EDatabaseError(Format("Nie znaleziono pola \"%s\".", name));
}
