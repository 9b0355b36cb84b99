// Diagnostics: one line at a time on standard output, flushed at once so that nothing is lost when the
// agent is killed. Safe from any thread; lines never interleave.
#pragma once

#include <string_view>

namespace base {

void print_line(std::string_view line);

} // namespace base
