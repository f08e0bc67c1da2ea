// The payroll repository's steps of schema module "Place": the CREATE and ALTER texts generated from the
// tables' description, the widening of the pay-component kinds, and their registration.
#include "payroll/repository/uPayrollSchema.h"

#include "core/Text.h"
#include "foundation/uDbMigrations.h"
#include "foundation/uStoreQuery.h"
#include "payroll/repository/uPayrollSchemaTables.h"

using namespace PayrollSchema;

namespace {

constexpr const char* Module = "Place";
constexpr const char* KindTable = "lista_plac_skladnik";

TSqlColumn Column(const TUniConnection* AConnection, const TColumnDef& AColumn) {
    std::string type;
    switch (AColumn.Type) {
        case ctInt:
            type = SqlIntegerType(AConnection);
            break;
        case ctSmall:
            type = SqlSmallIntType(AConnection);
            break;
        case ctDateTime:
            type = SqlDateTimeType(AConnection);
            break;
        case ctString:
            type = SqlStringType(AConnection, AColumn.Length);
            break;
        case ctDecimal18:
            type = "DECIMAL(18,2)";
            break;
        case ctDecimal9:
            type = "DECIMAL(9,2)";
            break;
        case ctDecimal5:
            type = "DECIMAL(5,2)";
            break;
    }
    std::vector<std::string> tail;
    if (AColumn.Default) tail.push_back(std::string("DEFAULT ") + AColumn.Default);
    if (AColumn.NotNull) tail.emplace_back("NOT NULL");
    if (AColumn.PrimaryKey) tail.emplace_back("PRIMARY KEY");
    return {AColumn.Name, type, JoinStrings(tail, " ")};
}

// The CREATE TABLE of the columns the table is created with, under the name given.
std::string CreateSql(const TUniConnection* AConnection, const TTableDef& ATable, std::string_view AName,
                      const std::vector<std::string>& AConstraints) {
    std::vector<TSqlColumn> columns;
    if (ATable.IdentityKey) columns.push_back({"id", SqlIdentityPrimaryKey(AConnection, false), ""});
    for (const TColumnDef& column : ATable.Columns)
        if (column.Step == 0) columns.push_back(Column(AConnection, column));
    return CreateTableSql(AName, columns, AConstraints);
}

void AddTablePart(const TUniConnection* AConnection, const TTableDef& ATable, int AVersion,
                  std::vector<std::string>& AStatements) {
    if (ATable.CreatedIn == AVersion) {
        AStatements.push_back(CreateSql(AConnection, ATable, ATable.Name, ATable.Constraints));
        AStatements.insert(AStatements.end(), ATable.Indexes.begin(), ATable.Indexes.end());
        return;
    }
    // One column per statement: SQLite adds no more at a time.
    for (const TColumnDef& column : ATable.Columns)
        if (column.Step == AVersion) {
            const TSqlColumn sql = Column(AConnection, column);
            AStatements.push_back("ALTER TABLE " + ATable.Name + " ADD " + sql.Name + " " + sql.Type +
                                  (sql.Tail.empty() ? "" : " " + sql.Tail));
        }
}

// SQLite cannot change a check: the table is copied into one of the same columns, constraint names and ids
// with the wider check, and takes the old one's name and index.
void AddKindRebuild(const TUniConnection* AConnection, int AHighest, std::vector<std::string>& AStatements) {
    const TTableDef& table = Table(KindTable);
    std::vector<std::string> constraints = table.Constraints;
    for (std::string& constraint : constraints)
        if (StartsText("ck_lista_plac_skladnik_rodzaj ", constraint)) constraint = PayComponentKindCheck(AHighest);
    std::vector<std::string> names{"id"};
    for (const TColumnDef& column : table.Columns)
        if (column.Step == 0) names.emplace_back(column.Name);
    const std::string list = JoinStrings(names, ", ");
    const std::string copy = table.Name + "_v2";
    AStatements.push_back(CreateSql(AConnection, table, copy, constraints));
    AStatements.push_back("INSERT INTO " + copy + " (" + list + ") SELECT " + list + " FROM " + table.Name);
    AStatements.push_back("DROP TABLE " + table.Name);
    AStatements.push_back("ALTER TABLE " + copy + " RENAME TO " + table.Name);
    AStatements.insert(AStatements.end(), table.Indexes.begin(), table.Indexes.end());
}

std::vector<std::string> PartSql(const TUniConnection* AConnection, int AVersion, const TStepPart& APart) {
    std::vector<std::string> statements;
    if (APart.Kind == spTable) {
        AddTablePart(AConnection, Table(APart.Table), AVersion, statements);
    } else if (IsSqlServerConnection(AConnection)) {
        statements.push_back(std::string("ALTER TABLE ") + KindTable + " DROP CONSTRAINT ck_lista_plac_skladnik_rodzaj");
        statements.push_back(std::string("ALTER TABLE ") + KindTable + " ADD CONSTRAINT " +
                             PayComponentKindCheck(APart.HighestKind));
    } else if (APart.Kind == spRebuildKinds) {
        AddKindRebuild(AConnection, APart.HighestKind, statements);
    }
    return statements;
}

// Widens the kinds 1..20 to 1..60 in the stored definition of the table, without a rebuild: SQLite reads
// the check from that text, and the schema version tells every connection to read it again. A definition
// that does not end up with the wider check fails the step rather than recording a widening that did not
// happen. The schema is writable only inside, and never left so.
void RewriteKindCheck(TUniConnection* AConnection) {
    const int64_t version = StoreQuery::Scalar(AConnection, "PRAGMA schema_version");
    ExecParamSQL(AConnection, "PRAGMA writable_schema = ON");
    try {
        ExecParamSQL(AConnection,
                     "UPDATE sqlite_master SET sql = REPLACE(sql, 'rodzaj BETWEEN 1 AND 20', 'rodzaj BETWEEN 1 AND "
                     "60') WHERE type = 'table' AND name = 'lista_plac_skladnik'");
        if (StoreQuery::Scalar(AConnection,
                               "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name = "
                               "'lista_plac_skladnik' AND INSTR(sql, 'rodzaj BETWEEN 1 AND 60') > 0") == 0)
            throw EPayrollError(
                "Nie rozszerzono rodzajów składników listy płac: definicja tabeli lista_plac_skladnik nie "
                "zawiera warunku rodzaj BETWEEN 1 AND 20.");
        ExecParamSQL(AConnection, "PRAGMA schema_version = " + std::to_string(version + 1));
    } catch (...) {
        try {
            ExecParamSQL(AConnection, "PRAGMA writable_schema = OFF");
        } catch (...) {
            // the step's own failure is the one to report
        }
        throw;
    }
    ExecParamSQL(AConnection, "PRAGMA writable_schema = OFF");
}

const TStepDef* FindStep(int AVersion) {
    for (const TStepDef& step : Steps())
        if (step.Version == AVersion) return &step;
    return nullptr;
}

void RunStep(TUniConnection* AConnection, const TStepDef& AStep) {
    for (const TStepPart& part : AStep.Parts) {
        if (part.Kind == spRewriteKinds && !IsSqlServerConnection(AConnection)) {
            RewriteKindCheck(AConnection);
            continue;
        }
        for (const std::string& sql : PartSql(AConnection, AStep.Version, part)) ExecParamSQL(AConnection, sql);
    }
}

}  // namespace

std::vector<std::string> PayrollSchemaStepSql(const TUniConnection* AConnection, int AVersion) {
    std::vector<std::string> statements;
    const TStepDef* step = FindStep(AVersion);
    if (!step) return statements;
    for (const TStepPart& part : step->Parts) {
        std::vector<std::string> sql = PartSql(AConnection, AVersion, part);
        statements.insert(statements.end(), sql.begin(), sql.end());
    }
    return statements;
}

void RegisterPayrollMigrations(TDbMigrator& AMigrator) {
    for (const TStepDef& step : Steps())
        AMigrator.AddProc(Module, step.Version, step.Description,
                          [&step](TUniConnection* AConnection) { RunStep(AConnection, step); });
}
