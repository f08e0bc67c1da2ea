#pragma once
// The process-wide registry of schema steps (part of the migration unit): every module that owns tables
// registers numbered steps; on a connection the registry runs each step that the table wersja_bazy does
// not record yet, each in its own transaction, and records it.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Exception.h"
#include "platform/db/UniConnection.h"

QUILL_DECLARE_EXCEPTION(EDbMigration, Exception);

using TSqlStatements = std::vector<std::string>;
// Carries out a step on the open connection, inside the step's transaction.
using TDbMigrationProc = std::function<void(TUniConnection*)>;

struct TDbMigration {
    std::string Module;
    int Version = 0;
    std::string Description;
    TSqlStatements SqlServer;
    TSqlStatements SQLite;
    TSqlStatements SqlServerCompact;
    TSqlStatements Common;
    TDbMigrationProc Proc;

    // "<Module> v<Version> - <Description>".
    std::string Text() const;
    // The first non-empty list for the provider (as ConnectionProviderName answers it); may be empty.
    const TSqlStatements& StatementsFor(std::string_view AProviderName) const;
};

// "<MODULE TRIMMED, UPPER CASE>|<version>".
std::string MigrationKey(std::string_view AModule, int AVersion);

class TDbMigrator {
public:
    TDbMigrator() = default;
    // Forgets this registry's memo entries on every connection (not for the process-wide one, which
    // lives until the process ends).
    ~TDbMigrator();
    TDbMigrator(const TDbMigrator&) = delete;
    TDbMigrator& operator=(const TDbMigrator&) = delete;

    // The process-wide registry, created on the first call.
    static TDbMigrator& Global();

    // Registration; each raises EDbMigration for a bad module, version, duplicate or empty step.
    void Add(std::string_view AModule, int AVersion, std::string_view ADescription,
             const std::vector<std::string>& ASqlServer, const std::vector<std::string>& ASQLite);
    void Add(std::string_view AModule, int AVersion, std::string_view ADescription,
             const std::vector<std::string>& ASqlServer, const std::vector<std::string>& ASQLite,
             const std::vector<std::string>& ASqlServerCompact);
    void AddCommon(std::string_view AModule, int AVersion, std::string_view ADescription,
                   const std::vector<std::string>& AStatements);
    void AddProc(std::string_view AModule, int AVersion, std::string_view ADescription,
                 TDbMigrationProc AProc);
    void DeferModule(std::string_view AModule);
    bool IsDeferred(std::string_view AModule) const;
    bool HasModule(std::string_view AModule) const;
    int Count() const { return static_cast<int>(FMigrations.size()); }

    // Apply pending steps: of every module that is not deferred, or of one module. False with a Polish
    // message in AError when something stopped the run; an error while reading wersja_bazy propagates.
    bool Migrate(TUniConnection* AConnection, std::string& AError);
    bool MigrateModule(TUniConnection* AConnection, std::string_view AModule, std::string& AError);
    // The highest recorded version of the module, 0 when none. Errors propagate.
    int CurrentVersion(TUniConnection* AConnection, std::string_view AModule);
    // The texts of the pending steps of the modules that are not deferred, in run order.
    void GetPending(TUniConnection* AConnection, std::vector<std::string>& AList);

    // The identity printed into this registry's memo keys.
    std::string Identity() const;

private:
    void AddStep(TDbMigration AStep);
    int IndexOfStep(const std::string& AKey) const;
    void EnsureVersionTable(TUniConnection* AConnection);
    std::vector<std::string> AppliedKeys(TUniConnection* AConnection);
    std::vector<TDbMigration> SortedMigrations() const;
    bool MigrateCore(TUniConnection* AConnection, const std::string& AModule, std::string& AError);
    void RunStep(TUniConnection* AConnection, const TDbMigration& AStep);
    std::string UpToDateKey(const std::string& AModule) const;

    std::vector<TDbMigration> FMigrations;
    std::vector<std::string> FModuleOrder;
    std::vector<std::string> FDeferred;
    bool FIsGlobal = false;
};

// The CREATE statements of the version table wersja_bazy and of the log table dziennik (with its index)
// for the connection's kind; the connection need not be connected.
std::string VersionTableSql(TUniConnection* AConnection);
TSqlStatements LogTableSql(TUniConnection* AConnection);

// Registers the module "Log" (version 1, table dziennik). Called once, first, by the process-wide
// registration of all modules.
void RegisterLogMigrations(TDbMigrator& AMigrator);
