#pragma once
#include "api/exchange.h"
#include "api/services.h"

namespace quorvane {

// GET /api/sign-in: {"using": {"browser", "profile"} or null, "browsers":
// [{"browser", "name", "profiles"}]}, the browsers found on this computer.
Response sign_in_route(const Request& request, Services& services);

// POST /api/sign-in {"browser", "profile"}, or {"browser": null} to stop:
// the choice, checked against what is found, kept in the settings; answers
// {"using": ...}. Look-ups and downloads from then on use it.
Response choose_sign_in_route(const Request& request, Services& services);

}  // namespace quorvane
