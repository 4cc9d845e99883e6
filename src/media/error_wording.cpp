#include "media/error_wording.h"

#include <array>

#include "common/ascii.h"

namespace quorvane {
namespace {

// Drops every ESC "[" [0-9;]* "m" and lower-cases ASCII letters (the phrases
// are ASCII, and no other character lower-cases into one of their letters).
std::string clean(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\x1b' && i + 1 < text.size() && text[i + 1] == '[') {
      std::size_t j = i + 2;
      while (j < text.size() && ((text[j] >= '0' && text[j] <= '9') || text[j] == ';')) ++j;
      if (j < text.size() && text[j] == 'm') {
        i = j;
        continue;
      }
    }
    out += ascii_lower(text[i]);
  }
  return out;
}

struct Rule {
  std::array<std::string_view, 2> phrases;  // an empty one is unused
  std::string_view sentence;
};

const std::array<Rule, 4> RULES = {{
    {{"sign in to confirm", "not a bot"},
     "YouTube asked for a sign-in check. Try again in a few minutes or update Quorvane's "
     "downloader engine."},
    {{"private video", ""},
     "That video is private and cannot be downloaded without its owner's access."},
    {{"video unavailable", "not available"},
     "That video is unavailable in this location or has been removed."},
    {{"copyright", ""}, "YouTube has restricted that video, so Quorvane cannot save it."},
}};

constexpr std::string_view FALLBACK =
    "YouTube did not provide a downloadable file for that selection. Try another quality or link.";

}  // namespace

std::string friendly_error(std::string_view message) {
  const std::string text = clean(message);
  for (const Rule& rule : RULES) {
    for (const std::string_view phrase : rule.phrases) {
      if (!phrase.empty() && text.find(phrase) != std::string::npos) return std::string(rule.sentence);
    }
  }
  return std::string(FALLBACK);
}

std::string friendly_error(const std::exception& error) { return friendly_error(error.what()); }

}  // namespace quorvane
