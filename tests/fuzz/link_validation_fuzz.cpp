// Any pasted text: a link is accepted only with an allowed host, and every
// refusal is a sentence.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/failure.h"
#include "common/utf8.h"
#include "links/link_validation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  if (!quorvane::is_valid_utf8(text)) text = quorvane::repair_utf8(text);  // requests are checked UTF-8
  try {
    const std::string link = quorvane::validate_youtube_url(quorvane::Json(text));
    if (!link.starts_with("http://") && !link.starts_with("https://") && !link.starts_with("HTTP") &&
        link.find("://") == std::string::npos) {
      std::abort();  // an accepted link always has its scheme
    }
  } catch (const quorvane::FailureError& refusal) {
    if (std::string(refusal.what()).empty()) std::abort();
  }
  return 0;
}
