#include "support/local_media.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

namespace quorvane::testing {
namespace {

std::string prepared_folder() {
  const std::string folder = QUORVANE_TEST_MEDIA_DIR;
  const std::string command = std::string("'") + QUORVANE_SUPPORT_DIR + "/make_test_media.sh' '" + folder + "'";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("cannot make test media");
  return folder;
}

}  // namespace

LocalMedia::LocalMedia(double delay_seconds)
    : LocalMedia(std::map<std::string, std::string>{{"QUORVANE_MEDIA_DELAY", std::to_string(delay_seconds)}}) {}

LocalMedia::LocalMedia(double bytes_per_second, const std::filesystem::path& log)
    : LocalMedia(std::map<std::string, std::string>{{"QUORVANE_MEDIA_RATE", std::to_string(bytes_per_second)},
                                                    {"QUORVANE_MEDIA_LOG", log.string()}}) {}

LocalMedia::LocalMedia(std::map<std::string, std::string> environment)
    : server_({std::string(QUORVANE_SUPPORT_DIR) + "/media_server.py", prepared_folder()},
              [&] {
                environment.insert({"PATH", "/usr/bin:/bin"});
                return environment;
              }(),
              "/usr/bin/python3") {
  const auto line = server_.read_line(std::chrono::seconds(30));
  if (!line) throw std::runtime_error("the media server did not start: " + server_.err());
  port_ = std::stoi(*line);
}

std::string LocalMedia::url(const std::string& video_id) const {
  return "http://127.0.0.1:" + std::to_string(port_) + "/" + video_id;
}

std::string LocalMedia::url_template() const { return url("{id}"); }

LocalMedia::~LocalMedia() {
  std::error_code ignored;
  for (const auto& page : pages_) std::filesystem::remove(page, ignored);
}

std::string LocalMedia::playlist_page(const std::string& title, const std::vector<std::string>& files) {
  // The id tells pages apart by server and content, since tests running side by side share the folder.
  std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
  for (const std::string& part : files) {
    for (const char c : part + "\n") hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  }
  for (const char c : title) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
  char id[40];
  std::snprintf(id, sizeof id, "PLQuorvaneLocal%05d%014llx", port_,
                static_cast<unsigned long long>(hash & 0xffffffffffffffull));
  std::string escaped;
  for (const char c : title) escaped += c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : std::string(1, c);
  // The generic extractor takes "file=" links to media as a list of videos.
  std::string page =
      "<!doctype html>\n<html><head><meta charset=\"utf-8\"><title>" + escaped + "</title></head>\n<body><ul>\n";
  for (const std::string& file : files) {
    page += "<li><a href=\"/watch?file=" + url(file) + "\">" + file + "</a>\n";
  }
  page += "</ul></body></html>\n";
  const std::filesystem::path folder = QUORVANE_TEST_MEDIA_DIR;
  const std::filesystem::path written = folder / (std::string(id) + ".writing-" + std::to_string(getpid()));
  std::ofstream out(written, std::ios::binary);
  out << page;
  out.close();
  if (!out) throw std::runtime_error("cannot write " + written.string());
  std::filesystem::rename(written, folder / id);  // whole, for a server that reads it meanwhile
  pages_.push_back(folder / id);
  return id;
}

}  // namespace quorvane::testing
