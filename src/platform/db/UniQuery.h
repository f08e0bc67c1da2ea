#pragma once
// TUniQuery: one statement with ":name" parameters on a TUniConnection, in place of UniDAC's. Set the
// text, give parameters values, then Open and walk the rows (Eof / Next, fields by name or index) or
// ExecSQL and read RowsAffected. Parameter and field names compare ignoring ASCII case.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/DbProvider.h"
#include "platform/db/UniConnection.h"

class TUniQuery;

// A field of the current row; a value when there is no current row reads as NULL. A value that does not
// convert raises EConvertError with its place before the reason: "<table>.<column> (id <key>): ...", the
// key when the result also reads that table's "id", or the field's name when no table is known.
class TUniField {
public:
    TUniField(const TUniQuery* query, int index) : FQuery(query), FIndex(index) {}
    std::string_view FieldName() const;
    bool IsNull() const;
    std::string AsString() const;
    int32_t AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Money AsCurrency() const;
    TDateTime AsDateTime() const;
    bool AsBoolean() const;
    TVariant Value() const;

private:
    TDbCell Cell() const;
    template <class TConvert>
    auto Converted(TConvert AConvert) const -> decltype(AConvert(TDbCell()));
    const TUniQuery* FQuery;
    int FIndex;
};

class TUniQuery {
public:
    explicit TUniQuery(TUniConnection* connection = nullptr) : FConnection(connection) {}
    ~TUniQuery();
    TUniQuery(const TUniQuery&) = delete;
    TUniQuery& operator=(const TUniQuery&) = delete;

    TUniConnection* Connection() const { return FConnection; }
    void SetConnection(TUniConnection* connection);
    const std::string& SQL() const;
    // Closes the query and finds the text's parameters; values of parameters that keep their name stay.
    void SetSQL(std::string_view sql);
    // The query's own provider options ("SQL Server.DescribeParams" ...).
    TNameValueList& SpecificOptions() { return FOptions; }

    int ParamCount() const { return static_cast<int>(FParams.size()); }
    TUniParam& Params(int index) { return FParams.at(index); }
    TUniParam* FindParam(std::string_view name) {
        // Callers mostly set the parameters in the order of the text, in its letter case: the one after
        // the parameter found last is tried first.
        if (FNextParam < FParams.size() && FParams[FNextParam].Name() == name) return &FParams[FNextParam++];
        return SearchParam(name);
    }
    // Raises EDatabaseError when the text has no such parameter.
    TUniParam& ParamByName(std::string_view name) {
        TUniParam* param = FindParam(name);
        if (!param) RaiseNoParam(name);
        return *param;
    }

    // Prepares the statement now (it is otherwise prepared on the first run).
    void Prepare();
    // Runs the statement and stands on the first row. Raises EDatabaseError on failure. The rows are
    // those of the values at Open: parameters changed while the query is open count at the next run.
    void Open();
    void Close() {
        if (FStatement || FRunningOn) ReleaseStatement();
        FActive = false;
        FEof = true;
        FHadRow = false;
    }
    bool Active() const { return FActive; }
    // Runs the statement to its end; RowsAffected then tells the rows inserted, updated or deleted.
    void ExecSQL();
    int64_t RowsAffected() const { return FRowsAffected; }

    bool Eof() const { return FEof; }
    void Next();
    bool IsEmpty() const { return !FActive || (FEof && !FHadRow); }

    int FieldCount() const;
    TUniField Fields(int index) const;
    // Raises EDatabaseError when there is no such field.
    TUniField FieldByName(std::string_view name) const {
        int index = FieldIndex(name);
        if (index < 0) RaiseNoField(name);
        return TUniField(this, index);
    }
    // -1 when there is no such field.
    int FieldIndex(std::string_view name) const {
        // Fields are mostly read in the order of the columns, in their letter case: the one after the field
        // found last is tried first.
        if (FActive && FNextField < FStatement->ColumnNames().size() &&
            std::string_view(FStatement->ColumnNames()[FNextField]) == name)
            return static_cast<int>(FNextField++);
        return SearchField(name);
    }

private:
    friend class TUniField;
    TDbCell Cell(int index) const;
    // Where the column's value of the current row is stored, as TUniField names it.
    std::string PlaceOf(int index) const;
    TUniConnection& CheckedConnection() const;
    TUniParam* SearchParam(std::string_view name);
    [[noreturn]] static void RaiseNoParam(std::string_view name);
    int SearchField(std::string_view name) const;
    [[noreturn]] static void RaiseNoField(std::string_view name);
    // Holds a statement of the connection's cache entry for the text; AHolding tells the connection, so
    // that a disconnect closes the query first (a run that ends within the call need not).
    void Take(bool AHolding);
    void ReleaseStatement();
    // Makes AEntry the query's text: a parameter list for it, keeping the values of names that stay.
    void Adopt(std::shared_ptr<TStatementCacheEntry> AEntry);

    TUniConnection* FConnection;
    TUniConnection* FRunningOn = nullptr;  // the connection told that this query holds a statement
    // The text, its parameter scan and statements: the connection's cache entry, or the query's own while
    // the connection is closed. FParams' names point into its scan.
    std::shared_ptr<TStatementCacheEntry> FEntry;
    std::unique_ptr<IProviderStatement> FStatement;
    std::vector<TUniParam> FParams;
    size_t FNextParam = 0;          // the parameter FindParam tries first
    mutable size_t FNextField = 0;  // the field FieldIndex tries first
    TNameValueList FOptions;
    bool FActive = false;
    bool FEof = true;
    bool FHadRow = false;
    int64_t FRowsAffected = 0;
};
