#pragma once
#include <optional>
#include <vector>

#include "common/json_text.h"

namespace quorvane {

// What inspection reads from the engine's format records.

// The picture's size as YouTube names it: its height, or its width when that
// is shorter (a vertical video), in whole pixels. Nothing for a format
// without a picture or a usable height.
std::optional<long long> picture_size(const Json& format);

// The expected size in bytes of a video download at `size` (a picture_size
// of some format in `formats`): the picture format the download would
// prefer (picture only, H.264) plus the best sound when the picture has none.
// Nothing when a size it needs is unknown.
std::optional<long long> video_download_bytes(const Json& formats, long long size);

// The formats that estimate counts, in the order the download fetches them:
// the picture, then the sound when the picture has none and there is one.
// Empty when no picture format has `size`.
std::vector<const Json*> video_download_formats(const Json& formats, long long size);

// False when every picture format at `size` is VP9 or AV1, so that the
// download's MP4 plays in VLC but not in QuickTime or Photos; true when one
// of them is H.264, or none names a codec known to be refused.
bool plays_everywhere(const Json& formats, long long size);

// The expected size in bytes of an MP3 at `kbps` of a video `duration`
// seconds long; nothing when the duration is unknown.
std::optional<long long> audio_download_bytes(const Json& duration, long long kbps);

}  // namespace quorvane
