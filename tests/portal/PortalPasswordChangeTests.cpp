// The password change of the account screen: its refusals, its lock-out and the sessions it leaves.
#include "PortalApiTestKit.h"

using namespace PortalTest;

namespace {

// Fixture with one company, Demo, and one user, ala; Change sends the old and new passwords to the
// password endpoint under a session token.
class PortalPasswordChange : public TPortalApiTest {
protected:
    PortalPasswordChange() {
        Demo = AddCompany("Demo", "1234563218");
        Ala = AddUser("ala", "haslo-ali", {Demo});
    }
    TAnswer Change(const std::string& AToken, const std::string& AOld, const std::string& ANew) {
        return Call("POST", "/api/v1/haslo", JsonText(TJson{{"stare", AOld}, {"nowe", ANew}}), AToken);
    }
    int32_t Demo = 0;
    TUser Ala;
};

}  // namespace

TEST_F(PortalPasswordChange, RefusalsLeaveThePasswordAsItWas) {
    const std::string token = TokenOf("ala", "haslo-ali");
    struct Case {
        const char *Old, *New;
        int Status;
        const char* Message;
    } cases[] = {
        {"zle", "nowe-haslo", 400, "Obecne hasło jest nieprawidłowe."},
        {"haslo-ali", "", 400, "Podaj nowe hasło."},
        {"haslo-ali", "haslo-ali", 400, "Nowe hasło musi być inne niż dotychczasowe."},
        {"haslo-ali", "KLPOwner", 400, "To hasło domyślne programów ZEQ - wybierz inne."},
    };
    // Every refusal answers 400 with code "haslo" and leaves the stored password as it was.
    for (const Case& c : cases) {
        const TAnswer a = Change(token, c.Old, c.New);
        EXPECT_EQ(a.Status, c.Status) << c.New;
        EXPECT_EQ(a.Code(), "haslo") << c.New;
        EXPECT_EQ(a.Message(), c.Message) << c.New;
    }
    TUser stored;
    Users.FindById(Ala.Id, stored);
    EXPECT_TRUE(stored.CheckPassword("haslo-ali"));

    // Wrong current passwords share the sign-in's counter: the fifth in a row locks.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Change(token, "zle", "x").Status, 400);
    // The first case already counted one failure, and the loop above added three, so this is the
    // fifth in a row: it answers 429 with Retry-After, and the sign-in is locked as well.
    const TAnswer locked = Change(token, "zle", "x");
    EXPECT_EQ(locked.Status, 429);
    EXPECT_FALSE(locked.Header("Retry-After").empty());
    EXPECT_EQ(Login("ala", "haslo-ali").Status, 429);
}

TEST_F(PortalPasswordChange, TheDefaultPasswordCannotBeChangedHere) {
    TUser user = AddUser("admin", "KLPOwner", {Demo});
    // The session is opened while a different default password is set, and the default is put back
    // afterwards, so the account holds the default password and its password change is refused
    // with 403.
    Services->SetDefaultPassword("Inne");
    const std::string token = TokenOf("admin", "KLPOwner");
    Services->SetDefaultPassword("KLPOwner");
    const TAnswer a = Change(token, "KLPOwner", "nowe-haslo");
    EXPECT_EQ(a.Status, 403);
    EXPECT_EQ(a.Code(), "haslo_domyslne");
}

TEST_F(PortalPasswordChange, TheChangingSessionStaysAndOthersEnd) {
    const std::string first = TokenOf("ala", "haslo-ali");
    const std::string second = TokenOf("ala", "haslo-ali");
    // With two sessions open, a change from the first keeps that session and ends the second.
    const TAnswer changed = Change(first, "haslo-ali", "nowe-haslo-ali");
    EXPECT_EQ(changed.Body, (TJson{{"ok", true}, {"dane", nullptr}}));
    EXPECT_EQ(Call("GET", "/api/v1/ja", "", first).Status, 200);
    const TAnswer other = Call("GET", "/api/v1/ja", "", second);
    EXPECT_EQ(other.Status, 401);
    EXPECT_EQ(other.Message(), "Sesja wygasła - zaloguj się ponownie.");
    // The old password no longer signs in.
    EXPECT_EQ(Login("ala", "haslo-ali").Status, 401);
    EXPECT_EQ(Login("ala", "nowe-haslo-ali").Status, 200);
    EXPECT_NE(Log().find("[INFORMACJA] Velmora: zmiana hasła użytkownika ala."), std::string::npos);
    // The new password never appears in the log.
    EXPECT_EQ(Log().find("nowe-haslo-ali"), std::string::npos);
}
