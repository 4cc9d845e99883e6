#pragma once
#include <optional>

#include "common/failure.h"
#include "downloads/download_request.h"
#include "downloads/room_check.h"

namespace quorvane {

struct Services;

// What the server itself knows of the video `request` asks for, to title and
// save the download with: the job of the same download that it replaces (one
// that failed or was cancelled), else the history's entry of that link, mode
// and quality, else the card kept from its look-up; nothing when none has a
// title. The caller's own metadata counts only then.
std::optional<DownloadMetadata> known_facts(const DownloadRequest& request, const Services& services);

// The list place of the job of the same download that `request` replaces
// (one that failed or was cancelled), when `request` names none: the list,
// its folder and the file name's number, so that a retry saves beside the
// list's other files whichever page asks.
void keep_replaced_place(DownloadRequest& request, const Services& services);

// The size in bytes the kept card of `request`'s video expects of its mode
// and quality; nothing when no card is kept or it gives none.
std::optional<long long> expected_size(const DownloadRequest& request, const Services& services);

// The no-space failure when the download folder in use (the chosen one, or
// the default) or the partial folder has too little room for the expected
// size (room_check.h); nothing when they have room or no size is known.
std::optional<Failure> missing_room(const DownloadRequest& request, const Services& services,
                                    const FreeSpaceReader& read = free_space_of);

}  // namespace quorvane
