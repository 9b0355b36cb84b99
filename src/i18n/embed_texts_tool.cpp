// Build-time tool: turns the translators' JSON files (src/i18n/texts/<code>.json) into one C++ source that
// defines the tables of embedded_texts.h, keeping every file's key order.
//
//   i18n_embed_texts <output.cpp> <code>=<file.json> [<code>=<file.json> ...]
//
// Languages are written in the order given. A file must hold one JSON object whose values are texts or lists
// of texts; a repeated key, any other value or a malformed file stops the build with a message naming the file.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

struct Entry {
  std::string key;
  bool is_list = false;
  std::string text;
  std::vector<std::string> items;
};

struct Language {
  std::string code;
  std::string path;
  std::vector<Entry> entries;
};

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot open " + path);
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

// Parses a language file. A key that occurs twice in the top-level object is an error, which a plain parse
// would silently merge.
nlohmann::ordered_json parse_language_file(const std::string& path) {
  const std::string text = read_file(path);
  std::set<std::string> seen;
  auto reject_repeated_keys = [&](int depth, nlohmann::ordered_json::parse_event_t event,
                                  nlohmann::ordered_json& parsed) {
    if (event == nlohmann::ordered_json::parse_event_t::key && depth == 1) {
      const auto key = parsed.get<std::string>();
      if (!seen.insert(key).second) {
        throw std::runtime_error(path + ": key \"" + key + "\" occurs twice");
      }
    }
    return true;
  };
  try {
    return nlohmann::ordered_json::parse(text, reject_repeated_keys);
  } catch (const nlohmann::json::exception& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

Language load_language(const std::string& code, const std::string& path) {
  const nlohmann::ordered_json document = parse_language_file(path);
  if (!document.is_object()) {
    throw std::runtime_error(path + ": the file must hold one JSON object");
  }
  Language language{code, path, {}};
  for (const auto& [key, value] : document.items()) {
    Entry entry;
    entry.key = key;
    if (value.is_string()) {
      entry.text = value.get<std::string>();
    } else if (value.is_array()) {
      entry.is_list = true;
      for (const auto& item : value) {
        if (!item.is_string()) {
          throw std::runtime_error(path + ": \"" + key + "\" holds a list item that is not a text");
        }
        entry.items.push_back(item.get<std::string>());
      }
    } else {
      throw std::runtime_error(path + ": \"" + key + "\" is neither a text nor a list of texts");
    }
    language.entries.push_back(std::move(entry));
  }
  return language;
}

// A C++ string literal for UTF-8 text. Bytes outside printable ASCII become octal escapes (at most three
// digits, so a following digit is never swallowed), which keeps the output independent of the compiler's
// source character set.
std::string literal(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (byte < 0x20 || byte >= 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string identifier(std::string_view code) {
  std::string out;
  for (const char c : code) {
    out += (std::isalnum(static_cast<unsigned char>(c)) != 0) ? c : '_';
  }
  return out;
}

std::string generate(const std::vector<Language>& languages) {
  std::ostringstream out;
  out << "// Generated at build time by i18n_embed_texts from src/i18n/texts/*.json. Do not edit.\n"
         "#include \"i18n/embedded_texts.h\"\n\n"
         "namespace i18n::embedded {\n"
         "namespace {\n\n";
  for (const auto& language : languages) {
    const std::string id = identifier(language.code);
    std::size_t list_number = 0;
    for (const auto& entry : language.entries) {
      if (!entry.is_list) {
        continue;
      }
      out << "constexpr std::string_view " << id << "_list_" << list_number++ << "[] = {\n";
      for (const auto& item : entry.items) {
        out << "    " << literal(item) << ",\n";
      }
      if (entry.items.empty()) {
        out << "    \"\",\n"; // a zero-length array is not C++; the entry below says the list is empty
      }
      out << "};\n";
    }
    out << "constexpr RawEntry " << id << "_entries[] = {\n";
    list_number = 0;
    for (const auto& entry : language.entries) {
      out << "    {" << literal(entry.key) << ", ";
      if (entry.is_list) {
        out << "{}, std::span<const std::string_view>(" << id << "_list_" << list_number++ << ", " << entry.items.size()
            << "), true},\n";
      } else {
        out << literal(entry.text) << ", {}, false},\n";
      }
    }
    if (language.entries.empty()) {
      out << "    {\"\", {}, {}, false},\n";
    }
    out << "};\n\n";
  }
  out << "constexpr RawLanguage languages[] = {\n";
  for (const auto& language : languages) {
    const std::string id = identifier(language.code);
    out << "    {" << literal(language.code) << ", std::span<const RawEntry>(" << id << "_entries, "
        << language.entries.size() << ")},\n";
  }
  out << "};\n\n"
         "} // namespace\n\n"
         "std::span<const RawLanguage> raw_languages() {\n"
         "  return languages;\n"
         "}\n\n"
         "} // namespace i18n::embedded\n";
  return out.str();
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: i18n_embed_texts <output.cpp> <code>=<file.json>...\n";
    return 2;
  }
  try {
    std::vector<Language> languages;
    for (int i = 2; i < argc; ++i) {
      const std::string argument = argv[i];
      const auto equals = argument.find('=');
      if (equals == std::string::npos || equals == 0) {
        throw std::runtime_error("expected <code>=<file.json>, got " + argument);
      }
      languages.push_back(load_language(argument.substr(0, equals), argument.substr(equals + 1)));
    }
    const std::string source = generate(languages);
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
      throw std::runtime_error(std::string("cannot write ") + argv[1]);
    }
  } catch (const std::exception& error) {
    std::cerr << "i18n_embed_texts: " << error.what() << "\n";
    return 1;
  }
  return 0;
}
