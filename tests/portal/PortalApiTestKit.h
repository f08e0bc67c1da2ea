#pragma once
// The portal API in process over a temporary SQLite database with the real user, company, two-factor
// and session stores, a stand-in for the leave module, a clock the test moves, and the log in the
// database's temporary folder.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <mutex>

#include "PortalTestDb.h"
#include "core/FileUtils.h"
#include "core/Format.h"
#include "core/Json.h"
#include "portal/uMervishPortalApi.h"
#include "portal/uMervishPortalServices.h"
#include "users/uCompanyRepository.h"
#include "users/uTotp.h"
#include "users/uUserTwoFactor.h"

namespace PortalTest {

// Person links, persons and requests to decide, as the test sets them.
class TFakeLeave : public IMervishPortalLeave {
public:
    int32_t PersonOfUser(int32_t ACompanyId, int32_t AUserId) override {
        const auto it = Links.find({ACompanyId, AUserId});
        return it == Links.end() ? 0 : it->second;
    }
    bool FindPerson(int32_t APersonId, TContractPerson& APerson) override {
        const auto it = Persons.find(APersonId);
        if (it == Persons.end()) return false;
        APerson = it->second;
        return true;
    }
    TLeaveRequestsToDecide ToDecide(int32_t, const TUser&) override { return Waiting; }

    std::map<std::pair<int32_t, int32_t>, int32_t> Links;
    std::map<int32_t, TContractPerson> Persons;
    TLeaveRequestsToDecide Waiting;
};

// A current-form hash per password, made once per test program (each costs a full key derivation).
inline std::string HashOf(const std::string& APassword) {
    static std::map<std::string, std::string> hashes;
    static std::mutex lock;
    std::lock_guard guard(lock);
    auto& hash = hashes[APassword];
    if (hash.empty()) hash = HashPassword(APassword);
    return hash;
}

struct TAnswer {
    int Status = 0;
    TJson Body;
    THuxHttpResponse Response;
    std::string Header(const char* AName) const { return FindHeader(Response.Headers, AName); }
    const TJson& Data() const { return Body["dane"]; }
    std::string Code() const { return Body["ok"] == false ? Body["blad"]["kod"].get<std::string>() : ""; }
    std::string Message() const { return Body["ok"] == false ? Body["blad"]["komunikat"].get<std::string>() : ""; }
};

class TPortalApiTest : public ::testing::Test {
protected:
    TPortalApiTest() {
        static std::once_flag once;
        std::call_once(once, [] { RegisterCompanyMigrations(TDbMigrator::Global()); });
        Companies.CreateSchema();
        Portal.CreateSchema();
        Services = std::make_unique<TMervishPortalServices>(&Users, &Companies, Leave, &Portal);
        Api = std::make_unique<TMervishPortalApi>(Services.get());
    }

    int32_t AddCompany(const std::string& AShortName, const std::string& ANip) {
        TCompany company;
        company.Kind = ckBusiness;
        company.ShortName = AShortName;
        company.Name = AShortName + " Sp. z o.o.";
        company.Nip = ANip;
        Companies.Save(company);
        return company.Id;
    }
    // A stored user; no company list means every company.
    TUser AddUser(const std::string& ALogin, const std::string& APassword, TUserRoleIds ACompanies = {}) {
        TUser user;
        user.Login = ALogin;
        user.FullName = "Pan " + ALogin;
        user.PasswordHash = HashOf(APassword);
        user.CompanyIds = std::move(ACompanies);
        Users.Save(user);
        return user;
    }

    TAnswer Call(const std::string& AMethod, const std::string& AUrl, const std::string& ABody = "",
                 const std::string& AToken = "", const std::string& ACookie = "") {
        THuxHttpRequest request = THuxHttpRequest::Make(AMethod, AUrl, ABody);
        if (!AToken.empty()) AddHeader(request.Headers, "Authorization", "Bearer " + AToken);
        if (!ACookie.empty()) AddHeader(request.Headers, "Cookie", ACookie);
        AddHeader(request.Headers, "User-Agent", "Mozilla/5.0 (X11; Linux x86_64) Firefox/128.0");
        request.Secure = true;
        TAnswer answer;
        answer.Response = Api->Handle(request);
        answer.Status = answer.Response.Status;
        answer.Body = ParseClientJson(std::string(answer.Response.Body.begin(), answer.Response.Body.end()));
        return answer;
    }
    TAnswer Login(const std::string& ALogin, const std::string& APassword, const std::string& ACookie = "") {
        return Call("POST", "/api/v1/logowanie", JsonText(TJson{{"login", ALogin}, {"haslo", APassword}}), "",
                    ACookie);
    }
    // Signs in (no second step expected) and returns the token.
    std::string TokenOf(const std::string& ALogin, const std::string& APassword) {
        const TAnswer a = Login(ALogin, APassword);
        EXPECT_EQ(a.Status, 200) << a.Body;
        return a.Data().value("token", "");
    }

    std::string CodeAt(const std::string& ASecret, int AStepOffset = 0) {
        return TotpCode(ASecret, uint64_t(TotpTimeStep(LocalToUtc(Db.Now)) + AStepOffset), TotpDigits);
    }
    // A six-digit code none of the accepted steps gives.
    std::string WrongCode(const std::string& ASecret) {
        for (int n = 0;; ++n) {
            std::string code = Format("%.6d", n);
            if (code != CodeAt(ASecret, -1) && code != CodeAt(ASecret) && code != CodeAt(ASecret, 1)) return code;
        }
    }
    // Two-factor switched on for the user directly in the store; the secret comes back.
    std::string EnableTwoFactor(int32_t AUserId, std::vector<std::string>* ABackupCodes = nullptr) {
        TUserTwoFactor twoFactor(&Db.Connection);
        twoFactor.SetClock(Db.Clock());
        const std::string secret = twoFactor.BeginSetup(AUserId);
        std::vector<std::string> codes;
        EXPECT_EQ(twoFactor.ConfirmSetup(AUserId, CodeAt(secret), codes), tfcOk);
        if (ABackupCodes) *ABackupCodes = codes;
        Db.Now = IncSecond(Db.Now, 30);  // the code just used is behind the replay guard
        return secret;
    }
    // The log so far (the database's temporary folder holds it).
    static std::string Log() { return FileExists(LogFileName()) ? ReadFileBytes(LogFileName()) : ""; }

    TPortalDb Db;
    TCompanyRepository Companies{&Db.Connection};
    TUserRepository Users{&Db.Connection};
    TMervishPortalRepository Portal{&Db.Connection, Db.Clock()};
    std::shared_ptr<TFakeLeave> Leave = std::make_shared<TFakeLeave>();
    std::unique_ptr<TMervishPortalServices> Services;
    std::unique_ptr<TMervishPortalApi> Api;
};

}  // namespace PortalTest
