// The desktop window on macOS: an NSWindow holding a WKWebView, mirroring the
// GTK window's behaviour. Built only on Apple platforms.
#import <Cocoa/Cocoa.h>
#import <WebKit/WebKit.h>

#include <cstdio>
#include <stdexcept>

#include "app/window.h"

@interface QuorvaneWindowDelegate : NSObject <NSWindowDelegate>
@property(nonatomic, copy) void (^onClose)(void);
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

class CocoaWebWindow : public Window {
 public:
  explicit CocoaWebWindow(const WindowSettings& settings) {
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];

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

    const NSRect frame = NSMakeRect(0, 0, settings.width, settings.height);
    window_ = [[NSWindow alloc] initWithContentRect:frame
                                          styleMask:NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                                    NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    window_.title = text(settings.title);
    window_.contentMinSize = NSMakeSize(settings.min_width, settings.min_height);
    window_.backgroundColor = color_from_hex(settings.background);
    window_.releasedWhenClosed = NO;

    WKWebView* view = [[WKWebView alloc] initWithFrame:frame configuration:configuration];
    [view setValue:@NO forKey:@"drawsBackground"];  // the window's colour until the page paints
    window_.contentView = view;
    [view loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:text(settings.url)]]];

    delegate_ = [[QuorvaneWindowDelegate alloc] init];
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
