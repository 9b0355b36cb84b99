/*
 * Turns INI text into sections and keys, lets callers look them up and change them, and writes
 * them back as text. Both ways of parsing run through one function, which feeds each line to a
 * callback; the callback remembers the section being filled and the value an indented line may
 * continue. A strict parse throws at the first fault, a lenient one drops the faulty line and goes
 * on. Each section holds its entries in a list, with an index of views and iterators into that
 * list, so the two must change together.
 */
#include "base/ini.h"

#include "base/file.h"
#include "base/text.h"

#include <iterator>

namespace base {

namespace {

bool starts_with_blank(std::string_view line) { return !line.empty() && (line[0] == ' ' || line[0] == '\t'); }

/// Calls `take(line)` for every line of `text`; a line ends at LF, CR LF or CR alone, and a final line
/// end adds no empty line.
template <typename Take>
void for_each_line(std::string_view text, Take&& take) {
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t stop = text.find_first_of("\r\n", start);
    if (stop == std::string_view::npos) {
      take(text.substr(start));
      return;
    }
    take(text.substr(start, stop - start));
    // CR LF counts as one end: in "a\r\nb" the stop is 1 and the next line starts at 3. For a CR
    // as the last byte, compare sees a single character, finds no match and steps by 1.
    start = stop + (text.compare(stop, 2, "\r\n") == 0 ? 2 : 1);
  }
}

IniDocument parse_document(std::string_view text, bool strict) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (strict && !is_valid_utf8(text)) throw IniError("the file is not UTF-8 text");

  IniDocument doc;
  IniSection* current = nullptr;
  bool skipping_section = false; // lenient mode: inside a repeated section
  std::string* last_value = nullptr;
  int line_number = 0;

  auto fail = [&](const std::string& what) {
    // Returns in lenient mode, so every call needs a return after it to drop the line.
    if (strict) throw IniError("line " + std::to_string(line_number) + ": " + what);
  };

  for_each_line(text, [&](std::string_view raw) {
    ++line_number;
    std::string line = trim(raw);
    if (line.empty()) {
      // An empty line closes the value: an indented line after it is read as a header or key of
      // its own.
      last_value = nullptr;
      return;
    }
    // Tested before continuation, so an indented "# x" is not joined to the value. last_value
    // stays set, and the value may go on below the comment.
    if (line[0] == '#' || line[0] == ';') return;

    // Looks at the raw line, since trimming has removed the indent. "a = 1" followed by "\t2"
    // gives the value "1\n2".
    if (starts_with_blank(raw) && last_value) {
      last_value->push_back('\n');
      last_value->append(line);
      return;
    }
    last_value = nullptr;

    if (line.front() == '[') {
      size_t close = line.find(']');
      if (close == std::string::npos) {
        fail("unclosed section header");
        return;
      }
      std::string name = line.substr(1, close - 1);
      if (doc.find(name)) {
        fail("section [" + name + "] appears twice");
        skipping_section = true;
        // With no current section the keys below are dropped until a header with a new name, so
        // the first section keeps its own.
        current = nullptr;
        return;
      }
      skipping_section = false;
      current = &doc.ensure(name);
      return;
    }

    // The first of the two signs splits: "a:b=c" is key "a" with value "b=c". A sign at 0 would
    // mean an empty key.
    size_t sep = line.find_first_of("=:");
    if (sep == std::string::npos || sep == 0) {
      fail("not a key and value: " + line);
      return;
    }
    if (!current) {
      if (!skipping_section) fail("key outside of any section");
      return;
    }
    std::string key = to_lower_ascii(trim(line.substr(0, sep)));
    // Checked here because set() would overwrite, and the later value would win.
    if (current->contains(key)) {
      fail("key '" + key + "' appears twice in [" + current->name() + "]");
      return;
    }
    last_value = &current->set(key, trim(line.substr(sep + 1)));
  });
  return doc;
}

} // namespace

IniSection::IniSection(std::string name, const std::vector<Entry>& entries) : name_(std::move(name)) {
  // A repeated key keeps its first place: A=1, b=2, a=3 becomes a=3, b=2.
  for (const auto& [key, value] : entries) set(key, value);
}

// A copied index would still point into the other section's list, so it is built anew from this
// one.
IniSection::IniSection(const IniSection& other) : name_(other.name_), entries_(other.entries_) { rebuild_index(); }

IniSection& IniSection::operator=(const IniSection& other) {
  if (this != &other) {
    // Copying first means that an exception leaves this section unchanged.
    IniSection copy(other);
    swap(copy);
  }
  return *this;
}

// Being noexcept, this is what a growing vector of sections uses, so the list nodes, and
// references from set(), survive the growth.
IniSection::IniSection(IniSection&& other) noexcept { swap(other); }

IniSection& IniSection::operator=(IniSection&& other) noexcept {
  // The detour through a local keeps the content on self-move and leaves `other` empty otherwise.
  IniSection taken(std::move(other));
  swap(taken);
  return *this;
}

// Swapping lists keeps every node, and with it every key view and iterator of the index.
void IniSection::swap(IniSection& other) noexcept {
  name_.swap(other.name_);
  entries_.swap(other.entries_);
  index_.swap(other.index_);
}

void IniSection::rebuild_index() {
  index_.clear();
  index_.reserve(entries_.size());
  for (auto it = entries_.begin(); it != entries_.end(); ++it) index_.emplace(it->first, it);
}

std::vector<IniSection::Entry> IniSection::entries() const { return {entries_.begin(), entries_.end()}; }

std::optional<std::string> IniSection::get(std::string_view key) const {
  const std::string wanted = to_lower_ascii(key);
  const auto found = index_.find(wanted);
  if (found == index_.end()) return std::nullopt;
  return found->second->second;
}

bool IniSection::contains(std::string_view key) const { return index_.contains(to_lower_ascii(key)); }

std::string& IniSection::set(std::string_view key, std::string value) {
  std::string wanted = to_lower_ascii(key);
  if (const auto found = index_.find(wanted); found != index_.end()) {
    found->second->second = std::move(value);
    return found->second->second;
  }
  entries_.emplace_back(std::move(wanted), std::move(value));
  const auto added = std::prev(entries_.end());
  // The view must be of the key inside the list node; `wanted` is moved from and ends with this
  // call.
  index_.emplace(added->first, added);
  return added->second;
}

bool IniSection::erase(std::string_view key) {
  const auto found = index_.find(to_lower_ascii(key));
  if (found == index_.end()) return false;
  const auto entry = found->second;
  // The index entry goes first, while the key it views still exists in the list node.
  index_.erase(found);
  entries_.erase(entry);
  return true;
}

IniDocument IniDocument::parse(std::string_view text) { return parse_document(text, true); }

IniDocument IniDocument::parse_lenient(std::string_view text) { return parse_document(text, false); }

std::string IniDocument::serialize(std::string_view line_end) const {
  std::string out;
  for (const auto& section : sections_) {
    out += '[';
    out += section.name_;
    out += ']';
    out += line_end;
    // Reads the list directly, as entries() would copy every key and value.
    for (const auto& [key, value] : section.entries_) {
      out += key;
      out += " = ";
      // A value with line breaks continues on indented lines, which the reader joins again. A CR in a
      // value counts as a break too: written as it is, it would end the line for the reader.
      for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\n' || c == '\r') {
          // Takes CR LF as one break: "a\r\nb" written with "\n" becomes "a\n\tb".
          if (c == '\r' && i + 1 < value.size() && value[i + 1] == '\n') ++i;
          out += line_end;
          out += '\t';
        } else {
          out += c;
        }
      }
      out += line_end;
    }
    out += line_end;
  }
  return out;
}

IniSection* IniDocument::find(std::string_view name) {
  const auto found = section_index_.find(std::string(name));
  // The index holds positions, not pointers, so it stays right when the vector grows or the
  // document is copied.
  return found == section_index_.end() ? nullptr : &sections_[found->second];
}

const IniSection* IniDocument::find(std::string_view name) const {
  const auto found = section_index_.find(std::string(name));
  return found == section_index_.end() ? nullptr : &sections_[found->second];
}

IniSection& IniDocument::ensure(std::string_view name) {
  if (IniSection* s = find(name)) return *s;
  sections_.emplace_back(std::string(name));
  section_index_.emplace(std::string(name), sections_.size() - 1);
  return sections_.back();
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
  // An IniError from here names the line but not the path.
  return IniDocument::parse(file.bytes);
}

} // namespace base
