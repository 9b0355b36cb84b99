#include "base/json_text.h"

#include <algorithm>
#include <charconv>
#include <string>
#include <system_error>
#include <vector>

namespace base {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

/// The index of the quote that ends the JSON text opened by the quote at `open`, or the end of `text`.
std::size_t text_end(std::string_view text, std::size_t open) {
  for (std::size_t i = open + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i; // the escaped character cannot end the text
    } else if (text[i] == '"') {
      return i;
    }
  }
  return text.size();
}

/// The end of the number token that starts at `start` by JSON's grammar, read as greedily as nlohmann's
/// lexer reads it; `start` itself when no complete number starts there (the parser then reports it).
std::size_t number_end(std::string_view text, std::size_t start) {
  std::size_t i = start;
  auto digits = [&] {
    const std::size_t first = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    return i > first;
  };
  if (i < text.size() && text[i] == '-') ++i;
  if (i < text.size() && text[i] == '0') {
    ++i;
  } else if (!digits()) {
    return start;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    if (!digits()) return start;
  }
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    if (!digits()) return start;
  }
  return i;
}

/// Whether the number `literal` (complete by JSON's grammar) lies beyond the double range, where
/// nlohmann's parser refuses it. A number too small for a double is no such number: it reads as 0.
bool beyond_double_range(std::string_view literal) {
  double value = 0;
  const char* first = literal.data();
  const char* last = first + literal.size();
  if (std::from_chars(first, last, value).ec != std::errc::result_out_of_range) return false;
  // Out of range either way: the power of ten of its first significant digit tells too large from too
  // small (the two lie some 600 powers apart).
  std::string_view rest = literal;
  if (rest.front() == '-') rest.remove_prefix(1);
  const std::size_t e = rest.find_first_of("eE");
  const std::string_view mantissa = rest.substr(0, e);
  long long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view power = rest.substr(e + 1);
    const bool negative = power.front() == '-';
    if (power.front() == '+' || power.front() == '-') power.remove_prefix(1);
    for (char c : power) exponent = std::min(exponent * 10 + (c - '0'), 1'000'000'000LL);
    if (negative) exponent = -exponent;
  }
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  const std::size_t significant = mantissa.find_first_not_of("0.");
  if (significant == std::string_view::npos) return false;
  const long long place = significant < point ? static_cast<long long>(point - significant) - 1
                                              : -static_cast<long long>(significant - point);
  return exponent + place > 0;
}

/// Where `text` holds numbers beyond the double range, outside texts: [start, end) of each.
std::vector<std::pair<std::size_t, std::size_t>> huge_numbers(std::string_view text) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      i = text_end(text, i);
    } else if (c == '-' || is_digit(c)) {
      const std::size_t end = number_end(text, i);
      if (end == i) continue;
      if (beyond_double_range(text.substr(i, end - i))) found.emplace_back(i, end);
      i = end - 1;
    }
  }
  return found;
}

} // namespace

int json_nesting_depth(std::string_view text, int limit) {
  int depth = 0;
  int deepest = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    switch (text[i]) {
    case '"':
      i = text_end(text, i);
      break;
    case '[':
    case '{':
      if (++depth > deepest) deepest = depth;
      if (deepest > limit) return deepest;
      break;
    case ']':
    case '}':
      if (depth > 0) --depth;
      break;
    default:
      break;
    }
  }
  return deepest;
}

nlohmann::ordered_json parse_json_text(std::string_view text, const JsonTextOptions& options) {
  if (json_nesting_depth(text, options.max_nesting) > options.max_nesting) {
    throw JsonTextError("arrays and objects nested deeper than " + std::to_string(options.max_nesting) + " levels");
  }
  std::string rewritten;
  if (options.huge_numbers_as_text) {
    // A number token and a text are both one value to the parser, so quoting the number keeps every
    // document's syntax as it was.
    const auto spans = huge_numbers(text);
    if (!spans.empty()) {
      rewritten.reserve(text.size() + 2 * spans.size());
      std::size_t copied = 0;
      for (const auto& [start, end] : spans) {
        rewritten.append(text.substr(copied, start - copied));
        rewritten += '"';
        rewritten.append(text.substr(start, end - start));
        rewritten += '"';
        copied = end;
      }
      rewritten.append(text.substr(copied));
      text = rewritten;
    }
  }
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw JsonTextError(e.what());
  }
}

} // namespace base
