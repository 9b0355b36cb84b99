// Whole numbers read from JSON values the agent receives or finds in files. Any thread.
#pragma once

#include "base/text.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace base {

/// What a number beyond the range of long long becomes.
enum class WholeNumberOverflow {
  Saturate, ///< the nearest end of the range
  Refuse,   ///< no whole number
  Zero,     ///< 0
};

/// A JSON value as a whole number: an integer as it is, a finite fractional number cut toward zero, true 1,
/// false 0, a text holding a whole decimal number with an optional sign and blanks around it (a text beyond
/// the range holds none). None for null, other texts, arrays, objects and non-finite numbers; a number
/// beyond the range follows `overflow`. Works for nlohmann::json and nlohmann::ordered_json alike.
template <class Json>
std::optional<long long> json_whole_number(const Json& value, WholeNumberOverflow overflow) {
  constexpr long long kMax = std::numeric_limits<long long>::max();
  constexpr long long kMin = std::numeric_limits<long long>::min();
  auto beyond = [overflow](bool above) -> std::optional<long long> {
    switch (overflow) {
    case WholeNumberOverflow::Saturate:
      return above ? kMax : kMin;
    case WholeNumberOverflow::Refuse:
      return std::nullopt;
    case WholeNumberOverflow::Zero:
      return 0;
    }
    return std::nullopt;
  };
  switch (value.type()) {
  case nlohmann::json::value_t::boolean:
    return value.template get<bool>() ? 1 : 0;
  case nlohmann::json::value_t::number_integer:
    return value.template get<std::int64_t>();
  case nlohmann::json::value_t::number_unsigned: {
    const std::uint64_t number = value.template get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(kMax)) return beyond(true);
    return static_cast<long long>(number);
  }
  case nlohmann::json::value_t::number_float: {
    const double cut = std::trunc(value.template get<double>());
    if (!std::isfinite(cut)) return std::nullopt;
    // 2^63 is the first value that no long long holds; -2^63 is the last one that does.
    if (cut >= 9223372036854775808.0) return beyond(true);
    if (cut < -9223372036854775808.0) return beyond(false);
    return static_cast<long long>(cut);
  }
  case nlohmann::json::value_t::string:
    return parse_whole_number(value.template get_ref<const typename Json::string_t&>());
  default:
    return std::nullopt;
  }
}

} // namespace base
