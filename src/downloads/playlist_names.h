#pragma once
#include <string>
#include <string_view>

namespace quorvane {

// The folder a list's files go into, named after its `title` as the engine
// names files after a video's: characters no file name may hold become the
// engine's look-alikes, control characters go, leading dots and trailing
// dots and spaces go, and the name is cut to 160 bytes on a character's
// edge. A title that leaves nothing gives "Untitled playlist". Pure.
std::string playlist_folder_name(std::string_view title);

// What the name of the list's `index`th file starts with in its folder:
// "03 - ", with as many digits as the list's `count` needs, two at least. Pure.
std::string index_prefix(int index, long long count);

// True for a name playlist_folder_name could have given and a text
// index_prefix could have given: what a file read back may keep. Pure.
bool is_playlist_folder_name(std::string_view name);
bool is_index_prefix(std::string_view text);

}  // namespace quorvane
