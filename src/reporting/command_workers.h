// The remote-command workers that run at the same time. The reporting loop starts one per command it
// receives and waits for none of them; a backend that hands out command after command while each one hangs
// (a confirmation or a photobooth interface that never ends its answer) must not add a thread per cycle
// for good. A command that finds every place taken is not carried out, but still confirmed (see
// refuse_remote_command). Any thread.
#pragma once

#include <cstddef>
#include <mutex>
#include <optional>

namespace reporting {

/// The most command workers that run at once. A command ends within its own waits and deadlines (a
/// restart's stop, pause and start, a confirmation of at most ten seconds), in well under a minute, and
/// the backend hands out at most one per report cycle (30 seconds by default, 1 at the shortest): four
/// places let a few slow commands overlap the next cycles, and bound what a backend can start while every
/// command hangs.
inline constexpr std::size_t MAX_COMMAND_WORKERS = 4;

class CommandWorkers {
public:
  /// One worker's place, given back when it is destroyed. Moves only.
  class Place {
  public:
    Place(Place&& other) noexcept;
    Place& operator=(Place&&) = delete;
    ~Place();

  private:
    friend class CommandWorkers;
    explicit Place(CommandWorkers& owner) : owner_(&owner) {}
    CommandWorkers* owner_;
  };

  explicit CommandWorkers(std::size_t limit = MAX_COMMAND_WORKERS) : limit_(limit) {}
  CommandWorkers(const CommandWorkers&) = delete;
  CommandWorkers& operator=(const CommandWorkers&) = delete;

  /// A place for one more worker; none while `limit()` workers hold theirs.
  std::optional<Place> take();
  std::size_t running() const;
  std::size_t limit() const { return limit_; }

private:
  void give_back();

  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::size_t running_ = 0;
};

} // namespace reporting
