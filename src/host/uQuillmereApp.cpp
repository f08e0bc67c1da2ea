/*
 * Builds the running server and tears it down again. Start validates the configuration, applies
 * the security settings and finds the connections file; StartGuarded then connects to the
 * database, migrates the core schemas, creates the repositories, services and API in dependency
 * order, and starts the HTTP server, whose requests reach the API through HandleRequest. A failure
 * inside StartGuarded is logged, Stop frees whatever was built, and the error leaves as
 * EQuillmereError. Stop frees each object before the objects it uses, may run more than once, and
 * also runs from the destructor.
 */
#include "host/uQuillmereApp.h"

#include "core/Format.h"
#include "foundation/uDatabase.h"
#include "foundation/uDbConnectionConfig.h"
#include "foundation/uDbMigrator.h"
#include "foundation/uFileEncryption.h"
#include "foundation/uLogger.h"
#include "foundation/uProgramParameters.h"
#include "host/uModuleRegistration.h"
#include "http/uHuxHttpSys.h"
#include "leave/uLeaveApproverRepository.h"
#include "leave/uLeaveMailSender.h"
#include "leave/uLeavePayrollAdapter.h"
#include "leave/uLeaveRequestNotifier.h"
#include "leave/uLeaveRequestRepository.h"
#include "leave/uLeaveRequestSchema.h"
#include "leave/uLeaveRights.h"
#include "leave/uMailSettings.h"
#include "payroll/model/uIndicatorRates.h"
#include "payroll/model/uIndicatorRepository.h"
#include "payroll/model/uIndicatorService.h"
#include "payroll/repository/uPayrollRepository.h"
#include "platform/httpapi/HttpApi.h"
#include "platform/httpapi/TlsContext.h"
#include "platform/mail/CdoMail.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalPasswordWork.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalServices.h"
#include "users/uUserRepository.h"

namespace {

// Settings that replace built-in secrets, and the mail transport's; they apply to the whole process. A
// malformed file key stops the start.
TSecuritySettings ApplySecuritySettings() {
    TSecuritySettings settings;
    try {
        // EQuillmereConfigError derives from Exception, so its handler has to come first; in the
        // other order a malformed file key would be taken for an unreadable file and ignored.
        settings = LoadSecuritySettings(ConfigFileName());
    } catch (const EQuillmereConfigError& e) {
        throw EQuillmereError(e.Message());
    } catch (const Exception&) {
        // Returning here also skips the secret and mail calls below, so the process keeps whatever
        // an earlier start set.
        return TSecuritySettings();  // an unreadable ini file keeps the built-in values, as the other settings do
    }
    // Resetting when no key is given matters on a second start in the same process: a key from the
    // earlier start would otherwise remain.
    if (settings.HasFileKey)
        TFileEncryption::SetBuiltInSecret(settings.FileKey);
    else
        TFileEncryption::ResetBuiltInSecret();
    Mail::TSmtpOptions mail;
    mail.CaFile = settings.MailCaFile;
    mail.VerifyCertificate = settings.MailVerifyCertificate;
    mail.AllowPlainLogin = settings.MailAllowPlainLogin;
    Mail::SetSmtpOptions(mail);
    return settings;
}

// Any library error reading the file becomes EQuillmereError with the file name; a file without a
// default connection gets its own message pointing at the /polaczenia option.
TDbConnectionParams ReadDefaultConnection(const std::string& AFile) {
    TDbConnectionConfig connections;
    try {
        connections.LoadFromFile(AFile);
    } catch (const Exception& e) {
        throw EQuillmereError("Nie można odczytać pliku połączeń z bazą " + AFile + ": " + e.Message());
    }
    TDbConnectionParams params;
    if (!connections.GetDefault(params))
        throw EQuillmereError("Brak połączenia z bazą danych w pliku " + AFile + " - skopiuj plik " +
                              "połączeń programu (Brantoll albo Mervish) obok serwera albo podaj go opcją " +
                              "/polaczenia=<plik>.");
    return params;
}

}  // namespace

std::unique_ptr<IQuillmereRuntime> NewQuillmereRuntime(const TQuillmereConfig& AConfig) {
    return std::make_unique<TQuillmereRuntime>(AConfig);
}

TQuillmereRuntime::TQuillmereRuntime(const TQuillmereConfig& AConfig) : FConfig(AConfig) {}

// Stopping here frees the server and every repository even when the owner never called Stop.
TQuillmereRuntime::~TQuillmereRuntime() {
    Stop();
}

bool TQuillmereRuntime::Active() const {
    return FServer && FServer->Active();
}

int TQuillmereRuntime::BoundPort() const {
    return Active() ? FServer->BoundPort() : 0;
}

void TQuillmereRuntime::Start() {
    // A Start while running does nothing; a Start after a failed one rebuilds everything, since
    // the failure path called Stop.
    if (Active()) return;
    // These steps run before the guarded block: their errors leave as raised, unlogged, and
    // nothing exists yet that Stop would need to free.
    const std::string error = ValidateConfig(FConfig);
    if (!error.empty()) throw EQuillmereError(error);
    FDefaultPassword = ApplySecuritySettings().DefaultPassword;
    const TDbConnectionParams params = ReadDefaultConnection(ResolveConnectionFile(FConfig));
    try {
        StartGuarded(params);
    } catch (const std::exception& e) {  // the library's own errors too, not only the base class
        const std::string message = e.what();
        LogError("Velmora nie uruchomił się: " + message);
        // Stop resets every member, so a half-built runtime is left empty and a later Start begins
        // from scratch.
        Stop();
        // An EQuillmereError is rethrown unchanged; any other std::exception is wrapped in one
        // with the same text, so callers catch a single type.
        if (dynamic_cast<const EQuillmereError*>(&e)) throw;
        throw EQuillmereError(message);
    }
}

void TQuillmereRuntime::StartGuarded(const TDbConnectionParams& AParams) {
    FDatabase = std::make_unique<TdmDatabase>();
    if (!FDatabase->Connect(AParams))
        throw EQuillmereError(
            Format("Nie można połączyć się z bazą danych \"%s\": %s", AParams.Name, FDatabase->LastError()));
    TUniConnection* connection = FDatabase->UniConnection();
    const std::string provider = connection->ProviderName();
    // Checked before any migration, so an unsupported provider leaves the database unchanged.
    if (!TMervishPortalRepository::IsSupportedProvider(provider))
        throw EQuillmereError(
            Format("Velmora działa na bazach SQL Server i SQLite (wybrano: %s).", provider));

    // Must precede the migrator queries below; on a repeated start it registers nothing further.
    RegisterAllModules();
    TDbMigrator& migrator = TDbMigrator::Global();
    // Only these four modules are migrated here, in this order; a module with no registered steps
    // is skipped rather than treated as an error.
    for (const char* module : {"Firmy", "Uzytkownicy", "ParametryProgramu", "Wskazniki"}) {
        std::string migrationError;
        if (migrator.HasModule(module) && !migrator.MigrateModule(connection, module, migrationError))
            throw EQuillmereError("Aktualizacja struktury bazy: " + migrationError);
    }

    FIndicatorRepository = std::make_unique<TIndicatorRepository>(connection);
    // The service keeps a raw pointer to the repository, which is why Stop frees FIndicators
    // before FIndicatorRepository.
    FIndicators = std::make_unique<TIndicatorService>(FIndicatorRepository.get());
    // The rate providers ask for the indicator service at every calculation; the payroll repository holds
    // them and is freed before the service.
    const TIndicatorServiceFunc indicators = [service = FIndicators.get()] { return service; };
    FPayroll = std::make_unique<TPayrollRepository>(connection, std::make_shared<TIndicatorPayrollRates>(indicators),
                                                    std::make_shared<TIndicatorContractRates>(indicators));
    FPayroll->CreateSchema();
    MigrateLeaveRequestSchema(connection);
    RegisterLeaveRequestAppFunctions("Mervish");
    FUsers = std::make_unique<TUserRepository>(connection);
    // Shared: both leave repositories keep a copy, and Stop resets this one only after both are
    // gone.
    FLeavePayroll = std::make_shared<TLeavePayrollAdapter>(FPayroll.get());
    FApprovers = std::make_unique<TLeaveApproverRepository>(FLeavePayroll, FUsers.get());
    FRequests = std::make_unique<TLeaveRequestRepository>(FLeavePayroll, FApprovers->Resolver());
    // The tables are current already; marking them so keeps the first read, which may sit inside a
    // transaction, from checking the schema again.
    FRequests->CreateSchema();
    FParameters = std::make_unique<TProgramParameters>(connection);
    // Needs FParameters, FRequests and FUsers, so it must follow their creation.
    AttachNotifier();
    FPortal = std::make_unique<TMervishPortalRepository>(connection);
    FPortal->CreateSchema();
    // The services point at FUsers, FPayroll's companies and FPortal, so Stop frees them first.
    FServices = std::make_unique<TMervishPortalServices>(FUsers.get(), &FPayroll->Companies(), nullptr, FPortal.get());
    FServices->UseLeaveRepositories(FApprovers.get(), FRequests.get(), FLeavePayroll);
    FServices->SetDefaultPassword(FDefaultPassword);
    FApi = std::make_unique<TMervishPortalApi>(FServices.get());
    // Rewritten on every start, so the stored address follows the current configuration.
    StorePortalAddress();

    httpapi::TLimits limits = httpapi::Limits();
    // MiB to bytes by a 20-bit shift: the default 256 gives 268435456. The cast comes before the
    // shift, so the top value 1048576 (2^40 bytes) does not overflow int where size_t is 64 bits.
    limits.MaxConnectionBytes = size_t(FConfig.ConnectionMemoryMiB) << 20;
    httpapi::SetLimits(limits);
    FServer = std::make_unique<THuxHttpSysServer>(
        std::vector<std::string>{ListenPrefix(FConfig)},
        THuxHttpLaterHandler([this](const THuxHttpRequest& ARequest, THuxHttpReply AReply) {
            HandleRequest(ARequest, std::move(AReply));
        }));
    TMervishPortalPasswordPoolOptions checks;
    checks.Workers = TMervishPortalPasswordPool::DefaultWorkers();
    checks.PerAddress = FConfig.SignInsPerAddress;
    // Read after SetLimits above, so the pool's capacity matches the HTTP queue.
    checks.Capacity = httpapi::Limits().QueueCapacity;
    FPasswordPool = std::make_unique<TMervishPortalPasswordPool>(
        checks, [server = FServer.get()](std::function<void()> ATask) { return server->Post(std::move(ATask)); });
    FApi->SetPasswordPool(FPasswordPool.get());
    try {
        FServer->Start();
    } catch (const EHuxHttpSysError& e) {
        std::string message = e.Message();
        // The binding is sound then: what needs mending is the certificate's file, which the hint names.
        const std::string keyFault = FConfig.Https && e.ErrorCode() == httpapi::ErrorCertificateKey
                                         ? httpapi::BoundCertificateKeyFault(FConfig.Port)
                                         : "";
        // Non-empty only for HTTPS with a certificate-key error; other HTTPS errors get the
        // binding hint, and plain HTTP errors keep the library's message alone.
        if (!keyFault.empty())
            message += " Certyfikat HTTPS: " + keyFault +
                       " - zapisz w tym pliku łańcuch certyfikatu i jego własny klucz prywatny "
                       "(cat fullchain.pem privkey.pem).";
        else if (FConfig.Https)
            message +=
                " Sprawdź powiązanie certyfikatu HTTPS z portem (Quillmere.exe /instaluj "
                "/certyfikat=<odcisk> jako "
                "administrator).";
        throw EQuillmereError(message);
    }
    LogInfoFmt("Velmora uruchomiony: %s (adres dla pracowników %s), baza \"%s\".", ListenPrefix(FConfig),
               PortalAddress(FConfig), AParams.Name);
}

void TQuillmereRuntime::AttachNotifier() {
    // The notifier is attached before the mail settings are read, so a failure reading them costs
    // only the log line, not the notifications.
    auto sender = std::make_shared<TLeaveSmtpMailSender>(FParameters.get());
    FRequests->SetNotifier(std::make_shared<TLeaveRequestNotifier>(FRequests.get(), FUsers.get(), sender));
    try {
        // A non-empty list of companies with mail settings chooses the info line over the warning.
        if (!MailSettingsCompanyIds(FParameters.get()).empty())
            LogInfo("Velmora - powiadomienia e-mail o wnioskach: poczta firmy albo konto e-mail programu.");
        else
            LogWarning(
                "Velmora - poczta e-mail nie jest ustawiona (ustawienia poczty firmy albo konto e-mail programu "
                "w programie): wnioski działają, ale bez powiadomień e-mail.");
    } catch (const std::exception& e) {  // start-up goes on without knowing
        LogWarning(std::string("Velmora - odczyt ustawień poczty e-mail nie powiódł się: ") + e.what());
    }
}

void TQuillmereRuntime::StorePortalAddress() {
    FParameters->SetString("mervish_portal_adres", PortalAddress(FConfig));
}

void TQuillmereRuntime::HandleRequest(const THuxHttpRequest& ARequest, THuxHttpReply AReply) {
    try {
        const TDateTime now = FClock();
        // FPurgedAt starts at 0, so the first request purges, then the first one at least 24 hours
        // after the last purge; with no requests no purge runs. FPurgedAt is touched only here.
        if (HoursBetween(now, FPurgedAt) >= 24) {
            // Set before PurgeOld, so a failing purge is retried only after another 24 hours, not
            // on every request.
            FPurgedAt = now;
            FPortal->PurgeOld();
        }
    } catch (const std::exception& e) {  // the request is served all the same
        LogError(std::string("Velmora - czyszczenie starych logowań portalu nie powiodło się: ") + e.what());
    }
    FApi->Handle(ARequest, std::move(AReply));
}

void TQuillmereRuntime::Stop() {
    // The server stops first, so no new request reaches the API, pool or repositories being freed
    // below.
    if (FServer) {
        FServer->Stop();  // sign-ins still waiting for a check are answered 503 and their connections closed
        FPasswordPool.reset();  // each worker finishes the check in hand; its answer is dropped
        FServer.reset();
        LogInfo("Velmora zatrzymany.");
    }
    if (FApi) FApi->SetPasswordPool(nullptr);
    FPasswordPool.reset();
    FApi.reset();
    FServices.reset();
    FPortal.reset();
    // Freed before FParameters, which the notifier's mail sender reads.
    FRequests.reset();  // releases the notifier, whose sender waits for the mails still queued
    FParameters.reset();
    FApprovers.reset();
    FLeavePayroll.reset();
    FUsers.reset();
    FPayroll.reset();
    FIndicators.reset();
    FIndicatorRepository.reset();
    // Last, since every repository above was given its connection.
    FDatabase.reset();
}
