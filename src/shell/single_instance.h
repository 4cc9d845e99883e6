#pragma once
#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "common/file_descriptor.h"
#include "common/file_lock.h"
#include "shell/instance_files.h"
#include "shell/instance_message.h"

namespace quorvane {

// The running start's side: it holds the instance lock and answers later
// starts on the instance socket, on a thread of its own. The desktop app
// never destroys it, so the lock lasts until the process ends; destroying
// it stops it and lets the lock go.
class FirstInstance {
 public:
  // A later start writes its one line at once; one that does not is let go.
  static constexpr std::chrono::milliseconds MESSAGE_TIME = std::chrono::seconds(5);

  // `listener` listens at `socket`; -1 for a start that could not listen
  // (it still holds the lock, but takes no hand-overs). A later start has
  // `message_time` to write its message.
  FirstInstance(std::unique_ptr<FileLock> lock, FileDescriptor listener, std::filesystem::path socket,
                std::chrono::milliseconds message_time = MESSAGE_TIME);
  ~FirstInstance();
  FirstInstance(const FirstInstance&) = delete;
  FirstInstance& operator=(const FirstInstance&) = delete;

  // From now on each hand-over goes to `handler`, called on the listening
  // thread, those that came earlier first, in the order they came. Any thread.
  void hand_overs_to(std::function<void(HandOver)> handler);

  // Takes no more hand-overs: removes and closes the socket and waits for the
  // listening thread. The lock stays, so that a new start waits until this
  // process has finished with its files. Any thread but the listening one.
  void stop();

 private:
  void listen();
  void take(int connection);
  void deliver();
  void wake();
  // Empties the wake pipe: true when it was woken to stop.
  bool woken_to_stop();

  std::unique_ptr<FileLock> lock_;
  FileDescriptor listener_;
  FileDescriptor wake_read_{-1};
  FileDescriptor wake_write_{-1};
  const std::filesystem::path socket_;
  const std::chrono::milliseconds message_time_;
  std::deque<HandOver> waiting_;  // the listening thread's own
  std::mutex mutex_;
  std::function<void(HandOver)> handler_;  // under mutex_
  bool stopping_ = false;                  // under mutex_
  std::thread thread_;
};

struct InstanceClaim {
  enum class Outcome {
    First,       // this start runs the app (`first` holds the lock, when it could be taken)
    HandedOver,  // the running one has the hand-over: this start ends
    NoAnswer,    // one runs but did not take it
  };
  Outcome outcome = Outcome::First;
  std::unique_ptr<FirstInstance> first;
  // First without a lock or a socket, or NoAnswer: what went wrong.
  std::string trouble;
};

// Becomes the first start for `files`, or hands `hand_over` to the start
// that runs and returns once it has taken it. A socket left by a start that
// ended is replaced. One that holds the lock but does not listen (still
// starting, or ending: this start then becomes the first once it has
// ended) is waited for until `patience` has passed. As the first, it gives
// later starts `message_time` each to write their message.
InstanceClaim claim_instance(const InstanceFiles& files, const HandOver& hand_over,
                             std::chrono::milliseconds patience,
                             std::chrono::milliseconds message_time = FirstInstance::MESSAGE_TIME);

}  // namespace quorvane
