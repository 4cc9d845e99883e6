#pragma once
#include <string>

#include "support/server_process.h"

namespace quorvane::testing {

// Local media served on 127.0.0.1 in place of the video service: the DASH
// presentation `video_id`.mpd (240p and 360p video, separate audio), made once
// per build folder by make_test_media.sh.
class LocalMedia {
 public:
  explicit LocalMedia(const std::string& video_id);
  // The address of the presentation, or with "{id}" for the stand-in's mapping.
  std::string url() const;
  std::string url_template() const;

 private:
  std::string video_id_;
  TestProcess server_;
  int port_ = 0;
};

}  // namespace quorvane::testing
