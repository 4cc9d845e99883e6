// Bringing the application to the front (macOS, Objective-C++ only). From
// macOS 14 activation is cooperative and the old call is deprecated; the
// deployment target decides which one is built.
#pragma once
#import <Cocoa/Cocoa.h>

namespace quorvane {

inline void activate_application() {
#if __MAC_OS_X_VERSION_MIN_REQUIRED >= 140000
  [NSApp activate];
#else
  [NSApp activateIgnoringOtherApps:YES];
#endif
}

}  // namespace quorvane
