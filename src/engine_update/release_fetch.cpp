#include "engine_update/release_fetch.h"

#include <curl/curl.h>

#include <cstdio>
#include <memory>
#include <mutex>

namespace quorvane {
namespace {

struct Sink {
  std::FILE* file = nullptr;
  std::uint64_t written = 0;
  std::uint64_t max_bytes = 0;
  bool too_large = false;
  bool write_failed = false;
};

// libcurl's own size limit acts only when the server announces the size.
extern "C" std::size_t write_piece(char* data, std::size_t size, std::size_t count, void* user) {
  auto& sink = *static_cast<Sink*>(user);
  const std::size_t bytes = size * count;
  if (sink.written + bytes > sink.max_bytes) {
    sink.too_large = true;
    return 0;  // ends the transfer
  }
  if (std::fwrite(data, 1, bytes, sink.file) != bytes) {
    sink.write_failed = true;
    return 0;
  }
  sink.written += bytes;
  return bytes;
}

void initialise_curl_once() {
  // Not safe to run while another thread uses libcurl: once, before any use.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

FetchResult fetch_to_file(const std::string& url, const std::filesystem::path& file, const FetchLimits& limits) {
  initialise_curl_once();
  FetchResult result;
  const std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::fopen(file.c_str(), "wb"), std::fclose);
  const std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!out || !curl) return result;
  Sink sink{.file = out.get(), .max_bytes = limits.max_bytes};
  CURL* handle = curl.get();
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  curl_easy_setopt(handle, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);  // threads: no SIGALRM for name look-ups
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 20L);
  curl_easy_setopt(handle, CURLOPT_TIMEOUT, static_cast<long>(limits.time_limit.count()));
  curl_easy_setopt(handle, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.max_bytes));
  curl_easy_setopt(handle, CURLOPT_USERAGENT, "Quorvane");
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, write_piece);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
  const CURLcode code = curl_easy_perform(handle);
  if (const char* final_url = nullptr; curl_easy_getinfo(handle, CURLINFO_EFFECTIVE_URL, &final_url) == CURLE_OK &&
                                       final_url) {
    result.final_url = final_url;
  }
  if (sink.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    result.outcome = FetchOutcome::TooLarge;
  } else if (code == CURLE_OK && !sink.write_failed && std::fflush(out.get()) == 0) {
    result.outcome = FetchOutcome::Fetched;
  }
  return result;
}

}  // namespace quorvane
