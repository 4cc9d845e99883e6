#include "api/exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "common/json_text.h"

namespace quorvane {
namespace {

// The bytes the page and other clients already read: the status, the two
// fields in this order, the code of each kind, the sentence as given.
TEST(Exchange, AFailureAnswersWithItsKindsStatusAndCodeAndItsOwnSentence) {
  const struct {
    Failure failure;
    int status;
    std::string_view body;
  } cases[] = {
      {Failure{FailureKind::InvalidRequest, "Invalid request size."}, 400,
       R"({"error": "Invalid request size.", "code": "invalid-request"})"},
      {Failure{FailureKind::InvalidLink, "Paste a valid YouTube link."}, 400,
       R"({"error": "Paste a valid YouTube link.", "code": "invalid-link"})"},
      {Failure{FailureKind::NotFound, "Download not found."}, 404,
       R"({"error": "Download not found.", "code": "not-found"})"},
      {Failure{FailureKind::StillRunning, "Not yet."}, 409, R"({"error": "Not yet.", "code": "still-running"})"},
      {Failure{FailureKind::QueueFull, "Wait."}, 503, R"({"error": "Wait.", "code": "queue-full"})"},
      // A code that is not the kind's name.
      {Failure{FailureKind::SolverFailed, "No pass."}, 502, R"({"error": "No pass.", "code": "solver"})"},
      {Failure{FailureKind::LocalFolder, "The folder /Volumes/Disk \"A\" › B is gone."}, 502,
       R"({"error": "The folder /Volumes/Disk \"A\" › B is gone.", "code": "local-folder"})"},
      {Failure{FailureKind::Internal, "Quorvane ran into a problem of its own. Try again."}, 500,
       R"({"error": "Quorvane ran into a problem of its own. Try again.", "code": "internal"})"},
      {Failure{}, 500, R"({"error": "", "code": "internal"})"},
      // A failure a sign-in may get past says so after the two; none other has the member.
      {Failure{FailureKind::SignInCheck, "Sign in.", true}, 502,
       R"({"error": "Sign in.", "code": "sign-in-check", "signIn": true})"},
      {Failure{FailureKind::Restricted, "Adults only.", true}, 502,
       R"({"error": "Adults only.", "code": "restricted", "signIn": true})"},
      {Failure{FailureKind::Restricted, "Not here.", false}, 502, R"({"error": "Not here.", "code": "restricted"})"},
      {Failure{FailureKind::CookiesNotFound, "No cookies."}, 502,
       R"({"error": "No cookies.", "code": "cookies-not-found"})"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.body);
    const Response response = failure_response(test.failure);
    EXPECT_EQ(response.status, test.status);
    EXPECT_EQ(http_status(test.failure.kind), test.status);
    EXPECT_EQ(response.text, nullptr);
    EXPECT_EQ(to_json_text(response.body), test.body);
  }
}

}  // namespace
}  // namespace quorvane
