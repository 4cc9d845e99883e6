// Why Quorvane could not start, in an alert (macOS): started from Finder, the
// app has nobody reading its output.
#import <Cocoa/Cocoa.h>

#include "app/activate_cocoa.h"
#include "app/startup_alert.h"
#include "common/sentences.h"

namespace quorvane {

void show_startup_alert(const std::string& sentence) {
  @autoreleasepool {
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    activate_application();
    NSAlert* alert = [[NSAlert alloc] init];
    alert.alertStyle = NSAlertStyleCritical;
    alert.messageText = [[NSString alloc] initWithBytes:sentences::COULD_NOT_START.data()
                                                 length:sentences::COULD_NOT_START.size()
                                               encoding:NSUTF8StringEncoding];
    alert.informativeText = [NSString stringWithUTF8String:sentence.c_str()] ?: @"";
    [alert addButtonWithTitle:@"Quit"];
    [alert runModal];
  }
}

}  // namespace quorvane
