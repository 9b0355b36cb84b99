// The agent takes no arguments: it starts, runs its window until the window is closed through the
// PIN-guarded exit, and ends.
#include "app/startup.h"
#include "platform/system.h"

int main() {
  auto system = platform::make_system();
  app::end_process(app::run_agent(*system));
}
