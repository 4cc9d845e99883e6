#pragma once
#include <string_view>

namespace quorvane {

// The engine project's public release key (scripts/engine-release-key.asc,
// built in), armored: the one key its SHA2-256SUMS must be signed with.
extern const std::string_view ENGINE_RELEASE_KEY;

}  // namespace quorvane
