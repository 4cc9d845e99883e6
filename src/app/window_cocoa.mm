// The desktop window on macOS: an NSWindow holding a WKWebView, mirroring the
// GTK window's behaviour, with the standard menu bar (without an Edit menu,
// Cmd+V and the other editing keys never reach the web view). Closing the
// window quits, so the close button, Cmd+W, Cmd+Q and logging out all take
// the one path through applicationShouldTerminate:. Only our own page is
// shown (shell/page_origin.h): other web links go to the system's browser.
// Built only on Apple platforms; its decisions are the portable ones in shell/.
#import <Cocoa/Cocoa.h>
#import <UserNotifications/UserNotifications.h>
#import <WebKit/WebKit.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "app/activate_cocoa.h"
#include "app/dock_tile.h"
#include "app/window.h"
#include "common/sentences.h"
#include "shell/desktop_message.h"
#include "shell/page_life.h"
#include "shell/page_origin.h"
#include "shell/process_exit.h"
#include "shell/sleep_guard.h"

namespace quorvane {

// What the delegate needs of the C++ side; owned by the window, which lives
// until the process ends.
struct CocoaWindowHooks {
  std::function<std::optional<QuitQuestion>()> question;
  std::function<void()> closed;
  bool closed_called = false;
  std::string url;  // our page's address: the clipboard is read for it alone
  std::string background;        // "#rrggbb" for a dark appearance
  std::string light_background;  // and for a light one
  SleepGuard sleep_guard;
  id<NSObject> activity = nil;  // held while downloads run
  PageLife page;
};

}  // namespace quorvane

namespace {

NSString* text(const std::string& value) { return [NSString stringWithUTF8String:value.c_str()] ?: @""; }
NSString* text(std::string_view value) {
  return [[NSString alloc] initWithBytes:value.data() length:value.size() encoding:NSUTF8StringEncoding] ?: @"";
}
std::string utf8(NSString* value) { return value.UTF8String ?: ""; }

NSColor* color_from_hex(const std::string& hex) {
  unsigned value = 0;
  if (hex.size() == 7) std::sscanf(hex.c_str() + 1, "%06x", &value);
  return [NSColor colorWithSRGBRed:((value >> 16) & 0xFF) / 255.0
                             green:((value >> 8) & 0xFF) / 255.0
                              blue:(value & 0xFF) / 255.0
                             alpha:1.0];
}

bool prefers_dark() {
  NSAppearanceName match =
      [NSApp.effectiveAppearance bestMatchFromAppearancesWithNames:@[ NSAppearanceNameAqua, NSAppearanceNameDarkAqua ]];
  return [match isEqualToString:NSAppearanceNameDarkAqua];
}

// Told by key-value observing when the system's appearance switches.
void* APPEARANCE_CHANGED = &APPEARANCE_CHANGED;

// Tells the page that the window reads the clipboard and shows the folder
// chooser for it (see MESSAGE_HANDLER).
constexpr const char* CLIPBOARD_BRIDGE = "window.quorvaneWindow = { readsClipboard: true, choosesFolders: true };";

}  // namespace

@interface QuorvaneWindowDelegate : NSObject <NSApplicationDelegate, NSWindowDelegate, WKScriptMessageHandler,
                                              WKNavigationDelegate, WKUIDelegate, UNUserNotificationCenterDelegate>
@property(nonatomic, assign) quorvane::CocoaWindowHooks* hooks;
@property(nonatomic, weak) NSWindow* window;
@property(nonatomic, weak) WKWebView* webView;
@property(nonatomic) BOOL noticesAllowed;
@property(nonatomic) BOOL asking;
@property(nonatomic) BOOL choosingFolder;
@end

@implementation QuorvaneWindowDelegate

// The only window: closing it is quitting.
- (BOOL)windowShouldClose:(NSWindow*)sender {
  [NSApp terminate:sender];
  return NO;
}

// Asks first while downloads would be stopped (a sheet on the window, the
// answer given later), stops the server, then lets the system go on: a
// log-out or restart is never held up but by the question.
- (NSApplicationTerminateReply)applicationShouldTerminate:(NSApplication*)sender {
  if (self.asking) return NSTerminateCancel;  // the question is on screen already
  const auto question = self.hooks->question ? self.hooks->question() : std::nullopt;
  if (!question || self.window == nil) {
    [self stopServing];
    return NSTerminateNow;
  }
  NSAlert* alert = [[NSAlert alloc] init];
  alert.alertStyle = NSAlertStyleWarning;
  alert.messageText = text(question->message);
  // Keeping is the first button, the default: a Return typed on is no Quit,
  // which must be clicked.
  NSButton* keep = [alert addButtonWithTitle:text(question->keep)];
  NSButton* quit_button = [alert addButtonWithTitle:text(question->quit)];
  quit_button.keyEquivalent = @"";
  quit_button.hasDestructiveAction = YES;
  // A button takes one key, and keeping has Return: Escape reaches it here
  // while the sheet is up.
  NSWindow* sheet = alert.window;
  id escape = [NSEvent addLocalMonitorForEventsMatchingMask:NSEventMaskKeyDown
                                                    handler:^NSEvent*(NSEvent* event) {
                                                      if (event.window != sheet ||
                                                          ![event.charactersIgnoringModifiers isEqualToString:@"\033"]) {
                                                        return event;
                                                      }
                                                      [keep performClick:nil];
                                                      return nil;
                                                    }];
  [self comeForward];
  self.asking = YES;
  [alert beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  [NSEvent removeMonitor:escape];
                  self.asking = NO;
                  const BOOL quit = answer == NSAlertSecondButtonReturn;
                  if (quit) [self stopServing];
                  [NSApp replyToApplicationShouldTerminate:quit];
                }];
  return NSTerminateLater;
}

- (void)stopServing {
  if (self.hooks->closed_called) return;
  self.hooks->closed_called = true;
  if (self.hooks->closed) self.hooks->closed();
}

// AppKit would exit() next, running static destructors under threads that may
// still use what they destroy: end the children and the process ourselves.
- (void)applicationWillTerminate:(NSNotification*)notification {
  [self stopServing];
  quorvane::finish_process(0);
}

// A message from the page: checked, then progress in the title and on the
// Dock, the clipboard asked for, or a notice while the window is not in front.
- (void)userContentController:(WKUserContentController*)controller didReceiveScriptMessage:(WKScriptMessage*)message {
  if (![message.body isKindOfClass:[NSString class]]) return;
  const auto parsed = quorvane::parse_desktop_message([(NSString*)message.body UTF8String]);
  if (!parsed) return;
  switch (parsed->kind) {
    case quorvane::DesktopMessage::Kind::Activity: [self showActivity:*parsed]; return;
    case quorvane::DesktopMessage::Kind::Paste: [self paste]; return;
    case quorvane::DesktopMessage::Kind::ChooseFolder: [self chooseFolder:parsed->folder]; return;
    case quorvane::DesktopMessage::Kind::Saved:
    case quorvane::DesktopMessage::Kind::Failed:
      if (NSApp.isActive && self.window.isKeyWindow) return;
      [self notify:text(quorvane::notification_text(*parsed))];
      return;
  }
}

- (void)showActivity:(const quorvane::DesktopMessage&)activity {
  self.window.title = text(quorvane::window_title(activity));
  quorvane::show_on_dock(activity.running, activity.percent);
  // Neither idle sleep nor App Nap while a download runs (user-initiated work
  // already includes the first; named for the reader).
  switch (self.hooks->sleep_guard.running(activity.running)) {
    case quorvane::SleepGuard::Step::Take:
      self.hooks->activity = [NSProcessInfo.processInfo
          beginActivityWithOptions:NSActivityUserInitiated | NSActivityIdleSystemSleepDisabled
                            reason:@"Downloading videos"];
      break;
    case quorvane::SleepGuard::Step::Release:
      [NSProcessInfo.processInfo endActivity:self.hooks->activity];
      self.hooks->activity = nil;
      break;
    case quorvane::SleepGuard::Step::None: break;
  }
}

// True while the web view shows our own page, compared whole (scheme, host, port).
- (BOOL)showsOwnPage {
  return quorvane::is_own_page(self.hooks->url, utf8(self.webView.URL.absoluteString));
}

// The clipboard's text for our own page only.
- (void)paste {
  if (![self showsOwnPage]) return;
  NSString* clipboard = [NSPasteboard.generalPasteboard stringForType:NSPasteboardTypeString] ?: @"";
  [self.webView callAsyncJavaScript:@"window.quorvaneWindow?.pasted?.(text);"
                          arguments:@{@"text" : clipboard}
                            inFrame:nil
                     inContentWorld:WKContentWorld.pageWorld
                  completionHandler:nil];
}

// The Open panel for a folder, as a sheet on the window, for our own page
// only and one at a time. The page gets the folder's path, or "" when none
// was chosen, and asks the server to keep it; the server checks it.
- (void)chooseFolder:(const std::string&)start {
  if (self.choosingFolder || self.window == nil || ![self showsOwnPage]) {
    return;
  }
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.canChooseFiles = NO;
  panel.canChooseDirectories = YES;
  panel.allowsMultipleSelection = NO;
  panel.canCreateDirectories = YES;
  panel.prompt = @"Choose";
  panel.message = @"Choose the folder Quorvane saves downloads to.";
  if (!start.empty()) panel.directoryURL = [NSURL fileURLWithPath:text(start) isDirectory:YES];
  self.choosingFolder = YES;
  [panel beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  self.choosingFolder = NO;
                  NSString* path = answer == NSModalResponseOK ? panel.URL.path : nil;
                  const bool usable = path != nil && quorvane::is_usable_folder_path(path.UTF8String ?: "");
                  [self.webView callAsyncJavaScript:@"window.quorvaneWindow?.folderChosen?.(folder);"
                                          arguments:@{@"folder" : usable ? path : @""}
                                            inFrame:nil
                                     inContentWorld:WKContentWorld.pageWorld
                                  completionHandler:nil];
                }];
}

// A notice, or the Dock icon's bounce where notices are refused or fail.
- (void)notify:(NSString*)title {
  if (!self.noticesAllowed) {
    [NSApp requestUserAttention:NSInformationalRequest];
    return;
  }
  UNMutableNotificationContent* content = [[UNMutableNotificationContent alloc] init];
  content.title = title;
  UNNotificationRequest* request = [UNNotificationRequest requestWithIdentifier:[[NSUUID UUID] UUIDString]
                                                                        content:content
                                                                        trigger:nil];
  [UNUserNotificationCenter.currentNotificationCenter
      addNotificationRequest:request
       withCompletionHandler:^(NSError* error) {
         if (error == nil) return;
         NSLog(@"Quorvane could not show a notification: %@", error.localizedDescription);
         dispatch_async(dispatch_get_main_queue(), ^{
           [NSApp requestUserAttention:NSInformationalRequest];
         });
       }];
}

// A notice that arrives while Quorvane is in front still shows.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
       willPresentNotification:(UNNotification*)notification
         withCompletionHandler:(void (^)(UNNotificationPresentationOptions))completionHandler {
  completionHandler(UNNotificationPresentationOptionBanner | UNNotificationPresentationOptionList);
}

// Clicking a notice brings the window to the front.
- (void)userNotificationCenter:(UNUserNotificationCenter*)center
    didReceiveNotificationResponse:(UNNotificationResponse*)response
             withCompletionHandler:(void (^)(void))completionHandler {
  [self comeForward];
  completionHandler();
}

// The application and its window in front, out of the Dock if minimized.
- (void)comeForward {
  quorvane::activate_application();
  if (self.window.miniaturized) [self.window deminiaturize:nil];
  [self.window makeKeyAndOrderFront:nil];
}

// Another start of the app asked for the window (main thread): to the
// front, and the link for the page's field now or once the page has loaded.
- (void)comeForwardWithLink:(const std::optional<std::string>&)link {
  [self comeForward];
  if (!link) return;
  if (auto now = self.hooks->page.link_given(*link)) [self giveLink:*now];
}

// Handed over as an argument, which WebKit serializes like JSON: never
// spliced into the script's text.
- (void)giveLink:(const std::string&)link {
  [self.webView callAsyncJavaScript:@"window.quorvaneWindow?.linkGiven?.(text);"
                          arguments:@{@"text" : text(link)}
                            inFrame:nil
                     inContentWorld:WKContentWorld.pageWorld
                  completionHandler:nil];
}

- (void)loadOwnPage {
  [self.webView loadRequest:[NSURLRequest requestWithURL:[NSURL URLWithString:text(self.hooks->url)]]];
}

// The page has painted (or will not): the web view takes over from the
// window's colour. Links handed over meanwhile go to the page now.
- (void)webView:(WKWebView*)webView didFinishNavigation:(WKNavigation*)navigation {
  webView.hidden = NO;
  if (![self showsOwnPage]) return;
  for (const std::string& link : self.hooks->page.loaded()) [self giveLink:link];
}

// Our own page loads here; another web address opens in the system's
// browser, and only when the main frame was to go there (a frame inside
// the page sends nobody anywhere); anything else goes nowhere.
- (void)webView:(WKWebView*)webView
    decidePolicyForNavigationAction:(WKNavigationAction*)action
                    decisionHandler:(void (^)(WKNavigationActionPolicy))decisionHandler {
  NSURL* address = action.request.URL;
  switch (quorvane::navigation_step(self.hooks->url, utf8(address.absoluteString))) {
    case quorvane::NavigationStep::Allow: decisionHandler(WKNavigationActionPolicyAllow); return;
    case quorvane::NavigationStep::OpenInBrowser:
      if (action.targetFrame == nil || action.targetFrame.isMainFrame) [NSWorkspace.sharedWorkspace openURL:address];
      decisionHandler(WKNavigationActionPolicyCancel);
      return;
    case quorvane::NavigationStep::Refuse: decisionHandler(WKNavigationActionPolicyCancel); return;
  }
  decisionHandler(WKNavigationActionPolicyCancel);
}

// target=_blank and window.open: never a second window. Our own page loads
// in this one; another web address opens in the system's browser.
- (WKWebView*)webView:(WKWebView*)webView
    createWebViewWithConfiguration:(WKWebViewConfiguration*)configuration
               forNavigationAction:(WKNavigationAction*)action
                    windowFeatures:(WKWindowFeatures*)features {
  NSURL* address = action.request.URL;
  switch (quorvane::navigation_step(self.hooks->url, utf8(address.absoluteString))) {
    case quorvane::NavigationStep::Allow: [webView loadRequest:action.request]; break;
    case quorvane::NavigationStep::OpenInBrowser: [NSWorkspace.sharedWorkspace openURL:address]; break;
    case quorvane::NavigationStep::Refuse: break;
  }
  return nil;
}

// The page's alert() and confirm() as sheets on the window. Each answer is
// given exactly once: at once when no sheet can be shown.
- (void)webView:(WKWebView*)webView
    runJavaScriptAlertPanelWithMessage:(NSString*)message
                      initiatedByFrame:(WKFrameInfo*)frame
                     completionHandler:(void (^)(void))completionHandler {
  if (self.window == nil || self.window.attachedSheet != nil) {
    completionHandler();
    return;
  }
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message;
  [alert addButtonWithTitle:@"OK"];
  [alert beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  (void)answer;
                  completionHandler();
                }];
}

- (void)webView:(WKWebView*)webView
    runJavaScriptConfirmPanelWithMessage:(NSString*)message
                        initiatedByFrame:(WKFrameInfo*)frame
                       completionHandler:(void (^)(BOOL))completionHandler {
  if (self.window == nil || self.window.attachedSheet != nil) {
    completionHandler(NO);
    return;
  }
  NSAlert* alert = [[NSAlert alloc] init];
  alert.messageText = message;
  [alert addButtonWithTitle:@"OK"];
  [alert addButtonWithTitle:@"Cancel"];
  [alert beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  completionHandler(answer == NSAlertFirstButtonReturn);
                }];
}

// A file input: the Open panel as a sheet, as the input asks (several
// files, folders); nil when cancelled or when no sheet can be shown.
- (void)webView:(WKWebView*)webView
    runOpenPanelWithParameters:(WKOpenPanelParameters*)parameters
              initiatedByFrame:(WKFrameInfo*)frame
             completionHandler:(void (^)(NSArray<NSURL*>*))completionHandler {
  if (self.window == nil || self.window.attachedSheet != nil) {
    completionHandler(nil);
    return;
  }
  NSOpenPanel* panel = [NSOpenPanel openPanel];
  panel.canChooseFiles = YES;
  panel.canChooseDirectories = parameters.allowsDirectories;
  panel.allowsMultipleSelection = parameters.allowsMultipleSelection;
  [panel beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  completionHandler(answer == NSModalResponseOK ? panel.URLs : nil);
                }];
}

// The web content process ended (a crash, or the system reclaiming its
// memory): the page and what it reported are gone, while the server and
// its downloads go on. The title, Dock tile and sleep hold go back to idle
// until the page reports again; the page is loaded again and that is said
// once, unless it keeps ending before it loads.
- (void)webViewWebContentProcessDidTerminate:(WKWebView*)webView {
  quorvane::DesktopMessage idle;
  idle.kind = quorvane::DesktopMessage::Kind::Activity;
  [self showActivity:idle];
  const quorvane::PageLife::AfterEnd after = self.hooks->page.content_ended();
  if (after.reload) [self loadOwnPage];
  if (!after.tell) return;
  NSString* sentence = text(after.reload ? quorvane::sentences::PAGE_RELOADED : quorvane::sentences::PAGE_GAVE_UP);
  if (self.window == nil || self.window.attachedSheet != nil) {
    // A question is on screen already: the sentence as a notice (View › Reload Page tries again).
    [self notify:sentence];
    return;
  }
  NSAlert* alert = [[NSAlert alloc] init];
  alert.alertStyle = after.reload ? NSAlertStyleInformational : NSAlertStyleWarning;
  alert.messageText = sentence;
  [alert addButtonWithTitle:after.reload ? @"OK" : text(quorvane::sentences::LOAD_AGAIN)];
  const bool reloaded = after.reload;
  [alert beginSheetModalForWindow:self.window
                completionHandler:^(NSModalResponse answer) {
                  (void)answer;
                  if (!reloaded) [self reloadPage:nil];
                }];
}

// View › Reload Page, and Load Again after the page was given up: our own
// page afresh, wherever the web view was.
- (void)reloadPage:(id)sender {
  self.hooks->page.load_asked();
  [self loadOwnPage];
}

// The window's colour follows a switch between light and dark while it is open.
- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
  if (context != APPEARANCE_CHANGED) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  [self followAppearance];
}

- (void)followAppearance {
  NSColor* background = color_from_hex(prefers_dark() ? self.hooks->background : self.hooks->light_background);
  self.window.backgroundColor = background;
  if (@available(macOS 12.0, *)) self.webView.underPageBackgroundColor = background;
}
// A new page is on its way: links handed over wait for it.
- (void)webView:(WKWebView*)webView didStartProvisionalNavigation:(WKNavigation*)navigation {
  self.hooks->page.load_began();
}
- (void)webView:(WKWebView*)webView didFailNavigation:(WKNavigation*)navigation withError:(NSError*)error {
  webView.hidden = NO;
}
- (void)webView:(WKWebView*)webView
    didFailProvisionalNavigation:(WKNavigation*)navigation
                       withError:(NSError*)error {
  webView.hidden = NO;
}
@end

namespace quorvane {
namespace {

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

  // The window names the item "Exit Full Screen" itself while it is full screen.
  NSMenu* view = [[NSMenu alloc] initWithTitle:@"View"];
  // Reload Page reaches the application's delegate along the responder chain.
  [view addItem:item(@"Reload Page", NSSelectorFromString(@"reloadPage:"), @"r")];
  [view addItem:[NSMenuItem separatorItem]];
  [view addItem:item(@"Enter Full Screen", @selector(toggleFullScreen:), @"f",
                     NSEventModifierFlagCommand | NSEventModifierFlagControl)];
  [bar addItem:submenu(view)];

  NSMenu* window = [[NSMenu alloc] initWithTitle:@"Window"];
  [window addItem:item(@"Minimize", @selector(performMiniaturize:), @"m")];
  [window addItem:item(@"Zoom", @selector(performZoom:), @"", 0)];
  [window addItem:item(@"Close", @selector(performClose:), @"w")];
  [bar addItem:submenu(window)];
  NSApp.windowsMenu = window;
  return bar;
}

// The visible frame (no menu bar, no Dock) of the screen that holds most of
// `frame`, or of the main screen.
ScreenArea work_area(NSRect frame) {
  NSScreen* best = NSScreen.mainScreen;
  CGFloat most = 0;
  for (NSScreen* screen in NSScreen.screens) {
    const NSRect shared = NSIntersectionRect(screen.frame, frame);
    if (NSWidth(shared) * NSHeight(shared) > most) {
      most = NSWidth(shared) * NSHeight(shared);
      best = screen;
    }
  }
  const NSRect visible = best != nil ? best.visibleFrame : NSMakeRect(0, 0, 1280, 800);
  return {static_cast<int>(std::lround(NSMinX(visible))), static_cast<int>(std::lround(NSMinY(visible))),
          static_cast<int>(std::lround(NSWidth(visible))), static_cast<int>(std::lround(NSHeight(visible)))};
}

NSRect content_rect(const WindowPlace& place) { return NSMakeRect(place.x, place.y, place.width, place.height); }

class CocoaWebWindow : public Window {
 public:
  explicit CocoaWebWindow(const WindowSettings& settings) {
    [NSApplication sharedApplication];
    [NSApp setActivationPolicy:NSApplicationActivationPolicyRegular];
    NSApp.mainMenu = main_menu();
    hooks_.url = settings.url;
    hooks_.background = settings.background;
    hooks_.light_background = settings.light_background;
    delegate_ = [[QuorvaneWindowDelegate alloc] init];
    delegate_.hooks = &hooks_;
    NSApp.delegate = delegate_;

    // Ask once whether notices may be shown; the answer is kept by the
    // system. Without leave, finished downloads bounce the Dock icon instead.
    UNUserNotificationCenter* notices = UNUserNotificationCenter.currentNotificationCenter;
    notices.delegate = delegate_;
    QuorvaneWindowDelegate* delegate = delegate_;
    [notices requestAuthorizationWithOptions:UNAuthorizationOptionAlert | UNAuthorizationOptionSound
                           completionHandler:^(BOOL granted, NSError* error) {
                             if (error != nil) {
                               NSLog(@"Quorvane may not show notifications: %@", error.localizedDescription);
                             }
                             dispatch_async(dispatch_get_main_queue(), ^{
                               delegate.noticesAllowed = granted;
                             });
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
    [configuration.userContentController
        addUserScript:[[WKUserScript alloc] initWithSource:@(CLIPBOARD_BRIDGE)
                                             injectionTime:WKUserScriptInjectionTimeAtDocumentStart
                                          forMainFrameOnly:YES]];
    [configuration.userContentController addScriptMessageHandler:delegate_ name:@(MESSAGE_HANDLER)];

    // The wanted size, or less where the screen's visible frame is smaller.
    const NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                    NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable;
    const NSRect probe = [NSWindow frameRectForContentRect:NSMakeRect(0, 0, 100, 100) styleMask:style];
    const int frame_width = static_cast<int>(NSWidth(probe)) - 100;
    const int frame_height = static_cast<int>(NSHeight(probe)) - 100;
    const WindowPlacement opening =
        place_window(settings.sizes, work_area(NSScreen.mainScreen.frame), frame_width, frame_height, std::nullopt);
    window_ = [[NSWindow alloc] initWithContentRect:content_rect(opening.place)
                                          styleMask:style
                                            backing:NSBackingStoreBuffered
                                              defer:NO];
    window_.title = text(settings.title);
    window_.contentMinSize = NSMakeSize(opening.min_width, opening.min_height);
    NSColor* background = color_from_hex(prefers_dark() ? settings.background : settings.light_background);
    window_.backgroundColor = background;
    window_.releasedWhenClosed = NO;
    window_.collectionBehavior |= NSWindowCollectionBehaviorFullScreenPrimary;
    delegate_.window = window_;

    // The last run's frame, kept in the user's defaults under the title (the
    // key AppKit documents), pulled back onto a screen that is still there.
    NSString* autosave = text(settings.title);
    const bool kept = [NSUserDefaults.standardUserDefaults
                          objectForKey:[@"NSWindow Frame " stringByAppendingString:autosave]] != nil;
    [window_ setFrameAutosaveName:autosave];  // restores the kept frame
    if (kept) {
      const NSRect frame = window_.frame;
      const NSRect content = [window_ contentRectForFrameRect:frame];
      const WindowPlace saved{static_cast<int>(NSMinX(frame)), static_cast<int>(NSMinY(frame)),
                              static_cast<int>(NSWidth(content)), static_cast<int>(NSHeight(content))};
      const WindowPlacement placement =
          place_window(settings.sizes, work_area(frame), frame_width, frame_height, saved);
      window_.contentMinSize = NSMakeSize(placement.min_width, placement.min_height);
      [window_ setFrame:[window_ frameRectForContentRect:content_rect(placement.place)] display:NO];
    } else {
      [window_ center];
    }

    WKWebView* view = [[WKWebView alloc] initWithFrame:[window_ contentRectForFrameRect:window_.frame]
                                         configuration:configuration];
    // WKWebView has no public way to draw no background before macOS 12: it
    // stays hidden, showing the window's colour, until the page is loaded.
    view.hidden = YES;
    if (@available(macOS 12.0, *)) view.underPageBackgroundColor = background;
    view.navigationDelegate = delegate_;
    view.UIDelegate = delegate_;
    delegate_.webView = view;
    window_.contentView = view;
    [delegate_ loadOwnPage];
    // The delegate lives as long as the process, so the observer is never removed.
    [NSApp addObserver:delegate_ forKeyPath:@"effectiveAppearance" options:0 context:APPEARANCE_CHANGED];

    window_.delegate = delegate_;
    [window_ makeKeyAndOrderFront:nil];
    activate_application();
  }

  void ask_before_closing(std::function<std::optional<QuitQuestion>()> question) override {
    hooks_.question = std::move(question);
  }

  void on_closed(std::function<void()> handler) override { hooks_.closed = std::move(handler); }

  void run() override { [NSApp run]; }

  void come_forward(std::optional<std::string> link) override {
    // delegate_ is set once, before any other thread can hold the window.
    QuorvaneWindowDelegate* delegate = delegate_;
    dispatch_async(dispatch_get_main_queue(), ^{
      [delegate comeForwardWithLink:link];
    });
  }

 private:
  CocoaWindowHooks hooks_;
  NSWindow* window_ = nil;
  QuorvaneWindowDelegate* delegate_ = nil;
};

}  // namespace

std::unique_ptr<Window> create_window(const WindowSettings& settings) {
  return std::make_unique<CocoaWebWindow>(settings);
}

}  // namespace quorvane
