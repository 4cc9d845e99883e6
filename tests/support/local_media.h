#pragma once
#include <signal.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/server_process.h"

namespace quorvane::testing {

// Local media served on 127.0.0.1 in place of the video service, made once
// per build folder by make_test_media.sh: DashVideo01 (a DASH presentation,
// 240p and 360p video with separate audio, also served as DashCopyNNNNN) and
// ProgVideo01 (one progressive file). `delay_seconds` holds back every answer.
class LocalMedia {
 public:
  explicit LocalMedia(double delay_seconds = 0);
  // Bodies sent at `bytes_per_second`, each logged as "PATH BYTES" in `log`.
  LocalMedia(double bytes_per_second, const std::filesystem::path& log);
  // Any of media_server.py's settings (QUORVANE_MEDIA_HOLD, _RATE, _LOG...).
  explicit LocalMedia(std::map<std::string, std::string> environment);
  ~LocalMedia();  // and the pages it wrote
  // The address of a video by its id, and the template with "{id}" that the
  // engine stand-in fills in (QUORVANE_TEST_MEDIA_URL).
  std::string url(const std::string& video_id) const;
  std::string url_template() const;
  // Writes a page titled `title` that links to `files` of the media folder
  // ("DashVideo01.mpd"), in that order, which the engine's generic extractor
  // reads as a playlist with one entry per file, named after it. Returns the
  // list id (34 characters, as the service's) the page is served under, so
  // that a playlist link names it; the page holds this server's port and
  // goes with this server.
  std::string playlist_page(const std::string& title, const std::vector<std::string>& files);
  // Ends the server: what it was sending stops half-way.
  void stop() { server_.signal(SIGKILL); }

 private:
  TestProcess server_;
  int port_ = 0;
  std::vector<std::filesystem::path> pages_;
};

}  // namespace quorvane::testing
