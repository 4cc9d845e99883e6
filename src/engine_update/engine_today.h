#pragma once
#include <chrono>
#include <functional>
#include <optional>
#include <string_view>

namespace quorvane {

// Where the day an engine's age is judged on comes from.
using TodayClock = std::function<std::chrono::sys_days()>;

// "2026-11-17" as a day; nothing for anything else.
std::optional<std::chrono::sys_days> day_from_text(std::string_view text);

// Today: the day QUORVANE_TODAY names (YYYY-MM-DD) when set, so that tests
// are fixed in time, else the system clock's day in UTC. Any thread.
std::chrono::sys_days today_from_environment();

}  // namespace quorvane
