#include "support/local_media.h"

#include <cstdlib>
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

}  // namespace quorvane::testing
