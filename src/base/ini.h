// The INI document of the configuration file: sections and keys in file order, keys matched without
// regard to case and written in lower case, values kept as text ("%" has no special meaning).
//
// Reading rules: a line ends at LF, CR LF or CR alone, so every reader of the file sees the same lines;
// "[name]" starts a section (names match exactly); "key = value" or "key: value" with blanks around both
// dropped; lines whose first non-blank character is "#" or ";" are comments; an indented line continues
// the value above it; a leading byte-order mark is skipped. Comments are not kept, so a rewritten file
// loses them. Reading, looking up, changing and writing take time in proportion to the text.
//
// Thread rule: a document is a plain value; callers own it.
#pragma once

#include <cstddef>
#include <filesystem>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace base {

/// The text is not a well-formed INI document; what() says where.
class IniError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

/// One section: its entries in file order beside an index by key, so a lookup or an edit costs the same
/// however many keys the section holds.
class IniSection {
public:
  using Entry = std::pair<std::string, std::string>;

  IniSection() = default;
  /// Takes `entries` in order, keys lowered; of a key given twice the later value counts.
  explicit IniSection(std::string name, const std::vector<Entry>& entries = {});
  IniSection(const IniSection& other);
  IniSection& operator=(const IniSection& other);
  IniSection(IniSection&& other) noexcept;
  IniSection& operator=(IniSection&& other) noexcept;

  const std::string& name() const { return name_; }
  /// Every entry in order, keys in lower case.
  std::vector<Entry> entries() const;
  std::size_t size() const { return entries_.size(); }

  std::optional<std::string> get(std::string_view key) const;
  bool contains(std::string_view key) const;
  /// Sets a key, keeping its place or appending it; returns the stored value, which stays where it is
  /// until the key is erased.
  std::string& set(std::string_view key, std::string value);
  /// Removes a key; returns whether it was there.
  bool erase(std::string_view key);

private:
  friend class IniDocument;

  void swap(IniSection& other) noexcept;
  void rebuild_index();

  std::string name_;
  // List nodes never move, so the index keeps views of their keys and places in the list.
  std::list<Entry> entries_;
  std::unordered_map<std::string_view, std::list<Entry>::iterator> index_;
};

class IniDocument {
public:
  /// Parses strictly: text before the first section, a line that is neither a section, a key nor a
  /// comment, a key twice in one section, a section twice, or bytes that are not UTF-8 throw IniError.
  static IniDocument parse(std::string_view text);
  /// Parses what can be read and skips the rest (the first of duplicate keys or sections wins).
  static IniDocument parse_lenient(std::string_view text);

  /// Writes every section: a header line, one "key = value" line per key, then an empty line.
  std::string serialize(std::string_view line_end) const;

  const std::vector<IniSection>& sections() const { return sections_; }
  /// The section of exactly this name, or null. Valid until the next section is added.
  IniSection* find(std::string_view name);
  const IniSection* find(std::string_view name) const;
  /// Returns the section, appending an empty one when it is missing.
  IniSection& ensure(std::string_view name);

private:
  std::vector<IniSection> sections_;
  std::unordered_map<std::string, std::size_t> section_index_;
};

/// The largest INI file read (the configuration file holds a few dozen lines); a larger one is unreadable.
inline constexpr std::size_t MAX_INI_FILE_BYTES = 1u << 20;

/// Reads a file as an INI document (strictly, as IniDocument::parse). A missing file reads as an empty
/// document; a file that is there but cannot be read (also one over MAX_INI_FILE_BYTES) throws
/// std::filesystem::filesystem_error, so a writer never mistakes it for an empty one; content that does not
/// parse throws IniError.
IniDocument read_ini_file(const std::filesystem::path& path);

} // namespace base
