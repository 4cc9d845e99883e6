#include "webserver/http/request_head.h"

#include <gtest/gtest.h>

#include <random>

namespace quorvane::http {
namespace {

TEST(RequestHead, ParsesRequestLineAndHeaders) {
  const auto parsed = parse_request_head(
      "POST /api/inspect?x=1 HTTP/1.1\r\nHost:  localhost:5179 \r\ncontent-length: 12\r\n"
      "X-Empty:\r\ncontent-length: 12\r\n\r\n");  // the same length twice is one length
  ASSERT_EQ(parsed.status, 0);
  EXPECT_EQ(parsed.head.method, "POST");
  EXPECT_EQ(parsed.head.target, "/api/inspect?x=1");
  EXPECT_EQ(parsed.head.version, "HTTP/1.1");
  EXPECT_EQ(parsed.head.headers.get("HOST"), "localhost:5179");
  EXPECT_EQ(parsed.head.headers.get("Content-Length"), "12");
  EXPECT_EQ(parsed.head.headers.get("x-empty"), "");
  EXPECT_EQ(parsed.head.headers.get("Origin"), std::nullopt);
}

TEST(RequestHead, RefusesMalformedAndOversizedHeads) {
  std::string many_headers = "GET / HTTP/1.0\r\n";
  for (int i = 0; i <= 100; ++i) many_headers += "X-" + std::to_string(i) + ": v\r\n";
  const struct {
    std::string head;
    int status;
  } cases[] = {
      {"GET / HTTP/1.0\n\n", 0},  // bare line feeds
      {"GET  /  HTTP/1.0\r\n\r\n", 0},
      {"GET /\r\n\r\n", 400},
      {"GET / HTTP/1.0 extra\r\n\r\n", 400},
      {"G(T / HTTP/1.0\r\n\r\n", 400},
      {"GET / FTP/1.0\r\n\r\n", 400},
      {"GET / HTTP/1\r\n\r\n", 400},
      {"GET / HTTP/0.9\r\n\r\n", 400},
      {"GET / HTTP/2.0\r\n\r\n", 505},
      {"GET / HTTP/1.0\r\nNo colon\r\n\r\n", 400},
      // Two Hosts, or two lengths that disagree, leave the request's meaning open.
      {"GET / HTTP/1.0\r\nHost: localhost\r\nhost: evil.example\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\nHost: localhost\r\nHost: localhost\r\n\r\n", 400},
      {"POST / HTTP/1.0\r\nContent-Length: 2\r\nContent-Length: 20\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\nBad Name: v\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\n: v\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\n folded: v\r\n\r\n", 400},
      {"GET / HTTP/1.0\r\nX: a\x01z\r\n\r\n", 400},
      {"GET /" + std::string(MAX_REQUEST_LINE, 'a') + " HTTP/1.0\r\n\r\n", 414},
      {"GET / HTTP/1.0\r\nX: " + std::string(MAX_HEADER_LINE, 'a') + "\r\n\r\n", 431},
      {many_headers + "\r\n", 431},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.head.substr(0, 60));
    EXPECT_EQ(parse_request_head(test.head).status, test.status);
  }
}

TEST(RequestHead, AnyTransferEncodingIsRefused) {
  const std::string heads[] = {
      "POST /api/inspect HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\ntransfer-encoding: identity\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\nTRANSFER-ENCODING: gzip, chunked\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\nTransfer-Encoding:\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\nTransfer-Encoding: \tchunked \r\n\r\n",
      // Beside a length, which it would otherwise override or contradict.
      "POST /api/inspect HTTP/1.1\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 2\r\n\r\n",
      "GET /api/health HTTP/1.0\r\nHost: localhost\r\nTransfer-Encoding: chunked\r\n\r\n",
  };
  for (const auto& head : heads) {
    SCOPED_TRACE(head);
    EXPECT_EQ(parse_request_head(head).status, 400);
  }
  // Names that only look alike are ordinary fields.
  for (const std::string name : {"Transfer-Encodings", "X-Transfer-Encoding", "TE", "Content-Encoding"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(parse_request_head("GET / HTTP/1.0\r\n" + name + ": chunked\r\n\r\n").status, 0);
  }
}

TEST(RequestHead, ScanTellsIncompleteCompleteAndOversizedHeads) {
  using State = HeadScan::State;
  const std::string line = "GET / HTTP/1.0\r\n";
  const std::string at_limit = line + "X: " + std::string(MAX_HEAD_BYTES - line.size() - 7, 'a') + "\r\n\r\n";
  ASSERT_EQ(at_limit.size(), MAX_HEAD_BYTES);
  const struct {
    std::string buffer;
    State state;
    std::size_t end;
  } cases[] = {
      {"", State::Incomplete, 0},
      {"GET / HTTP/1.0\r\nHost: x\r\n", State::Incomplete, 0},
      {"GET / HTTP/1.0\r\n\r\n", State::Complete, 18},
      {"GET / HTTP/1.0\n\nbody", State::Complete, 16},
      {at_limit, State::Complete, MAX_HEAD_BYTES},
      // Whatever follows a head within the limit is not the head's concern.
      {at_limit + "{}", State::Complete, MAX_HEAD_BYTES},
      // One byte over, ended or not, is too much.
      {line + "X: " + std::string(MAX_HEAD_BYTES - line.size() - 6, 'a') + "\r\n\r\n", State::Oversized, 0},
      {std::string(MAX_HEAD_BYTES, 'a'), State::Incomplete, 0},
      {std::string(MAX_HEAD_BYTES + 1, 'a'), State::Oversized, 0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.buffer.substr(0, 40) + " (" + std::to_string(test.buffer.size()) + " bytes)");
    const HeadScan scan = scan_head(test.buffer, 0);
    EXPECT_EQ(scan.state, test.state);
    EXPECT_EQ(scan.end, test.end);
  }
}

TEST(RequestHead, FindsTheEndOfTheHeadAcrossReads) {
  const std::string whole = "GET / HTTP/1.0\r\nHost: x\r\n\r\nBODY";
  // Fed one byte at a time, scanning only what is new, the end is found exactly once complete.
  std::string buffer;
  std::optional<std::size_t> end;
  for (const char c : whole) {
    const std::size_t scanned = buffer.size();
    buffer += c;
    end = find_head_end(buffer, scanned);
    if (end) break;
  }
  ASSERT_TRUE(end);
  EXPECT_EQ(*end, whole.find("BODY"));
  EXPECT_EQ(find_head_end("GET / HTTP/1.0\nHost: x\n\nrest", 0), 24u);
  EXPECT_EQ(find_head_end("GET / HTTP/1.0\r\nHost: x\r\n", 0), std::nullopt);
  EXPECT_EQ(status_for_oversized_head(std::string(MAX_HEAD_BYTES + 1, 'a')), 414);
  EXPECT_EQ(status_for_oversized_head("GET / HTTP/1.0\r\n" + std::string(MAX_HEAD_BYTES, 'a')), 431);
}

// Random damage to valid heads never crashes the parser, and whatever it
// accepts has a token method and a target without blanks.
TEST(RequestHead, SurvivesRandomDamage) {
  const std::string seeds[] = {
      "GET /api/health HTTP/1.0\r\nHost: localhost\r\n\r\n",
      "POST /api/inspect HTTP/1.1\r\nHost: [::1]:5179\r\nContent-Length: 2\r\n\r\n",
  };
  std::mt19937 random(12345);
  for (int round = 0; round < 20000; ++round) {
    std::string head = seeds[round % 2];
    const int edits = 1 + static_cast<int>(random() % 8);
    for (int e = 0; e < edits; ++e) {
      const std::size_t at = random() % head.size();
      switch (random() % 3) {
        case 0: head[at] = static_cast<char>(random() % 256); break;
        case 1: head.erase(at, 1); break;
        default: head.insert(at, 1, static_cast<char>(random() % 256)); break;
      }
      if (head.empty()) head = "x";
    }
    const auto parsed = parse_request_head(head);
    if (parsed.status == 0) {
      ASSERT_FALSE(parsed.head.method.empty());
      ASSERT_EQ(parsed.head.target.find_first_of(" \t\r\n"), std::string::npos);
    }
  }
}

}  // namespace
}  // namespace quorvane::http
