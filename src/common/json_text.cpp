#include "common/json_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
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

// Shortest digits that round-trip, laid out as fixed notation for decimal
// exponents from -4 to 15 and as scientific notation otherwise, with ".0" on
// whole values.
void append_float(std::string& out, double value) {
  if (!std::isfinite(value)) {  // JSON has no such number
    out += "null";
    return;
  }
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                    std::chars_format::scientific);
  const std::string_view sci(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const std::size_t e_pos = sci.find('e');
  const bool negative = sci.front() == '-';
  std::string digits;
  for (const char c : sci.substr(0, e_pos)) {
    if (c >= '0' && c <= '9') digits += c;
  }
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+'), sci.data() + sci.size(),
                  exponent);
  if (negative) out += '-';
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
