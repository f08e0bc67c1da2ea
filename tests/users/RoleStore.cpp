// Roles of the user store: saving with its refusals, order, deleting, holders and a company's rights.
#include "UserStoreDb.h"

namespace {

// The fixture runs on the database from UserStoreDb. It gives the repository the fixture clock, so
// stamps such as CreatedAt come from Time.
class RoleStore : public UserStoreDb {
protected:
    void SetUp() override {
        UserStoreDb::SetUp();
        Users.SetClock(Clock());
        ClearAppFunctions();
    }
    // Saves the role at once and returns the copy as SaveRole left it, so tests can read the
    // assigned Id and the normalized Name.
    TUserRole Role(const std::string& name, TFunctionPermissions rights = {}, bool active = true) {
        TUserRole role;
        role.Name = name;
        role.IsActive = active;
        role.Permissions = std::move(rights);
        Users.SaveRole(role);
        return role;
    }
    // Lists names in the order GetRoles returns them; activeOnly drops inactive roles.
    std::vector<std::string> Names(bool activeOnly) {
        std::vector<std::string> names;
        for (const TUserRole& r : Users.GetRoles(activeOnly)) names.push_back(r.Name);
        return names;
    }
    TUserRepository Users{&Db};
};

}  // namespace

TEST_F(RoleStore, SaveAssignsIdsAndStoresRights) {
    // The name is trimmed and inner runs of blanks collapse to one space. Rights are keyed by the
    // upper-cased function name, a function with no rights is dropped, and upAdd brings upView
    // with it.
    const TUserRole kadry = Role("  Kadry   i  płace ", {{"wnioski", {upAdd}}, {"PUSTE", {}}});
    EXPECT_EQ(kadry.Id, 1);
    EXPECT_EQ(kadry.Name, "Kadry i płace");
    EXPECT_EQ(Stamp(kadry.CreatedAt), Stamp(Time));
    TUserRole read;
    ASSERT_TRUE(Users.FindRole(1, read));
    EXPECT_EQ(read.Permissions, (TFunctionPermissions{{"WNIOSKI", {upView, upAdd}}}));
    // A failed lookup resets the output role, so its Id becomes 0.
    EXPECT_FALSE(Users.FindRole(5, read));
    EXPECT_EQ(read.Id, 0);

    const TUserRole second = Role("Druga");
    EXPECT_EQ(second.Id, 2);
    // After the highest id is deleted, the next role reuses id 2.
    Users.DeleteRole(2);
    EXPECT_EQ(Role("Trzecia").Id, 2);

    Time = IncDay(Time, 1);
    TUserRole changed = kadry;
    changed.Description = "opis";
    // CreatedAt is zeroed in the copy, yet saving restores the stored creation time. The
    // modification date takes the new Time, one day later.
    changed.CreatedAt = 0;
    Users.SaveRole(changed);
    EXPECT_EQ(Stamp(changed.CreatedAt), "2024-03-10 12:00:00");
    EXPECT_EQ(Text("SELECT opis || '|' || data_modyfikacji FROM rola WHERE id = 1"),
              "opis|2024-03-11 12:00:00");
}

TEST_F(RoleStore, RefusalsWriteNothing) {
    Role("Kadry");
    struct TCase {
        int32_t Id;
        const char* Name;
        std::string Message;
    };
    // Duplicates are found after trimming and without regard to case, and the message quotes the
    // name trimmed but in its typed case. An empty name and an unknown id 8 are refused too.
    for (const TCase& c :
         {TCase{0, " KADRY ", "Rola \"KADRY\" już istnieje."},
          TCase{0, "kadry", "Rola \"kadry\" już istnieje."}, TCase{0, "", "Podaj nazwę roli."},
          TCase{8, "Inna", "Rola o identyfikatorze 8 nie istnieje - mogła zostać usunięta."}}) {
        TUserRole role;
        role.Id = c.Id;
        role.Name = c.Name;
        EXPECT_EQ(ErrorOf<EUserError>([&] { Users.SaveRole(role); }), c.Message) << c.Name;
        // A refused save leaves the caller's role untouched, including the name as typed.
        EXPECT_EQ(role.Name, c.Name);
    }
    // Only the first role is in the table, so none of the refusals wrote a row.
    EXPECT_EQ(Text("SELECT group_concat(nazwa) FROM rola"), "Kadry");
    TUserRole same;
    Users.FindRole(1, same);
    same.Name = "Kadry";
    // Saving a role under its own name is not a duplicate of itself.
    EXPECT_NO_THROW(Users.SaveRole(same));
}

TEST_F(RoleStore, RolesAreOrderedByNameAndInactiveOnesGiveNoRights) {
    Role("Łączność", {{"A", {upView}}});
    Role("lista", {{"B", {upView}}}, false);
    Role("Magazyn", {{"C", {upView}}});
    Role("archiwum", {{"D", {upView}}});
    // Names sort without regard to case, and "Łączność" falls between "lista" and "Magazyn".
    // Names(true) drops the inactive "lista".
    EXPECT_EQ(Names(false), (std::vector<std::string>{"archiwum", "lista", "Łączność", "Magazyn"}));
    EXPECT_EQ(Names(true), (std::vector<std::string>{"archiwum", "Łączność", "Magazyn"}));

    TUser user = MakeUser("ala");
    // Ids follow saving order.
    user.RoleIds = {1, 2};  // Łączność and the inactive lista
    Users.Save(user);
    EXPECT_TRUE(user.HasPermission("A", upView));
    // The inactive role is held but grants nothing.
    EXPECT_FALSE(user.HasPermission("B", upView));
}

TEST_F(RoleStore, ApplyCompanyAddsTheRolesOfThatCompanyOnly) {
    const int32_t all = Role("Wszędzie", {{"ALL", {upView}}}).Id;
    const int32_t five = Role("W piątej", {{"FIVE", {upView}}}).Id;
    const int32_t six = Role("W szóstej", {{"SIX", {upView}}}).Id;
    TUser user = MakeUser("ala");
    user.RoleIds = {all};
    user.CompanyRoles = {{5, five}, {6, six}};
    Users.Save(user);
    TUser read;
    Users.FindById(user.Id, read);
    struct TCase {
        int32_t Company;
        bool All, Five, Six;
    };
    // Company 0 gives only the global role, and company 5 adds "five". Applying 6 after 5 drops
    // FIVE, so each call rebuilds the rights from scratch instead of adding to them.
    for (const TCase& c :
         {TCase{0, true, false, false}, TCase{5, true, true, false}, TCase{6, true, false, true}}) {
        Users.ApplyCompany(read, c.Company);
        EXPECT_EQ(read.PermissionsCompanyId, c.Company);
        EXPECT_EQ(read.HasPermission("ALL", upView), c.All) << c.Company;
        EXPECT_EQ(read.HasPermission("FIVE", upView), c.Five) << c.Company;
        EXPECT_EQ(read.HasPermission("SIX", upView), c.Six) << c.Company;
    }
}

TEST_F(RoleStore, ARoleHeldByUsersCannotBeDeleted) {
    const int32_t kadry = Role("Kadry").Id;
    // With no holders, the result is an empty string.
    EXPECT_EQ(Users.RoleUserNames(kadry), "");
    // zenon holds the role only for company 3, Adam holds it both globally and for company 3, and
    // bea holds it only globally as an inactive user. All three count as holders.
    for (const auto& [login, fullName] :
         {std::pair{"zenon", ""}, {"Adam", "Adam Nowak"}, {"bea", "Beata Kos"}}) {
        TUser user = MakeUser(login);
        user.FullName = fullName;
        if (std::string(login) != "bea") user.CompanyRoles = {{3, kadry}};
        if (std::string(login) != "zenon") user.RoleIds = {kadry};
        user.IsActive = std::string(login) != "bea";
        Users.Save(user);
    }
    // Each holder shows as the full name with the login in brackets, or as the login alone when
    // there is no full name. The holders are listed alphabetically.
    EXPECT_EQ(Users.RoleUserNames(kadry), "Adam Nowak (Adam), Beata Kos (bea), zenon");
    EXPECT_EQ(
        ErrorOf<EUserError>([&] { Users.DeleteRole(kadry); }),
        "Rolę \"Kadry\" mają użytkownicy: Adam Nowak (Adam), Beata Kos (bea), zenon. Odbierz ją użytkownikom "
        "albo oznacz rolę jako nieaktywną.");
    // The refused delete keeps the role.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM rola"), 1);

    // Held for one company only by one user.
    for (int32_t id : {2, 3}) Users.Delete(id);
    EXPECT_EQ(Users.RoleUserNames(kadry), "zenon");
    EXPECT_THROW(Users.DeleteRole(kadry), EUserError);
    Users.Delete(1);
    // Deleting a missing id is silent.
    EXPECT_NO_THROW(Users.DeleteRole(99));
    // "Pusta" takes id 2, so the two deletes must remove both roles and their rights rows, leaving
    // both tables empty.
    Role("Pusta", {{"X", {upView}}});
    Users.DeleteRole(kadry);
    Users.DeleteRole(2);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM rola") + Scalar("SELECT COUNT(*) FROM rola_uprawnienie"), 0);
}
