#pragma once
// The portal API in process over the leave workflow's SQLite file: the real user, company and session
// stores, the real leave repositories over the payroll fake, one clock for all of them, and sessions
// opened straight in the store with the company chosen.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>

#include "core/Json.h"
#include "leave/LeaveWorkflowFixture.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalRepository.h"
#include "portal/uMervishPortalServices.h"
#include "users/uCompanyRepository.h"

namespace PortalTest {

struct TLeaveAnswer {
    int Status = 0;
    TJson Body;
    const TJson& Data() const { return Body["dane"]; }
    std::string Code() const { return Body["ok"] == false ? Body["blad"]["kod"].get<std::string>() : ""; }
    std::string Message() const {
        return Body["ok"] == false ? Body["blad"]["komunikat"].get<std::string>() : "";
    }
};

class TPortalLeaveTest : public ::testing::Test, public LeaveTest::TLeaveWorkflowDb {
protected:
    TPortalLeaveTest() {
        static std::once_flag once;
        std::call_once(once, [] { RegisterMervishPortalMigrations(TDbMigrator::Global()); });
        Portal.CreateSchema();
        Services = std::make_unique<TMervishPortalServices>(&Db.Users, &Companies, nullptr, &Portal);
        Services->UseLeaveRepositories(&Approvers, &Workflow, Seam);
        Api = std::make_unique<TMervishPortalApi>(Services.get());
    }

    // A session of the user with the company (the test company unless given) chosen.
    std::string TokenOf(int32_t AUserId, int32_t ACompanyId = 0) {
        TMervishPortalSession session;
        const std::string token = Portal.CreateSession(User(AUserId), "127.0.0.1", session);
        Portal.SetSessionCompany(session.Id, ACompanyId ? ACompanyId : Company);
        return token;
    }
    TLeaveAnswer Call(const std::string& AMethod, const std::string& AUrl, const std::string& AToken,
                      const std::string& ABody = "") {
        THuxHttpRequest request = THuxHttpRequest::Make(AMethod, AUrl, ABody);
        AddHeader(request.Headers, "Authorization", "Bearer " + AToken);
        const THuxHttpResponse response = Api->Handle(request);
        TLeaveAnswer answer;
        answer.Status = response.Status;
        answer.Body = ParseClientJson(std::string(response.Body.begin(), response.Body.end()));
        return answer;
    }
    TLeaveAnswer Get(const std::string& AUrl, const std::string& AToken) { return Call("GET", AUrl, AToken); }
    TLeaveAnswer Post(const std::string& AUrl, const std::string& AToken, const TJson& ABody) {
        return Call("POST", AUrl, AToken, JsonText(ABody));
    }
    static std::string Url(int32_t AId, const std::string& ATail = "") {
        return "/api/v1/wnioski/" + std::to_string(AId) + ATail;
    }

    TCompanyRepository Companies{&Db.Connection};
    TMervishPortalRepository Portal{&Db.Connection, Clock};
    std::unique_ptr<TMervishPortalServices> Services;
    std::unique_ptr<TMervishPortalApi> Api;
};

}  // namespace PortalTest
