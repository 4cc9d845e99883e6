// For the history tests: saves COUNT entries named PREFIX0, PREFIX1, ... into
// the history file FILE, as one Quorvane process would, as fast as it can.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/history_store.h"

int main(int argc, char* argv[]) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: history_writer FILE PREFIX COUNT\n");
    return 2;
  }
  quorvane::HistoryStore store(argv[1]);
  const int count = std::atoi(argv[3]);
  for (int i = 0; i < count; ++i) {
    store.save_history(quorvane::HistoryEntry{.filename = argv[2] + std::to_string(i)});
  }
  return 0;
}
