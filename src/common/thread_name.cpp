#include "common/thread_name.h"

#include <pthread.h>

namespace quorvane {

void name_this_thread(const char* name) {
#ifdef __APPLE__
  pthread_setname_np(name);  // macOS names only the calling thread
#else
  pthread_setname_np(pthread_self(), name);
#endif
}

}  // namespace quorvane
