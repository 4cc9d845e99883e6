#include "common/json_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/utf8.h"

namespace quorvane {
namespace {

void append_string(std::string& out, const std::string& raw) {
  static constexpr char hex[] = "0123456789abcdef";
  const std::string repaired = is_valid_utf8(raw) ? std::string() : repair_utf8(raw);
  const std::string& text = repaired.empty() ? raw : repaired;
  out += '"';
  for (const char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          out += "\\u00";
          out += hex[(c >> 4) & 0xF];
          out += hex[c & 0xF];
        } else {
          out += c;
        }
    }
  }
  out += '"';
}

// The decimal digits of `value`'s shortest form and the decimal exponent of
// its first digit: "%.*e" at 1 to 17 significant digits, the first that
// reads back as `value`. Floating-point std::to_chars is missing from older
// Apple systems, and printf's decimal point follows the locale (GTK sets it
// from the environment), so only the digits and the exponent are read out of
// printf's text, and the check reads back "<digits>e<exponent>", which has no
// decimal point for a locale to change.
struct DecimalDigits {
  std::string digits;
  int exponent = 0;
};

// Reads printf's "[-]d[<point>ddd]e<sign>dd": every ASCII digit before the 'e'.
DecimalDigits split_scientific(const char* text) {
  DecimalDigits parts;
  const char* at = text;
  for (; *at != '\0' && *at != 'e'; ++at) {
    if (*at >= '0' && *at <= '9') parts.digits += *at;
  }
  if (*at == 'e') parts.exponent = static_cast<int>(std::strtol(at + 1, nullptr, 10));
  return parts;
}

// The double that "<digits>e<exponent of the last digit>" reads as.
double read_back(const DecimalDigits& parts) {
  char text[48];
  std::snprintf(text, sizeof text, "%se%d", parts.digits.c_str(),
                parts.exponent - static_cast<int>(parts.digits.size()) + 1);
  return std::strtod(text, nullptr);
}

// One unit more or less in the last digit, carried or borrowed.
DecimalDigits step_last_digit(DecimalDigits parts, int direction) {
  std::string& digits = parts.digits;
  std::size_t at = digits.size();
  while (at-- > 0) {
    if (direction > 0 && digits[at] == '9') {
      digits[at] = '0';
    } else if (direction < 0 && digits[at] == '0') {
      digits[at] = '9';
    } else {
      digits[at] = static_cast<char>(digits[at] + direction);
      break;
    }
  }
  if (direction > 0 && digits.front() == '0') {  // 999 + 1: one more place
    digits.insert(digits.begin(), '1');
    digits.pop_back();
    ++parts.exponent;
  } else if (direction < 0 && digits.front() == '0' && digits.size() > 1) {  // 100 - 1
    digits.erase(digits.begin());
    digits.push_back('9');
    --parts.exponent;
  }
  return parts;
}

// The shortest digits that read back as `value` (positive and finite), the
// nearest of them where several do; what std::to_chars gives.
DecimalDigits shortest_digits(double value) {
  char text[64];
  for (int precision = 0; precision < 17; ++precision) {
    std::snprintf(text, sizeof text, "%.*e", precision, value);
    const DecimalDigits nearest = split_scientific(text);
    const double nearest_value = read_back(nearest);
    if (nearest_value == value) return nearest;
    // Next to a power of two the values that read back lie unevenly around
    // `value`: the nearest may miss while its neighbour on the far side hits.
    const DecimalDigits other = step_last_digit(nearest, nearest_value < value ? 1 : -1);
    if (read_back(other) == value) return other;
  }
  std::snprintf(text, sizeof text, "%.16e", value);  // 17 digits always read back
  return split_scientific(text);
}

// Shortest digits that round-trip, laid out as fixed notation for decimal
// exponents from -4 to 15 and as scientific notation otherwise, with ".0" on
// whole values.
void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {  // JSON has no such number
    out += "null";
    return;
  }
  if (std::signbit(value)) out += '-';
  if (value == 0) {
    out += "0.0";
    return;
  }
  const auto [digits, exponent] = shortest_digits(std::fabs(value));
  const int count = static_cast<int>(digits.size());
  if (exponent >= -4 && exponent < 16) {
    if (exponent < 0) {
      out += "0.";
      out.append(static_cast<std::size_t>(-exponent - 1), '0');
      out += digits;
    } else if (count <= exponent + 1) {
      out += digits;
      out.append(static_cast<std::size_t>(exponent + 1 - count), '0');
      out += ".0";
    } else {
      out.append(digits, 0, static_cast<std::size_t>(exponent + 1));
      out += '.';
      out.append(digits, static_cast<std::size_t>(exponent + 1));
    }
    return;
  }
  out += digits[0];
  if (count > 1) {
    out += '.';
    out.append(digits, 1);
  }
  char exp_text[16];
  std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                std::abs(exponent));
  out += exp_text;
}

void append_scalar(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::string: append_string(out, value.get_ref<const std::string&>()); break;
    case Json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; break;
    case Json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); break;
    case Json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); break;
    case Json::value_t::number_float: append_float(out, value.get<double>()); break;
    default: out += "null"; break;  // null, discarded, binary
  }
}

// Iterative, so that a deeply nested value cannot exhaust a thread's stack.
std::string write(const Json& root, int indent) {
  struct Frame {
    const Json* container;
    Json::const_iterator next;
  };
  std::string out;
  std::vector<Frame> stack;
  const auto line_break = [&](std::size_t depth) {
    out += '\n';
    out.append(depth * static_cast<std::size_t>(indent), ' ');
  };
  const auto open = [&](const Json& value) {
    if (!value.is_structured()) {
      append_scalar(out, value);
      return;
    }
    if (value.empty()) {
      out += value.is_object() ? "{}" : "[]";
      return;
    }
    out += value.is_object() ? '{' : '[';
    stack.push_back({&value, value.begin()});
  };
  open(root);
  while (!stack.empty()) {
    Frame& frame = stack.back();
    if (frame.next == frame.container->end()) {
      const bool object = frame.container->is_object();
      stack.pop_back();
      if (indent >= 0) line_break(stack.size());
      out += object ? '}' : ']';
      continue;
    }
    if (frame.next != frame.container->begin()) out += indent >= 0 ? "," : ", ";
    if (indent >= 0) line_break(stack.size());
    const auto item = frame.next++;
    if (frame.container->is_object()) {
      append_string(out, item.key());
      out += ": ";
    }
    open(*item);  // may grow the stack; `frame` is not used after this
  }
  return out;
}

}  // namespace

std::string to_json_text(const Json& value) { return write(value, -1); }

std::string to_json_text_indented(const Json& value, int indent) { return write(value, indent); }

std::size_t json_nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0, deepest = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        in_string = false;
      }
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      deepest = std::max(deepest, ++depth);
      if (deepest > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

Json parse_json_strict(std::string_view text, std::size_t max_depth) {
  if (text.starts_with("\xEF\xBB\xBF") || json_nesting_depth(text, max_depth) > max_depth) {
    return Json(Json::value_t::discarded);
  }
  return Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
}

}  // namespace quorvane
