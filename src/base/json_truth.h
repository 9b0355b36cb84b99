// Whether a JSON value counts as given: the truth rule of the texts the agent receives from its servers.
#pragma once

#include <nlohmann/json.hpp>

namespace base {

/// False for null, false, 0, 0.0 (either sign), "", [] and {}; true for every other value, a text of
/// blanks included. Works for nlohmann::json and nlohmann::ordered_json alike.
template <class Json>
bool json_truthy(const Json& value) {
  switch (value.type()) {
  case nlohmann::json::value_t::null:
  case nlohmann::json::value_t::discarded:
    return false;
  case nlohmann::json::value_t::boolean:
    return value.template get<bool>();
  case nlohmann::json::value_t::number_integer:
    return value.template get<std::int64_t>() != 0;
  case nlohmann::json::value_t::number_unsigned:
    return value.template get<std::uint64_t>() != 0;
  case nlohmann::json::value_t::number_float:
    return value.template get<double>() != 0.0;
  case nlohmann::json::value_t::string:
    return !value.template get_ref<const typename Json::string_t&>().empty();
  case nlohmann::json::value_t::array:
  case nlohmann::json::value_t::object:
  case nlohmann::json::value_t::binary:
    return !value.empty();
  }
  return false;
}

} // namespace base
