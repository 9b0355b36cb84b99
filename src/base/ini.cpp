#include "base/ini.h"

#include "base/file.h"
#include "base/text.h"

namespace base {

namespace {

bool starts_with_blank(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

IniDocument parse_document(std::string_view text, bool strict) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (strict && !is_valid_utf8(text)) throw IniError("the file is not UTF-8 text");

  IniDocument doc;
  IniSection* current = nullptr;
  bool skipping_section = false; // lenient mode: inside a repeated section
  std::string* last_value = nullptr;
  int line_number = 0;

  auto fail = [&](const std::string& what) {
    if (strict) throw IniError("line " + std::to_string(line_number) + ": " + what);
  };

  for (const std::string& raw : split_lines(text)) {
    ++line_number;
    std::string line = trim(raw);
    if (line.empty()) {
      last_value = nullptr;
      continue;
    }
    if (line[0] == '#' || line[0] == ';') continue;

    if (starts_with_blank(raw) && last_value) {
      *last_value += "\n" + line;
      continue;
    }
    last_value = nullptr;

    if (line.front() == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) {
        fail("unclosed section header");
        continue;
      }
      std::string name = line.substr(1, close - 1);
      if (doc.find(name)) {
        fail("section [" + name + "] appears twice");
        skipping_section = true;
        current = nullptr;
        continue;
      }
      skipping_section = false;
      doc.sections.push_back({name, {}});
      current = &doc.sections.back();
      continue;
    }

    size_t sep = line.find_first_of("=:");
    if (sep == std::string::npos || sep == 0) {
      fail("not a key and value: " + line);
      continue;
    }
    if (!current) {
      if (!skipping_section) fail("key outside of any section");
      continue;
    }
    std::string key = to_lower_ascii(trim(line.substr(0, sep)));
    std::string value = trim(line.substr(sep + 1));
    if (current->contains(key)) {
      fail("key '" + key + "' appears twice in [" + current->name + "]");
      continue;
    }
    current->entries.emplace_back(std::move(key), std::move(value));
    last_value = &current->entries.back().second;
  }
  return doc;
}

} // namespace

std::optional<std::string> IniSection::get(std::string_view key) const {
  std::string wanted = to_lower_ascii(key);
  for (const auto& [k, v] : entries) {
    if (k == wanted) return v;
  }
  return std::nullopt;
}

void IniSection::set(std::string_view key, std::string value) {
  std::string wanted = to_lower_ascii(key);
  for (auto& [k, v] : entries) {
    if (k == wanted) {
      v = std::move(value);
      return;
    }
  }
  entries.emplace_back(std::move(wanted), std::move(value));
}

bool IniSection::erase(std::string_view key) {
  std::string wanted = to_lower_ascii(key);
  for (auto it = entries.begin(); it != entries.end(); ++it) {
    if (it->first == wanted) {
      entries.erase(it);
      return true;
    }
  }
  return false;
}

IniDocument IniDocument::parse(std::string_view text) { return parse_document(text, true); }

IniDocument IniDocument::parse_lenient(std::string_view text) { return parse_document(text, false); }

std::string IniDocument::serialize(std::string_view line_end) const {
  std::string out;
  for (const auto& section : sections) {
    out += "[" + section.name + "]";
    out += line_end;
    for (const auto& [key, value] : section.entries) {
      // A value with line breaks continues on indented lines, which the reader joins again.
      std::string written;
      for (char c : value) {
        if (c == '\n') {
          written += line_end;
          written += '\t';
        } else {
          written += c;
        }
      }
      out += key + " = " + written;
      out += line_end;
    }
    out += line_end;
  }
  return out;
}

IniSection* IniDocument::find(std::string_view name) {
  for (auto& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

const IniSection* IniDocument::find(std::string_view name) const {
  for (const auto& s : sections) {
    if (s.name == name) return &s;
  }
  return nullptr;
}

IniSection& IniDocument::ensure(std::string_view name) {
  if (IniSection* s = find(name)) return *s;
  sections.push_back({std::string(name), {}});
  return sections.back();
}

IniDocument read_ini_file(const std::filesystem::path& path) {
  FileRead file = read_file(path, MAX_INI_FILE_BYTES);
  switch (file.status) {
  case FileRead::Status::Missing:
    return {};
  case FileRead::Status::Failed:
    throw std::filesystem::filesystem_error("cannot read file", path, file.error);
  case FileRead::Status::Ok:
    break;
  }
  return IniDocument::parse(file.bytes);
}

} // namespace base
