#include "downloads/playlist_names.h"

#include <algorithm>
#include <utility>

#include "common/sentences.h"

namespace quorvane {
namespace {

// The bytes the engine cuts a title to in file names (PLAIN_OUTPUT_TEMPLATE).
constexpr std::size_t MAX_NAME_BYTES = 160;

// The engine's stand-ins for the characters a file name cannot hold.
constexpr std::pair<char, std::string_view> LOOK_ALIKES[] = {
    {'/', "\u29F8"}, {'\\', "\u29F9"}, {':', "\uFF1A"}, {'*', "\uFF0A"}, {'?', "\uFF1F"},
    {'"', "\uFF02"}, {'<', "\uFF1C"}, {'>', "\uFF1E"}, {'|', "\uFF5C"},
    // Not the engine's: it expands "$NAME" in the folder it is given, so a
    // title's "$HOME" would send the files elsewhere.
    {'$', "\uFF04"},
};

bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string playlist_folder_name(std::string_view title) {
  std::string name;
  for (const char c : title) {
    const auto* alike = std::find_if(std::begin(LOOK_ALIKES), std::end(LOOK_ALIKES),
                                     [&](const auto& pair) { return pair.first == c; });
    if (alike != std::end(LOOK_ALIKES)) {
      name += alike->second;
    } else if (static_cast<unsigned char>(c) >= 0x20 && c != '\x7f') {
      name += c;
    }
  }
  name.erase(0, std::min(name.find_first_not_of(". "), name.size()));
  if (name.size() > MAX_NAME_BYTES) {
    std::size_t end = MAX_NAME_BYTES;
    while (end > 0 && is_continuation(name[end])) --end;
    name.resize(end);
  }
  while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
  return name.empty() ? std::string(sentences::UNTITLED_PLAYLIST) : name;
}

std::string index_prefix(int index, long long count) {
  const std::size_t width = std::max<std::size_t>(2, std::to_string(std::max<long long>(count, index)).size());
  std::string digits = std::to_string(index);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  return digits + " - ";
}

bool is_playlist_folder_name(std::string_view name) {
  return !name.empty() && playlist_folder_name(name) == name;
}

bool is_index_prefix(std::string_view text) {
  constexpr std::string_view END = " - ";
  if (!text.ends_with(END)) return false;
  const std::string_view digits = text.substr(0, text.size() - END.size());
  return digits.size() >= 2 && digits.size() <= 7 &&
         std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace quorvane
