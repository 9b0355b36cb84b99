#include "reporting/command_workers.h"

#include <utility>

namespace reporting {

CommandWorkers::Place::Place(Place&& other) noexcept : owner_(std::exchange(other.owner_, nullptr)) {}

CommandWorkers::Place::~Place() {
  if (owner_) owner_->give_back();
}

std::optional<CommandWorkers::Place> CommandWorkers::take() {
  std::lock_guard lock(mutex_);
  if (running_ >= limit_) return std::nullopt;
  ++running_;
  return Place(*this);
}

std::size_t CommandWorkers::running() const {
  std::lock_guard lock(mutex_);
  return running_;
}

void CommandWorkers::give_back() {
  std::lock_guard lock(mutex_);
  --running_;
}

} // namespace reporting
