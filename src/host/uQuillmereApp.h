#pragma once
// TQuillmereRuntime: turns a configuration into a running server (connections file, database, schema,
// repositories, API, HTTP server) and back. Start, Stop and the destructor run on the controlling
// thread; HandleRequest runs on the HTTP server's one receive thread.
#include <memory>

#include "core/DateTime.h"
#include "host/IQuillmereRuntime.h"
#include "host/uQuillmereConfig.h"
#include "http/uHuxHttp.h"

class TdmDatabase;
class TProgramParameters;
class TIndicatorRepository;
class TIndicatorService;
class TUserRepository;
class TPayrollRepository;
class ILeavePayroll;
class TLeaveApproverRepository;
class TLeaveRequestRepository;
class TMervishPortalRepository;
class TMervishPortalServices;
class TMervishPortalApi;
class TMervishPortalPasswordPool;
class THuxHttpSysServer;

class TQuillmereRuntime : public IQuillmereRuntime {
public:
    explicit TQuillmereRuntime(const TQuillmereConfig& AConfig);
    ~TQuillmereRuntime() override;
    TQuillmereRuntime(const TQuillmereRuntime&) = delete;
    TQuillmereRuntime& operator=(const TQuillmereRuntime&) = delete;

    void Start() override;
    void Stop() override;
    bool Active() const;

    const TQuillmereConfig& Config() const { return FConfig; }
    TdmDatabase* Database() const { return FDatabase.get(); }
    TMervishPortalApi* Api() const { return FApi.get(); }
    TLeaveRequestRepository* Requests() const { return FRequests.get(); }
    // The port the HTTP server listens on (the free port taken for port 0 in a prefix); 0 when stopped.
    int BoundPort() const;
    // The clock of the purge decision; tests replace it.
    void SetClock(TClock AClock) { FClock = std::move(AClock); }

private:
    void StartGuarded(const struct TDbConnectionParams& AParams);
    void AttachNotifier();
    void StorePortalAddress();
    // Answers through AReply, at once or (a sign-in waiting for its password check) later.
    void HandleRequest(const THuxHttpRequest& ARequest, THuxHttpReply AReply);

    TQuillmereConfig FConfig;
    std::unique_ptr<TdmDatabase> FDatabase;
    std::unique_ptr<TProgramParameters> FParameters;
    std::unique_ptr<TIndicatorRepository> FIndicatorRepository;
    std::unique_ptr<TIndicatorService> FIndicators;
    std::unique_ptr<TUserRepository> FUsers;
    // Owns the person register and the company register the portal reads.
    std::unique_ptr<TPayrollRepository> FPayroll;
    // The leave module's seam over FPayroll, held by both leave repositories and freed after them.
    std::shared_ptr<ILeavePayroll> FLeavePayroll;
    std::unique_ptr<TLeaveApproverRepository> FApprovers;
    std::unique_ptr<TLeaveRequestRepository> FRequests;  // holds the resolver and the notifier
    std::unique_ptr<TMervishPortalRepository> FPortal;
    std::unique_ptr<TMervishPortalServices> FServices;
    std::unique_ptr<TMervishPortalApi> FApi;
    std::string FDefaultPassword;  // the desktop programs' default password, from the security settings
    std::unique_ptr<THuxHttpSysServer> FServer;
    std::unique_ptr<TMervishPortalPasswordPool> FPasswordPool;  // the server's password checks
    TDateTime FPurgedAt = 0;
    TClock FClock = SystemClock();
};
