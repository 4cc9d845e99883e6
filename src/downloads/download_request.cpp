#include "downloads/download_request.h"

#include "links/link_shape.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_METADATA_CODE_POINTS = 500;

// The first `limit` code points of UTF-8 `text`.
std::string first_code_points(const std::string& text, std::size_t limit) {
  std::size_t count = 0, i = 0;
  for (; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && count++ == limit) break;
  }
  return text.substr(0, i);
}

}  // namespace

std::string metadata_text(const std::string& text) { return first_code_points(text, MAX_METADATA_CODE_POINTS); }

std::string DownloadRequest::engine_link() const { return link_shape(link).engine_link; }

}  // namespace quorvane
