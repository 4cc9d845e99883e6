// The Dock tile's badge and progress bar (macOS). NSDockTile redraws a custom
// content view only when told to, so every change ends with -display.
#import <Cocoa/Cocoa.h>

#include <algorithm>

#include "app/dock_tile.h"

// The application's icon with a bar across its lower part.
@interface QuorvaneDockView : NSView
@property(nonatomic) double fraction;  // 0 to 1
@end

@implementation QuorvaneDockView
- (void)drawRect:(NSRect)dirty {
  const NSRect bounds = self.bounds;
  [NSApp.applicationIconImage drawInRect:bounds];
  const NSRect track = NSMakeRect(NSWidth(bounds) * 0.12, NSHeight(bounds) * 0.10, NSWidth(bounds) * 0.76,
                                  NSHeight(bounds) * 0.09);
  const CGFloat radius = NSHeight(track) / 2;
  [[NSColor colorWithWhite:0.0 alpha:0.55] setFill];
  [[NSBezierPath bezierPathWithRoundedRect:track xRadius:radius yRadius:radius] fill];
  NSRect done = NSInsetRect(track, 2, 2);
  done.size.width = std::max<CGFloat>(NSHeight(done), NSWidth(done) * self.fraction);
  [[NSColor controlAccentColor] setFill];
  [[NSBezierPath bezierPathWithRoundedRect:done xRadius:NSHeight(done) / 2 yRadius:NSHeight(done) / 2] fill];
}
@end

namespace quorvane {

void show_on_dock(int running, int percent) {
  NSDockTile* tile = NSApp.dockTile;
  tile.badgeLabel = running > 0 ? [NSString stringWithFormat:@"%d", running] : nil;
  if (running == 0) {
    tile.contentView = nil;  // the plain icon again
  } else {
    QuorvaneDockView* view = [tile.contentView isKindOfClass:[QuorvaneDockView class]]
                                 ? (QuorvaneDockView*)tile.contentView
                                 : [[QuorvaneDockView alloc] initWithFrame:NSMakeRect(0, 0, tile.size.width,
                                                                                        tile.size.height)];
    view.autoresizingMask = NSViewWidthSizable | NSViewHeightSizable;
    view.fraction = percent / 100.0;
    tile.contentView = view;
  }
  [tile display];
}

}  // namespace quorvane
