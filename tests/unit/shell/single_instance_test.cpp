#include "shell/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <regex>
#include <vector>

#include "support/eventually.h"
#include "support/temp_folder.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;
using Outcome = InstanceClaim::Outcome;

// Generous: only a failing test waits this long.
constexpr milliseconds PATIENCE(60'000);

InstanceFiles files_in(const fs::path& folder) {
  return {.lock = folder / "app.lock", .socket = folder / "app.socket"};
}

// What the running start's handler was given, in order.
struct Received {
  std::mutex mutex;
  std::vector<HandOver> hand_overs;
  std::function<void(HandOver)> handler() {
    return [this](HandOver hand_over) {
      const std::lock_guard lock(mutex);
      hand_overs.push_back(std::move(hand_over));
    };
  }
  std::vector<std::optional<std::string>> links() {
    const std::lock_guard lock(mutex);
    std::vector<std::optional<std::string>> result;
    for (const auto& hand_over : hand_overs) result.push_back(hand_over.link);
    return result;
  }
};

int connect_to(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

int listen_at(const fs::path& socket) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << std::strerror(errno);
  EXPECT_EQ(::listen(fd, 4), 0);
  return fd;
}

TEST(SingleInstance, ALaterStartHandsItsLinkToTheFirstAndEnds) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  InstanceClaim first = claim_instance(files, {}, PATIENCE);
  ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
  ASSERT_NE(first.first, nullptr);
  EXPECT_EQ(first.trouble, "");
  Received received;
  first.first->hand_overs_to(received.handler());

  const HandOver sent{.link = "https://youtu.be/dQw4w9WgXcQ", .startup_id = "launcher_TIME42"};
  const InstanceClaim later = claim_instance(files, sent, PATIENCE);
  EXPECT_EQ(later.outcome, Outcome::HandedOver) << later.trouble;
  EXPECT_EQ(later.first, nullptr);
  ASSERT_TRUE(testing::eventually([&] { return received.links().size() == 1; }));
  {
    const std::lock_guard lock(received.mutex);
    EXPECT_EQ(received.hand_overs[0].link, sent.link);
    EXPECT_EQ(received.hand_overs[0].startup_id, sent.startup_id);
  }
  // Without a link, it still comes forward.
  EXPECT_EQ(claim_instance(files, {}, PATIENCE).outcome, Outcome::HandedOver);
  ASSERT_TRUE(testing::eventually([&] { return received.links().size() == 2; }));
  EXPECT_EQ(received.links()[1], std::nullopt);
}

// Starts that come while the window is still opening are answered at once,
// and their hand-overs wait for it, in the order they came.
TEST(SingleInstance, HandOversBeforeTheWindowWaitInOrder) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  InstanceClaim first = claim_instance(files, {}, PATIENCE);
  ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
  const std::vector<std::optional<std::string>> links = {"https://youtu.be/first", std::nullopt,
                                                         "https://youtu.be/third"};
  for (const auto& link : links) {
    EXPECT_EQ(claim_instance(files, {.link = link, .startup_id = ""}, PATIENCE).outcome, Outcome::HandedOver);
  }
  Received received;
  first.first->hand_overs_to(received.handler());
  ASSERT_TRUE(testing::eventually([&] { return received.links().size() == links.size(); }));
  EXPECT_EQ(received.links(), links);
}

// A lock nobody holds with a socket file left behind (a start that was
// killed) is a start that ended: the next one takes its place.
TEST(SingleInstance, WhatAnEndedStartLeftIsReplaced) {
  const struct {
    const char* left;
    std::function<void(const fs::path&)> leave;
  } cases[] = {
      {"nothing", [](const fs::path&) {}},
      {"a socket nobody listens on", [](const fs::path& socket) { ::close(listen_at(socket)); }},
      {"a plain file", [](const fs::path& socket) { std::ofstream(socket) << "left"; }},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.left);
    const TempFolder temp;
    const InstanceFiles files = files_in(temp.path());
    test.leave(files.socket);
    std::ofstream(files.lock) << "";
    InstanceClaim first = claim_instance(files, {}, PATIENCE);
    ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
    EXPECT_EQ(first.trouble, "");
    Received received;
    first.first->hand_overs_to(received.handler());
    EXPECT_EQ(claim_instance(files, {.link = "https://youtu.be/x", .startup_id = ""}, PATIENCE).outcome,
              Outcome::HandedOver);
    ASSERT_TRUE(testing::eventually([&] { return received.links().size() == 1; }));
  }
}

// A running start that holds the lock but does not take the hand-over: the
// later start waits while it does not listen, and becomes the first once it
// has ended; an answer that is not "taken", or none, is no hand-over.
TEST(SingleInstance, ALaterStartWaitsForOneThatDoesNotListenYet) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  std::optional<FileLock> held;
  held.emplace(files.lock, std::chrono::steady_clock::now());

  // Nothing listens: with no patience left, no answer.
  const InstanceClaim hurried = claim_instance(files, {}, milliseconds(0));
  EXPECT_EQ(hurried.outcome, Outcome::NoAnswer);
  EXPECT_NE(hurried.trouble.find("nothing listens"), std::string::npos) << hurried.trouble;

  // One that listens and closes unanswered (it is ending) is tried again
  // until its lock is free: the later start then is the first.
  const int listener = listen_at(files.socket);
  auto later = std::async(std::launch::async, [&] { return claim_instance(files, {}, PATIENCE); });
  const int connection = ::accept(listener, nullptr, nullptr);  // it is in its waiting loop
  ASSERT_GE(connection, 0);
  ::close(connection);
  ::close(listener);
  held.reset();
  const InstanceClaim became = later.get();
  EXPECT_EQ(became.outcome, Outcome::First) << became.trouble;
  EXPECT_NE(became.first, nullptr);
}

TEST(SingleInstance, AnAnswerThatIsNotTakenIsNoHandOver) {
  const struct {
    const char* answer;  // nullptr: none, ever
    milliseconds patience;
    const char* trouble;
  } cases[] = {
      {"refused\n", PATIENCE, "refused"},
      {"yes\n", PATIENCE, "refused"},
      {nullptr, milliseconds(200), "did not answer"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.answer ? test.answer : "no answer");
    const TempFolder temp;
    const InstanceFiles files = files_in(temp.path());
    const FileLock held(files.lock, std::chrono::steady_clock::now());
    const int listener = listen_at(files.socket);
    std::thread running([&] {
      const int connection = ::accept(listener, nullptr, nullptr);
      char buffer[256];
      ::recv(connection, buffer, sizeof buffer, 0);
      if (test.answer) ::send(connection, test.answer, std::strlen(test.answer), MSG_NOSIGNAL);
      // Held open until the later start has given up.
      ::recv(connection, buffer, sizeof buffer, 0);
      ::close(connection);
    });
    const InstanceClaim later = claim_instance(files, {}, test.patience);
    EXPECT_EQ(later.outcome, Outcome::NoAnswer);
    EXPECT_NE(later.trouble.find(test.trouble), std::string::npos) << later.trouble;
    running.join();
    ::close(listener);
  }
}

// The running start answers only a well-formed message and keeps taking
// hand-overs after bad ones.
TEST(SingleInstance, TheRunningStartTakesOnlyWellFormedMessages) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  InstanceClaim first = claim_instance(files, {}, PATIENCE);
  ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
  Received received;
  first.first->hand_overs_to(received.handler());
  const struct {
    std::string bytes;
    std::string answer;
  } cases[] = {
      {"{\"link\": \"https://youtu.be/x\"}\n", std::string(HAND_OVER_TAKEN)},
      {"not json\n", "refused\n"},
      {"{\"link\": \"a\\nb\"}\n", "refused\n"},
      {"{\"link\": \"a\"}\n{}\n", ""},                      // more than one line
      {std::string(MAX_HAND_OVER_BYTES + 1, 'a'), ""},      // too long for one
      {"{\"link\": \"a\"}", ""},                            // stops before the line ends
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.bytes.substr(0, 40));
    const int fd = connect_to(files.socket);
    ASSERT_GE(fd, 0);
    ::send(fd, test.bytes.data(), test.bytes.size(), MSG_NOSIGNAL);
    if (test.answer.empty() && test.bytes.size() < MAX_HAND_OVER_BYTES) ::shutdown(fd, SHUT_WR);
    std::string answer;
    char buffer[64];
    for (ssize_t got; (got = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, got);
    ::close(fd);
    EXPECT_EQ(answer, test.answer);
  }
  EXPECT_EQ(received.links(), std::vector<std::optional<std::string>>{"https://youtu.be/x"});

  EXPECT_EQ(claim_instance(files, {.link = "https://youtu.be/after", .startup_id = ""}, PATIENCE).outcome,
            Outcome::HandedOver);
  ASSERT_TRUE(testing::eventually([&] { return received.links().size() == 2; }));
  EXPECT_EQ(received.links()[1], "https://youtu.be/after");
}

// A connection that says nothing holds the running start up only until its
// time to write is over: it is closed, and the start after it is taken.
TEST(SingleInstance, AConnectionThatSaysNothingIsLetGo) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  // Short, so that the test need not wait out the real one. A later start
  // let go unanswered by a held-up first one tries again, so this is safe
  // on a busy machine.
  InstanceClaim first = claim_instance(files, {}, PATIENCE, milliseconds(100));
  ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
  Received received;
  first.first->hand_overs_to(received.handler());

  const int silent = connect_to(files.socket);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(claim_instance(files, {.link = "https://youtu.be/after", .startup_id = ""}, PATIENCE).outcome,
            Outcome::HandedOver);
  // It came first, so the running start has closed it, unanswered, by now.
  char byte = 0;
  EXPECT_EQ(::recv(silent, &byte, 1, MSG_DONTWAIT), 0);
  ::close(silent);
  ASSERT_TRUE(testing::eventually([&] { return received.links().size() == 1; }));
  EXPECT_EQ(received.links()[0], "https://youtu.be/after");
}

// Stopped (the window has closed), it takes no more, and removes its socket;
// a start that comes then waits for the lock rather than handing over.
TEST(SingleInstance, StoppedItTakesNoMore) {
  const TempFolder temp;
  const InstanceFiles files = files_in(temp.path());
  InstanceClaim first = claim_instance(files, {}, PATIENCE);
  ASSERT_EQ(first.outcome, Outcome::First) << first.trouble;
  first.first->stop();
  EXPECT_FALSE(fs::exists(fs::symlink_status(files.socket)));
  EXPECT_EQ(claim_instance(files, {}, milliseconds(0)).outcome, Outcome::NoAnswer);
  first.first.reset();  // the process has ended
  EXPECT_EQ(claim_instance(files, {}, milliseconds(0)).outcome, Outcome::First);
}

TEST(InstanceFiles, LiveInAPrivateFolderNamedAfterTheHomeFolder) {
  const TempFolder temp;
  const fs::path home = "/home/someone";
  const std::string name = instance_name(home);
  EXPECT_TRUE(std::regex_match(name, std::regex("quorvane-[0-9a-f]{16}"))) << name;
  EXPECT_EQ(instance_name("/home/./someone"), name);
  EXPECT_EQ(instance_name("/home/someone/"), name);
  EXPECT_NE(instance_name("/home/other"), name);

  const std::string own = "quorvane-" + std::to_string(::geteuid());
  const auto folder = [&](const char* name, mode_t mode) {
    const fs::path path = temp.path() / name;
    fs::create_directories(path);
    ::chmod(path.c_str(), mode);
    return path;
  };
  const fs::path closed = folder("closed", 0700);
  const fs::path open = folder("open", 0755);
  const fs::path reopened = folder("reopened", 0755);
  ::mkdir((reopened / own).c_str(), 0755);
  const fs::path linked = folder("linked", 0755);
  fs::create_directory_symlink(closed, linked / own);
  const fs::path deep = folder(("deep/" + std::string(100, 'd')).c_str(), 0700);

  const struct {
    const char* what;
    std::vector<fs::path> candidates;
    std::optional<fs::path> in;
  } cases[] = {
      {"a private folder, as it is", {closed}, closed},
      {"an open one, in a private folder of its own", {open}, open / own},
      {"that folder closed again", {reopened}, reopened / own},
      {"not through a link someone put there", {linked, closed}, closed},
      {"never a relative one", {"relative", closed}, closed},
      {"nor one too deep for a socket's address", {deep, closed}, closed},
      {"none at all", {"relative"}, std::nullopt},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.what);
    const auto files = instance_files(home, test.candidates);
    ASSERT_EQ(files.has_value(), test.in.has_value());
    if (!files) continue;
    EXPECT_EQ(files->lock, *test.in / (name + ".lock"));
    EXPECT_EQ(files->socket, *test.in / (name + ".socket"));
    struct stat facts {};
    ASSERT_EQ(::lstat(test.in->c_str(), &facts), 0);
    EXPECT_TRUE(S_ISDIR(facts.st_mode));
    EXPECT_EQ(facts.st_mode & 077, 0u);
  }
}

}  // namespace
}  // namespace quorvane
