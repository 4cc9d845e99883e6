#pragma once
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace quorvane {

// A partial file left this long is not continued any more, whoever it is of.
inline constexpr std::chrono::hours PARTIAL_FILES_KEPT_FOR{24 * 7};

// Whether the partial file `name`, last written `age` ago, stays at start:
// only while a listed job may continue it (its name carries "[<video id>]",
// as the output template writes it, of one of `video_ids`) and for
// PARTIAL_FILES_KEPT_FOR at most. Empty ids are none.
bool partial_file_stays(std::string_view name, std::filesystem::file_time_type::duration age,
                        const std::vector<std::string>& video_ids);

// Removes from the partial folder `folder` the files (and links) that
// partial_file_stays refuses at `now`; folders within are left alone.
// Returns how many went. Never fails: what cannot be removed stays.
std::size_t sweep_partial_files(const std::filesystem::path& folder, const std::vector<std::string>& video_ids,
                                std::filesystem::file_time_type now = std::filesystem::file_time_type::clock::now());

}  // namespace quorvane
