#pragma once
#include <string>
#include <string_view>

namespace quorvane::http {

// The standard reason phrase of an HTTP status ("Not Found"), or "" when unknown.
std::string_view reason_phrase(int status);

// The short HTML document sent with every error status.
std::string error_page(int status);

// The current time as an HTTP date ("Tue, 15 Dec 2026 19:15:04 GMT").
std::string http_date_now();

}  // namespace quorvane::http
