/*
 * Tells whether a program runs by asking tasklist for one image name and comparing the first
 * column of its CSV rows. _is_photobooth_running looks at the tracked process first and then
 * derives the name from the configured path; query_process_running takes the name directly and
 * keeps a failed query apart from "not listed". Both refuse wildcard names before the query, and
 * nothing is remembered between calls.
 */
#include "photobooth/process_watch.h"

#include "base/log.h"
#include "base/path_text.h"
#include "base/text.h"
#include "photobooth/locations.h"

namespace photobooth {

namespace {

/// The first field of one CSV row, with its quotes removed ("" inside a quoted field is one quote).
std::string first_csv_field(std::string_view row) {
  std::string field;
  std::size_t i = 0;
  while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
  if (i < row.size() && row[i] == '"') {
    // Commas inside the quotes belong to the field, and a doubled quote is stepped over as a pair:
    // "a ""b"".exe","12" gives a "b".exe. Without a closing quote the field runs to the end of the
    // row.
    for (++i; i < row.size(); ++i) {
      if (row[i] == '"') {
        if (i + 1 < row.size() && row[i + 1] == '"') {
          field.push_back('"');
          ++i;
        } else {
          break;
        }
      } else {
        field.push_back(row[i]);
      }
    }
    return field;
  }
  std::size_t end = row.find(',', i);
  return base::trim(row.substr(i, end == std::string_view::npos ? std::string_view::npos : end - i));
}

std::optional<platform::RunResult> query_tasklist(platform::System& system, std::string_view image_name,
                                                  std::chrono::milliseconds timeout) {
  platform::RunOptions options;
  options.timeout = timeout;
  options.decoding = platform::Decoding::Oem;
  options.capture_stderr = false;
  return system.run(tasklist_filter(image_name), options);
}

} // namespace

std::vector<std::string> tasklist_filter(std::string_view image_name) {
  return {"tasklist", "/FI", "IMAGENAME eq " + std::string(image_name), "/FO", "CSV", "/NH"};
}

bool tasklist_lists(std::string_view output, std::string_view image_name) {
  // Output alone proves nothing, because tasklist prints an information line when no process
  // matches. That line is compared like a row and does not equal the name.
  for (const auto& row : base::split_lines(output)) {
    if (base::iequals_ascii(first_csv_field(row), image_name)) return true;
  }
  return false;
}

bool is_plain_image_name(std::string_view image_name) {
  return !image_name.empty() && image_name.find_first_of("*?") == std::string_view::npos;
}

std::string image_name_of(const std::filesystem::path& path) {
  std::string text = base::path_to_utf8(path);
  while (!text.empty() && (text.back() == '\\' || text.back() == '/')) text.pop_back();
  // Both separators are searched by hand, since std::filesystem treats a backslash as an ordinary
  // character outside Windows. "C:\Booth\app.exe\" gives "app.exe"; a path of separators alone
  // gives an empty name, which is_plain_image_name refuses.
  std::size_t separator = text.find_last_of("\\/");
  return separator == std::string::npos ? text : text.substr(separator + 1);
}

bool _is_photobooth_running(const std::shared_ptr<platform::Process>& tracked, const base::SettingsSection& settings,
                            platform::System& system) {
  // poll() holds no value while the process runs. An ended process is not the final answer, as
  // another instance may be listed.
  if (tracked && !tracked->poll()) return true;
  auto path = _get_photobooth_path(settings);
  if (!path || !system.is_windows()) return false;
  std::string image_name = image_name_of(*path);
  if (!is_plain_image_name(image_name)) return false;
  try {
    auto result = query_tasklist(system, image_name, std::chrono::seconds(10));
    return tasklist_lists(result->out, image_name);
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<bool> query_process_running(platform::System& system, std::string_view image_name) {
  // These cases are a definite "no" rather than a failed query, so no line is printed.
  if (!system.is_windows() || image_name.empty()) return false;
  std::optional<platform::RunResult> result;
  try {
    // Thrown inside the try block so that a wildcard name ends like a failed query: one printed
    // line and no answer.
    if (!is_plain_image_name(image_name)) throw std::invalid_argument("the image name holds a wildcard character");
    result = query_tasklist(system, image_name, std::chrono::seconds(3));
  } catch (const std::exception& e) {
    base::print_line("Unable to query task list for " + std::string(image_name) + ": " + e.what());
    return std::nullopt;
  }
  // A non-zero status counts as "not listed", unlike an exception, which gives none.
  if (result->exit_code != 0) return false;
  return tasklist_lists(result->out, image_name);
}

bool _is_process_running(platform::System& system, std::string_view image_name) {
  return query_process_running(system, image_name).value_or(false);
}

} // namespace photobooth
