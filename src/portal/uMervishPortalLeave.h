#pragma once
// The leave routes of the portal API: the kinds a request can be filed for, the balance, the caller's own
// requests, the live check and the filing of a request, the list to decide, one request with its history,
// withdrawal, cancellation, the team's colliding absences and the decision. All are company routes; the
// leave module's refusals travel back as its exceptions, which the frame maps to answers.
class TMervishPortalApi;
class TMervishPortalServices;

// Registers, in this order: GET rodzaje, GET saldo, GET wnioski/moje, POST wnioski/sprawdz, POST wnioski,
// GET wnioski/do-akceptacji, GET wnioski/{id}, POST wnioski/{id}/wycofaj, POST wnioski/{id}/anuluj, GET
// wnioski/{id}/kolizje, POST wnioski/{id}/decyzja. The services must outlive the API. Without the leave
// repositories in the services every route answers 500 "serwer" with a sentence saying the module is
// not available.
void AddLeaveRoutes(TMervishPortalApi& AApi, TMervishPortalServices& AServices);
