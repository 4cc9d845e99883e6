// The desktop window on macOS: an NSWindow holding a WKWebView, mirroring the
// GTK window's behaviour, with the standard menu bar (without an Edit menu,
// Cmd+V and the other editing keys never reach the web view). Built only on
// Apple platforms.
#import <Cocoa/Cocoa.h>
#import <UserNotifications/UserNotifications.h>
#import <WebKit/WebKit.h>

#include <cstdio>
#include <stdexcept>

#include "app/window.h"
#include "shell/desktop_message.h"

@interface QuorvaneWindowDelegate
    : NSObject <NSApplicationDelegate, NSWindowDelegate, WKScriptMessageHandler, UNUserNotificationCenterDelegate>
@property(nonatomic, copy) void (^onClose)(void);
@property(nonatomic, weak) NSWindow* window;
@end

@implementation QuorvaneWindowDelegate
- (void)windowWillClose:(NSNotification*)notification {
  if (self.onClose) self.onClose();
  [NSApp stop:nil];
  // -stop: takes effect after the next event; post one so the loop returns now.
  NSEvent* wake = [NSEvent otherEventWithType:NSEventTypeApplicationDefined
                                     location:NSZeroPoint
                                modifierFlags:0
                                    timestamp:0
                                 windowNumber:0
                                      context:nil
                                      subtype:0
                                        data1:0
                                        data2:0];
  [NSApp postEvent:wake atStart:YES];
}

// Quit (Cmd+Q) closes the window as its close button does, so that the
// server stops on the same path; the process then ends.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  [self.window close];
  return NSTerminateCancel;
}

// A message from the page: checked, then a notice while the window is not in
// front, or the number of downloads running on the Dock.
- (void)userContentController:(WKUserContentController*)controller didReceiveScriptMessage:(WKScriptMessage*)message {
  if (![message.body isKindOfClass:[NSString class]]) return;
  const auto parsed = quorvane::parse_desktop_message([(NSString*)message.body UTF8String]);
  if (!parsed) return;
  if (parsed->kind == quorvane::DesktopMessage::Kind::Activity) {
    NSApp.dockTile.badgeLabel = parsed->running > 0 ? [NSString stringWithFormat:@"%d", parsed->running] : nil;
    return;
  }
  if (NSApp.isActive && self.window.isKeyWindow) return;
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.title = [NSString stringWithUTF8String:quorvane::notification_text(*parsed).c_str()];
  UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString]
                                                                        content:content
                                                                        trigger:nil];
  [[UNUserNotificationCenter currentNotificationCenter] addNotificationRequest:request withCompletionHandler:nil];
}

// Clicking a notice brings the window to the front.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
  [NSApp activateIgnoringOtherApps:YES];
  [self.window makeKeyAndOrderFront:nil];
  completionHandler();
}
@end

namespace quorvane {
namespace {

NSColor* color_from_hex(const std::string& hex) {
  unsigned value = 0;
  std::sscanf(hex.c_str() + 1, "%06x", &value);
  return [NSColor colorWithSRGBRed:((value >> 16) & 0xFF) / 255.0
                             green:((value >> 8) & 0xFF) / 255.0
                              blue:(value & 0xFF) / 255.0
                             alpha:1.0];
}

NSString* text(const std::string& value) { return [NSString stringWithUTF8String:value.c_str()]; }

NSMenuItem* item(NSString* title, SEL action, NSString* key, NSEventModifierFlags modifiers = NSEventModifierFlagCommand) {
  NSMenuItem* entry = [[NSMenuItem alloc] initWithTitle:title action:action keyEquivalent:key];
  entry.keyEquivalentModifierMask = modifiers;
  return entry;
}

NSMenuItem* submenu(NSMenu* menu) {
  NSMenuItem* holder = [[NSMenuItem alloc] init];
  holder.submenu = menu;
  return holder;
}

// The standard menu bar. The Edit items send the standard selectors along the
// responder chain, which ends in the focused web view.
NSMenu* main_menu() {
  NSMenu* bar = [[NSMenu alloc] init];

  NSMenu* application = [[NSMenu alloc] initWithTitle:@"Quorvane"];
  [application addItem:item(@"About Quorvane", @selector(orderFrontStandardAboutPanel:), @"", 0)];
  [application addItem:[NSMenuItem separatorItem]];
  [application addItem:item(@"Hide Quorvane", @selector(hide:), @"h")];
  [application addItem:item(@"Hide Others", @selector(hideOtherApplications:), @"h",
                            NSEventModifierFlagCommand | NSEventModifierFlagOption)];
  [application addItem:item(@"Show All", @selector(unhideAllApplications:), @"", 0)];
  [application addItem:[NSMenuItem separatorItem]];
  [application addItem:item(@"Quit Quorvane", @selector(terminate:), @"q")];
  [bar addItem:submenu(application)];

  NSMenu* edit = [[NSMenu alloc] initWithTitle:@"Edit"];
  [edit addItem:item(@"Undo", NSSelectorFromString(@"undo:"), @"z")];
  [edit addItem:item(@"Redo", NSSelectorFromString(@"redo:"), @"Z")];
  [edit addItem:[NSMenuItem separatorItem]];
  [edit addItem:item(@"Cut", @selector(cut:), @"x")];
  [edit addItem:item(@"Copy", @selector(copy:), @"c")];
  [edit addItem:item(@"Paste", @selector(paste:), @"v")];
  [edit addItem:item(@"Select All", @selector(selectAll:), @"a")];
  [bar addItem:submenu(edit)];

  NSMenu* window = [[NSMenu alloc] initWithTitle:@"Window"];
  [window addItem:item(@"Minimize", @selector(performMiniaturize:), @"m")];
  [window addItem:item(@"Zoom", @selector(performZoom:), @"", 0)];
  [window addItem:item(@"Close", @selector(performClose:), @"w")];
  [bar addItem:submenu(window)];
  NSApp.windowsMenu = window;
  return bar;
}

bool prefers_dark() {
  NSAppearanceName match =
      [NSApp.effectiveAppearance bestMatchFromAppearancesWithNames:@[ NSAppearanceNameAqua, NSAppearanceNameDarkAqua ]];
  return [match isEqualToString:NSAppearanceNameDarkAqua];
}

class CocoaWebWindow : public Window {
 public:
  explicit CocoaWebWindow(const WindowSettings& settings) {
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    NSApp.mainMenu = main_menu();
    delegate_ = [[QuorvaneWindowDelegate alloc] init];
    NSApp.delegate = delegate_;

    // Ask once whether notices may be shown; the answer is kept by the system.
    UNUserNotificationCenter* notices = [UNUserNotificationCenter currentNotificationCenter];
    notices.delegate = delegate_;
    [notices requestAuthorizationWithOptions:UNAuthorizationOptionAlert | UNAuthorizationOptionSound
                           completionHandler:^(BOOL, NSError*){
                           }];

    WKWebViewConfiguration* configuration = [[WKWebViewConfiguration alloc] init];
    if (settings.private_mode) configuration.websiteDataStore = [WKWebsiteDataStore nonPersistentDataStore];
    if (!settings.text_selection) {
      NSString* style = @"var s = document.createElement('style');"
                         "s.textContent = '* { -webkit-user-select: none; } input, textarea { -webkit-user-select: text; }';"
                         "document.documentElement.appendChild(s);";
      WKUserScript* script = [[WKUserScript alloc] initWithSource:style
                                                    injectionTime:WKUserScriptInjectionTimeAtDocumentEnd
                                                 forMainFrameOnly:NO];
      [configuration.userContentController addUserScript:script];
    }
    [configuration.userContentController addScriptMessageHandler:delegate_ name:text(MESSAGE_HANDLER)];

    const NSRect frame = NSMakeRect(0, 0, settings.width, settings.height);
    window_ = [[NSWindow alloc] initWithContentRect:frame
                                          styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                                    NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    window_.title = text(settings.title);
    window_.contentMinSize = NSMakeSize(settings.min_width, settings.min_height);
    window_.backgroundColor = color_from_hex(prefers_dark() ? settings.background : settings.light_background);
    window_.releasedWhenClosed = NO;
    delegate_.window = window_;

    WKWebView* view = [[WKWebView alloc] initWithFrame:frame configuration:configuration];
    [view setValue:@NO forKey:@"drawsBackground"];  // the window's colour until the page paints
    window_.contentView = view;
    [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:text(settings.url)]]];

    window_.delegate = delegate_;
    [window_ center];
    [window_ makeKeyAndOrderFront:nil];
    [NSApp activateIgnoringOtherApps:YES];
  }

  void on_closed(std::function<void()> handler) override {
    on_closed_ = std::move(handler);
    auto* self = this;
    delegate_.onClose = ^{
      if (self->on_closed_) self->on_closed_();
    };
  }

  void run() override { [NSApp run]; }

 private:
  NSWindow* window_ = nil;
  QuorvaneWindowDelegate* delegate_ = nil;
  std::function<void()> on_closed_;
};

}  // namespace

std::unique_ptr<Window> create_window(const WindowSettings& settings) {
  return std::make_unique<CocoaWebWindow>(settings);
}

}  // namespace quorvane
