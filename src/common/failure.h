#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvane {

// What went wrong, as the page and other clients decide on it: each kind has
// a stable code on the wire ("invalid-link", "network", ...), whatever the
// sentence says.
enum class FailureKind {
  InvalidRequest,  // the request itself: its body, its size
  InvalidLink,
  Playlist,  // a list, channel or other page that is not one video
  Live,
  InvalidChoice,  // mode or quality
  MissingFile,    // a finished file asked for that is not there
  InvalidFolder,  // a download folder that cannot be chosen
  NotFound,
  AlreadyEnded,
  StillRunning,  // asked of a download that has not ended
  Busy,      // this machine has too much open at once
  QueueFull,  // as many downloads wait as Quorvane lets wait
  Stopping,  // Quorvane is shutting down
  RuntimeMissing,
  EngineOutdated,
  Network,
  TimedOut,
  RateLimited,
  Blocked,  // YouTube refuses this network for a while
  SolverFailed,  // the engine could not pass YouTube's check
  SignInCheck,
  Restricted,  // age, members, country, copyright, copy protection
  Unavailable,  // private or removed
  QualityGone,  // the chosen quality is no longer offered
  Refused,  // YouTube answered the download with a refusal
  Stalled,
  NoDownload,  // the engine gave no file, for no reason it named
  DiskFull,
  LocalFolder,  // a folder that cannot be made or written
  Local,        // another failure of this machine
  Internal,
};

// The kind's code: lower-case words joined by "-".
std::string_view failure_code(FailureKind kind);

// A failure as a value: its kind and the sentence the user reads.
struct Failure {
  FailureKind kind = FailureKind::Internal;
  std::string sentence;
};

// A fixed sentence with the kind it reports; what the sentence file holds.
struct Sentence {
  FailureKind kind;
  std::string_view text;

  operator Failure() const { return Failure{kind, std::string(text)}; }
};

// Thrown where a failure ends the work; what() is the sentence.
class FailureError : public std::runtime_error {
 public:
  explicit FailureError(Failure failure) : std::runtime_error(failure.sentence), kind_(failure.kind) {}
  FailureError(Sentence sentence) : FailureError(Failure(sentence)) {}
  FailureError(FailureKind kind, const std::string& sentence) : FailureError(Failure{kind, sentence}) {}

  FailureKind kind() const { return kind_; }
  Failure failure() const { return Failure{kind_, what()}; }

 private:
  FailureKind kind_;
};

}  // namespace quorvane
