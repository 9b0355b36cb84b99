// JSON text from outside on the stacks of Windows threads, which reserve 1 MiB: a document at the nesting
// limit survives the steps that recurse once per level after the parse (the copy, dump()), and a deeper
// one is refused before anything walks it. The parse rules themselves run here too (tests/base).
#include "base/json_text.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <functional>
#include <string>

namespace {

/// Runs `work` on a thread of its own whose stack reserves exactly 1 MiB, and waits for it.
void on_one_mebibyte_stack(const std::function<void()>& work) {
  auto body = [](void* argument) -> DWORD {
    (*static_cast<const std::function<void()>*>(argument))();
    return 0;
  };
  HANDLE thread = CreateThread(nullptr, 1 << 20, body, const_cast<std::function<void()>*>(&work),
                               STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  ASSERT_NE(thread, nullptr) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(thread, 60000), WAIT_OBJECT_0);
  DWORD exit_code = 1;
  EXPECT_TRUE(GetExitCodeThread(thread, &exit_code));
  EXPECT_EQ(exit_code, 0u);
  CloseHandle(thread);
}

TEST(JsonTextOnWindows, TheNestingLimitHoldsOnAOneMebibyteThreadStack) {
  const int limit = base::MAX_JSON_NESTING;
  // An object, arrays, and an object at the bottom: `limit` levels in all.
  const std::string allowed = R"({"command":"x","param":)" + std::string(limit - 2, '[') + R"({"pin":"1234"})" +
                              std::string(limit - 2, ']') + "}";
  const std::string refused = R"({"command":"x","param":)" + std::string(25000, '[') + std::string(25000, ']') + "}";
  std::string dumped;
  bool refused_deeper = false;
  on_one_mebibyte_stack([&] {
    nlohmann::ordered_json value = base::parse_json_text(allowed);
    const nlohmann::ordered_json copy = value;
    dumped = copy.dump();
    try {
      base::parse_json_text(refused);
    } catch (const base::JsonTextError&) {
      refused_deeper = true;
    }
  });
  EXPECT_EQ(dumped, allowed);
  EXPECT_TRUE(refused_deeper);
}

} // namespace
