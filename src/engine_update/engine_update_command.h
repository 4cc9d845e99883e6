#pragma once

namespace quorvane {

// `quorvane --update-engine`, what the set-up runs: replaces the engine when
// the one found (Quorvane's runtime folder first) is older than
// MINIMUM_ENGINE_VERSION, printing one line for what happened or why the
// installed engine stays, and nothing when it is current. Returns the exit
// status: 0, since a refusal must not fail the set-up.
int run_engine_update_command();

}  // namespace quorvane
