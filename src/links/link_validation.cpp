#include "links/link_validation.h"

#include <arpa/inet.h>

#include <algorithm>
#include <optional>

#include "common/ascii.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "common/unicode.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_LINK_CODE_POINTS = 2048;

// Case-blind comparison with ASCII `word`. The long s (U+017F) counts as an
// "s", as Unicode case folding has it.
bool starts_with_ignoring_case(std::u32string_view text, std::string_view word) {
  if (text.size() < word.size()) return false;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char32_t c = text[i] == 0x17F ? U's' : ascii_lower(text[i]);
    if (c != static_cast<char32_t>(word[i])) return false;
  }
  return true;
}

std::u32string_view trim(std::u32string_view text) {
  while (!text.empty() && is_unicode_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_unicode_space(text.back())) text.remove_suffix(1);
  return text;
}

// The first "http://" or "https://" followed by a non-space, up to the next
// space; the whole text when there is none.
std::u32string_view pick_out_link(std::u32string_view text) {
  for (std::size_t start = 0; start < text.size(); ++start) {
    for (const std::string_view scheme : {"http://", "https://"}) {
      const std::size_t rest = start + scheme.size();
      if (starts_with_ignoring_case(text.substr(start), scheme) && rest < text.size() &&
          !is_unicode_space(text[rest])) {
        std::size_t end = rest;
        while (end < text.size() && !is_unicode_space(text[end])) ++end;
        return text.substr(start, end - start);
      }
    }
  }
  return text;
}

std::u32string_view strip_trailing_punctuation(std::u32string_view link) {
  while (!link.empty() && std::u32string_view(U")]},.;").find(link.back()) != std::u32string_view::npos) {
    link.remove_suffix(1);
  }
  return link;
}

bool needs_scheme(std::u32string_view link) {
  for (const std::string_view start :
       {"youtube.com/", "www.youtube.com/", "youtu.be/", "www.youtu.be/"}) {
    bool match = link.size() >= start.size();
    for (std::size_t i = 0; match && i < start.size(); ++i) {
      match = ascii_lower(link[i]) == static_cast<char32_t>(start[i]);
    }
    if (match) return true;
  }
  return false;
}

bool is_ascii_alpha(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool is_scheme_char(char32_t c) {
  return is_ascii_alpha(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

// An IPv6 address, with an optional zone, or an IPvFuture literal ("v1.x").
bool is_bracketable_address(std::u32string_view text) {
  if (!text.empty() && (text[0] == 'v' || text[0] == 'V')) {
    const std::size_t dot = text.find(U'.');
    if (dot == std::u32string_view::npos || dot < 2 || dot + 1 == text.size()) return false;
    return std::all_of(text.begin() + 1, text.begin() + static_cast<std::ptrdiff_t>(dot), [](char32_t c) {
      return (c >= '0' && c <= '9') || (ascii_lower(c) >= 'a' && ascii_lower(c) <= 'f');
    });
  }
  const std::size_t zone = text.find(U'%');
  if (zone != std::u32string_view::npos && zone + 1 == text.size()) return false;
  const std::string address = encode_utf8(text.substr(0, zone));
  in6_addr parsed{};
  return ::inet_pton(AF_INET6, address.c_str(), &parsed) == 1;
}

// The host of `link` as a URL parser sees it, lower-cased; nothing when the
// link has no http(s) scheme followed by "//". Throws FailureError for
// authorities that no URL parser accepts.
std::optional<std::u32string> http_host(std::u32string_view link) {
  const std::size_t colon = link.find(U':');
  if (colon == std::u32string_view::npos || colon == 0 || !is_ascii_alpha(link[0]) ||
      !std::all_of(link.begin(), link.begin() + static_cast<std::ptrdiff_t>(colon), is_scheme_char)) {
    return std::nullopt;
  }
  std::u32string scheme(link.substr(0, colon));
  std::transform(scheme.begin(), scheme.end(), scheme.begin(), ascii_lower<char32_t>);
  if (scheme != U"http" && scheme != U"https") return std::nullopt;
  std::u32string_view rest = link.substr(colon + 1);
  if (!rest.starts_with(U"//")) return std::nullopt;
  rest.remove_prefix(2);
  const std::u32string_view authority = rest.substr(0, rest.find_first_of(U"/?#"));

  const bool has_open = authority.find(U'[') != std::u32string_view::npos;
  const bool has_close = authority.find(U']') != std::u32string_view::npos;
  if (has_open != has_close) {
    throw FailureError(sentences::UNPAIRED_BRACKETS);
  }
  if (has_open) {
    const std::u32string_view inside = authority.substr(authority.find(U'[') + 1);
    if (!is_bracketable_address(inside.substr(0, inside.find(U']')))) {
      throw FailureError(sentences::BRACKETED_NON_ADDRESS);
    }
  }
  // Characters that compatibility normalisation turns into URL delimiters
  // would change the host after the fact: no parser accepts them.
  if (std::any_of(authority.begin(), authority.end(), [](char32_t c) { return c > 0x7F; })) {
    std::u32string plain;
    for (const char32_t c : authority) {
      if (c != '@' && c != ':' && c != '#' && c != '?') plain += c;
    }
    const std::u32string normal = nfkc(plain);
    if (normal != plain && normal.find_first_of(U"/?#@:") != std::u32string::npos) {
      throw FailureError(sentences::DISALLOWED_HOST_CHARACTERS);
    }
  }

  std::u32string_view host = authority.substr(authority.rfind(U'@') + 1);  // npos + 1 == 0
  if (host.find(U'[') != std::u32string_view::npos) {
    host = host.substr(host.find(U'[') + 1);
    host = host.substr(0, host.find(U']'));
  } else {
    host = host.substr(0, host.find(U':'));
  }
  std::u32string lowered(host);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), ascii_lower<char32_t>);
  return lowered;
}

}  // namespace

std::string validate_youtube_url(const Json& value) {
  if (!value.is_string()) throw FailureError(sentences::PASTE_A_LINK);
  const std::u32string text = decode_utf8(value.get_ref<const std::string&>());

  std::u32string link(strip_trailing_punctuation(pick_out_link(trim(text))));
  if (needs_scheme(link)) link.insert(0, U"https://");
  if (link.size() > MAX_LINK_CODE_POINTS) throw FailureError(sentences::LINK_TOO_LONG);

  const auto host = http_host(link);
  const bool allowed = host && std::any_of(ALLOWED_HOSTS.begin(), ALLOWED_HOSTS.end(),
                                           [&](std::string_view name) { return encode_utf8(*host) == name; });
  if (!allowed) throw FailureError(sentences::FOREIGN_LINK);
  return encode_utf8(link);
}

}  // namespace quorvane
