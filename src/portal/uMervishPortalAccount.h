#pragma once
// The account routes of the portal API: logout, password change, the user's companies, the choice of
// the session's company and the profile "ja". Logout and the password change stay open while the user
// must change the password.
class TMervishPortalApi;
class TMervishPortalServices;

// Registers, in this order: POST wylogowanie, POST haslo, GET firmy, POST firma, GET ja. The services
// must outlive the API.
void AddAccountRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices);
