// The command-line launcher as a user meets it: start-up check, command line,
// folders, start lines, browser, Control-C.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "common/locations.h"
#include "common/platform.h"
#include "support/eventually.h"
#include "support/raw_http.h"
#include "support/server_process.h"
#include "support/temp_folder.h"

namespace quorvane::testing {
namespace {

namespace fs = std::filesystem;

// Compared with the launcher's whole standard output, so the final newline is part of the text.
// The platforms differ in how the user is told to start the script.
constexpr const char* RUNTIME_MESSAGE =
    THIS_PLATFORM == Platform::MacOS
        ? "Quorvane's local runtime is not installed. Double-click start.command to set it up.\n"
        : "Quorvane's local runtime is not installed. Run ./start.command in Quorvane's folder to set it up.\n";

// Gives a program that prints nothing and succeeds, which is enough for a check that looks for the
// tool on PATH.
void make_stub(const fs::path& path) {
  fs::create_directories(path.parent_path());
  // The stream is a temporary, closed at the end of this statement, so the script is complete
  // before it is made executable.
  std::ofstream(path) << "#!/bin/sh\nexit 0\n";
  fs::permissions(path, fs::perms::owner_all);
}

// An iterator on an empty folder equals the default-constructed end iterator. Opening a folder
// that does not exist throws, so `folder` must be there before the call.
bool has_any_entry(const fs::path& folder) { return fs::directory_iterator(folder) != fs::directory_iterator(); }

TEST(Launcher, WithoutTheEngineOrFfmpegItNamesTheSetUpScriptAndStops) {
  for (const char* missing : {"yt-dlp", "ffmpeg"}) {
    SCOPED_TRACE(missing);
    const TempFolder temp;
    const fs::path bin = temp.path() / "bin", home = temp.path() / "home";
    fs::create_directories(home);
    // Puts the other tool in place, so each round lacks exactly one. PATH is this folder alone,
    // which keeps a copy installed on the machine from being found through it.
    for (const char* name : {"yt-dlp", "ffmpeg"}) {
      if (std::string(name) != missing) make_stub(bin / name);
    }
    // A help request and a bad option get the same answer as a normal start, which shows that the
    // check for the tools comes before the command line is judged. The first list names its type
    // because the loop cannot deduce one from bare braces; the others follow it.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--help"}, {"--port", "0", "--no-open"}, {"--bad"}}) {
      TestProcess process(arguments, {{"HOME", home.string()}, {"PATH", bin.string()}});
      EXPECT_EQ(process.wait(), 1);
      EXPECT_EQ(process.out(), RUNTIME_MESSAGE);
      EXPECT_EQ(process.err(), "");
      // The check also comes before any folder is made in HOME.
      EXPECT_FALSE(has_any_entry(home));
    }
  }
}

// Status 2 sets a wrong command line apart from the status 1 of a failed start. The cases are a
// port that is no number, a port without its value, a stray argument and an unknown option.
TEST(Launcher, ABadCommandLineEndsWithStatus2BeforeAnyFolder) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--port", "abc"}, {"--port"}, {"positional"}, {"--unknown"}}) {
    const TempFolder home;
    TestProcess process(arguments, {{"HOME", home.path().string()}, {"PATH", test_path()}});
    EXPECT_EQ(process.wait(), 2);
    EXPECT_EQ(process.out(), "");
    // rfind with position 0 can match only at the very start, so this means "begins with" and
    // rules out any other message ahead of the usage.
    EXPECT_EQ(process.err().rfind("usage: quorvane", 0), 0u) << process.err();
    EXPECT_FALSE(has_any_entry(home.path()));
  }
}

TEST(Launcher, HelpPrintsTheDescription) {
  const TempFolder home;
  // PATH has to provide yt-dlp and ffmpeg here: without either, --help ends with the runtime
  // message and status 1.
  TestProcess process({"--help"}, {{"HOME", home.path().string()}, {"PATH", test_path()}});
  EXPECT_EQ(process.wait(), 0);
  EXPECT_NE(process.out().find("Run Quorvane locally."), std::string::npos);
}

// The folder chosen in the page is where files go: the launcher says that one.
TEST(Launcher, NamesTheDownloadFolderChosenInThePage) {
  const TempFolder home;
  const fs::path chosen = home.path() / "Chosen folder";
  fs::create_directories(chosen);
  const fs::path support = compute_locations({}, home.path()).SUPPORT_DIR;
  fs::create_directories(support);
  // The settings must be on disk before the server starts. The path goes into the JSON unescaped,
  // so it must hold no quote or backslash; the space in its name needs no escape.
  std::ofstream(support / "settings.json") << R"({"downloadFolder": ")" << chosen.string() << "\"}\n";
  RunningServer server(home.path());
  EXPECT_EQ(server.process().read_line(), "Files save to " + chosen.string());
}

TEST(Launcher, StartsStopsOnControlCAndRebindsAtOnce) {
  const TempFolder home;
  int port = 0;
  {
    RunningServer server(home.path());
    port = server.port();
    // The address line has been read by the time RunningServer is ready, so the folder's line is
    // the next one.
    EXPECT_EQ(server.process().read_line(), "Files save to " + (home.path() / "Downloads/Quorvane").string());
    EXPECT_EQ(server.process().read_line(), "Press Control-C to stop.");
    EXPECT_TRUE(fs::is_directory(home.path() / "Downloads/Quorvane"));
    EXPECT_TRUE(fs::is_directory(compute_locations({}, home.path()).SUPPORT_DIR));
    // Starting makes the download and support folders but not the cache folder.
    EXPECT_FALSE(fs::exists(compute_locations({}, home.path()).CACHE_DIR));
    // A connection served before the stop leaves the port busy in TIME_WAIT.
    EXPECT_EQ(get(port, "/api/health").status, 200);
    server.process().signal(SIGINT);
    EXPECT_EQ(server.process().wait(), 0);
    // The expected ending is 19 characters long, counting both newlines; change the number
    // together with the text. Output shorter than that makes substr throw.
    EXPECT_EQ(server.process().out().substr(server.process().out().size() - 19), "\nQuorvane stopped.\n");
  }
  // Asks for the same port by number right after the stop. A plain bind to a port with connections
  // in TIME_WAIT fails with "address in use", so this start depends on the listener allowing
  // address reuse.
  TestProcess again({"--port", std::to_string(port), "--no-open"},
                        {{"HOME", home.path().string()}, {"PATH", test_path()}});
  EXPECT_EQ(again.read_line(), "Quorvane is ready at http://127.0.0.1:" + std::to_string(port));
  EXPECT_EQ(get(port, "/api/health").status, 200);
}

TEST(Launcher, StartUpFailuresEndWithStatus1AndNoStartLines) {
  const int holder = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // Zeroed, so the port is 0 and bind lets the system pick a free one; getsockname then writes the
  // chosen port back into the same structure.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // Listening, not just bound: on Linux a listening socket keeps the port taken even from a socket
  // that allows address reuse.
  ASSERT_EQ(::listen(holder, 1), 0);
  socklen_t length = sizeof address;
  ::getsockname(holder, reinterpret_cast<sockaddr*>(&address), &length);
  const int taken = ntohs(address.sin_port);

  // 70000 is a number, so it gets past the command line, unlike "abc" with its status 2, and fails
  // at start-up instead. Cut to 16 bits it would become 70000 - 65536 = 4464 and the launcher
  // would listen on a port nobody asked for.
  for (const std::string& port : {std::to_string(taken), std::string("70000")}) {
    SCOPED_TRACE(port);
    const TempFolder home;
    TestProcess process({"--port", port, "--no-open"},
                            {{"HOME", home.path().string()}, {"PATH", test_path()}});
    EXPECT_EQ(process.wait(), 1);
    EXPECT_EQ(process.out(), "");
    EXPECT_NE(process.err(), "");
  }
  ::close(holder);

  // The download folder cannot be created: HOME is a file.
  const TempFolder temp;
  const fs::path home_file = temp.path() / "home";
  std::ofstream(home_file) << "not a folder";
  TestProcess process({"--port", "0", "--no-open"},
                          {{"HOME", home_file.string()}, {"PATH", test_path()}});
  EXPECT_EQ(process.wait(), 1);
  EXPECT_EQ(process.out(), "");
  EXPECT_NE(process.err().find("cannot create"), std::string::npos) << process.err();
}

TEST(Launcher, OpensTheBrowserHalfASecondAfterStart) {
  const TempFolder home;
  const fs::path record = home.path() / "opened.txt";
  // Taken before the process exists, and from the system clock because the file's time is
  // converted to that clock below.
  const auto launched = std::chrono::system_clock::now();
  TestProcess process({"--port", "0"}, {{"HOME", home.path().string()},
                                            {"PATH", test_path()},
                                            {"QUORVANE_OPEN_RECORD", record.string()}});
  const auto line = process.read_line();
  ASSERT_TRUE(line);
  const std::string url = line->substr(std::string("Quorvane is ready at ").size());
  // The stand-in creates the file before it writes its line: wait for the whole line.
  const auto recorded = [&] {
    std::ifstream file(record);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
  };
  ASSERT_TRUE(eventually([&] { return recorded().ends_with('\n'); }));
  // Comparing the whole file also shows that the browser was opened once so far, with the very
  // address that was printed.
  EXPECT_EQ(recorded(), "[\"xdg-open\", \"" + url + "\"]\n");
  // Not at once: the timer waits half a second. The file's time is when the
  // stand-in wrote it, however late the test looks (less the file clock's
  // coarse tick).
  const auto written = std::chrono::file_clock::to_sys(fs::last_write_time(record));
  // A lower bound only: a slow start adds to the difference and cannot fail the test. 450 is the
  // half second less 50 ms for the file clock.
  EXPECT_GE(written - launched, std::chrono::milliseconds(450));
}

TEST(Launcher, AnInstalledCopyServesItsOwnWebFolderFromAnyWorkingDirectory) {
  const TempFolder temp;
  const fs::path prefix = temp.path() / "prefix";
  fs::create_directories(prefix / "bin");
  fs::create_directories(prefix / "share" / "quorvane" / "web");
  // A copy rather than a link, so that the program's own place is inside the prefix, with
  // share/quorvane/web beside its bin folder.
  fs::copy_file(QUORVANE_BINARY, prefix / "bin" / "quorvane");
  fs::permissions(prefix / "bin" / "quorvane", fs::perms::owner_all);
  // A text the real page does not consist of, so the answer's body tells which web folder was
  // served.
  std::ofstream(prefix / "share" / "quorvane" / "web" / "index.html") << "installed copy";
  fs::create_directory_symlink(prefix, temp.path() / "link");
  TestProcess process({"--port", "0", "--no-open"},
                      {{"HOME", (temp.path() / "home").string()}, {"PATH", test_path()}},
                      (temp.path() / "link" / "bin" / "quorvane").string());
  const auto line = process.read_line();
  ASSERT_TRUE(line) << process.err();
  // The last colon is the one before the port; the first belongs to "http:".
  const int port = std::stoi(line->substr(line->rfind(':') + 1));
  EXPECT_EQ(get(port, "/").body, "installed copy");
}

// This machine's IPv4 addresses outside 127/8, as its interfaces that are up give them.
std::vector<in_addr> own_non_loopback_addresses() {
  std::vector<in_addr> found;
  ifaddrs* list = nullptr;
  // An empty result makes the caller's loop run zero times, so a machine that cannot list its
  // interfaces does not fail the test.
  if (::getifaddrs(&list) != 0) return found;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    // The list has one entry for each address of an interface, and ifa_addr may be null for an
    // interface without one, so that is tested before the family.
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    if ((entry->ifa_flags & IFF_UP) == 0 || (entry->ifa_flags & IFF_LOOPBACK) != 0) continue;
    // Copied by value, so the result stays valid after the list is freed.
    const in_addr address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) != 127) found.push_back(address);
  }
  ::freeifaddrs(list);
  return found;
}

// 0 once a connection to `address`:`port` is made, else the error it failed
// with; ETIMEDOUT when nothing answered within ten seconds (a firewall that
// drops it), so that the test cannot hang there.
int connection_error(in_addr address, int port) {
  // Non-blocking, so that connect returns at once and the wait is bounded by poll instead of by
  // the system's own much longer retries.
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return errno;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<std::uint16_t>(port));
  to.sin_addr = address;
  int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 ? 0 : errno;
  if (error == EINPROGRESS) {
    // The socket becomes writable when the attempt ends, whether it succeeded or failed; SO_ERROR
    // then tells which, as 0 or an error such as ECONNREFUSED.
    pollfd waiter{fd, POLLOUT, 0};
    socklen_t length = sizeof error;
    // poll returns 1 when the attempt has ended, 0 after the ten seconds and -1 on an error of its
    // own; the last two are both reported as ETIMEDOUT.
    if (::poll(&waiter, 1, 10000) != 1 || ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = ETIMEDOUT;
    }
  }
  ::close(fd);
  return error;
}

std::string dotted(in_addr address) {
  // Starts empty, so a failed conversion yields an empty string. The size includes the closing
  // null.
  char text[INET_ADDRSTRLEN] = "";
  ::inet_ntop(AF_INET, &address, text, sizeof text);
  return text;
}

TEST(Launcher, ListensOnlyOn127_0_0_1) {
  const TempFolder home;
  RunningServer server(home.path());
  in_addr loopback{};
  loopback.s_addr = htonl(INADDR_LOOPBACK);
  const int error = connection_error(loopback, server.port());
  ASSERT_EQ(error, 0) << std::strerror(error);
#ifdef __linux__
  // All of 127/8 is this machine's here: a bind to every address would answer on 127.0.0.2.
  in_addr other_loopback{};
  ::inet_pton(AF_INET, "127.0.0.2", &other_loopback);
  const int other = connection_error(other_loopback, server.port());
  EXPECT_EQ(other, ECONNREFUSED) << std::strerror(other);
#endif
  // Refused, not lost: the machine's own address is reached, and nothing listens there on the port
  // (a machine without a network has none; 127.0.0.2 stands for it then).
  for (const in_addr address : own_non_loopback_addresses()) {
    SCOPED_TRACE(dotted(address));
    const int refused = connection_error(address, server.port());
    // Just a refusal passes: 0 would mean that something listens there, and ETIMEDOUT that the
    // address was not reached.
    EXPECT_EQ(refused, ECONNREFUSED) << std::strerror(refused);
  }
}

}  // namespace
}  // namespace quorvane::testing
