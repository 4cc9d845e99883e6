#include "media/engine/child_process_engine.h"

#include <algorithm>
#include <stdexcept>
#include <thread>

#include "common/ascii.h"
#include "common/child_process.h"
#include "common/failure.h"
#include "common/sentences.h"
#include "media/error_wording.h"
#include "media/engine/engine_output.h"

namespace quorvane {
namespace {

constexpr std::size_t MAX_ERROR_TEXT = 16384;

// Replaces the bare words NaN, Infinity and -Infinity outside strings by null.
std::string without_non_finite_numbers(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      out += c;
      if (c == '\\' && i + 1 < text.size()) {
        out += text[++i];
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') in_string = true;
    bool replaced = false;
    for (const std::string_view word : {"NaN", "Infinity", "-Infinity"}) {
      if (text.substr(i).starts_with(word)) {
        out += "null";
        i += word.size() - 1;
        replaced = true;
        break;
      }
    }
    if (!replaced) out += c;
  }
  return out;
}

// "yt-dlp: error: no such option: --js-runtimes": the program's name (one
// word), then the complaint, as the engine's command-line parser prints it.
bool is_usage_error(std::string_view line) {
  const std::size_t mark = line.find(": error: ");
  return mark != std::string_view::npos && mark > 0 && line.substr(0, mark).find(' ') == std::string_view::npos;
}

// An engine known to be too old for YouTube, or without the JavaScript
// runtime it needs there.
bool is_outdated(const EngineProfile& profile) {
  return !profile.version.empty() && (!profile.is_up_to_date() || !profile.js_runtime);
}

void throw_if_failed(const ChildResult& result, const EngineErrorText& errors, const EngineProfile& profile) {
  if (result.stopped_by == ChildLimit::Time) {
    throw FailureError(sentences::NO_ANSWER_IN_TIME);
  }
  if (result.stopped_by == ChildLimit::Silence) {
    throw FailureError(sentences::STALLED);
  }
  if (result.signal != 0) {
    throw EngineError(errors.message("The downloader engine was stopped by signal " +
                                            std::to_string(result.signal) + "."));
  }
  if (result.exit_status == 0) return;
  const std::string message = errors.message("The downloader engine failed with status " +
                                             std::to_string(result.exit_status) + ".");
  if (is_outdated(profile) && is_old_engine_symptom(message)) {
    throw FailureError(sentences::ENGINE_OUT_OF_DATE);
  }
  throw EngineError(message);
}

std::vector<std::string> command_line(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// The engine's own options, then its configuration from standard input: it
// starts, loads its modules and waits there.
constexpr const char* WAITING_ENGINE_OPTIONS[] = {"--ignore-config", "--config-locations", "-"};

// An engine started ahead that still waits, and not for too long.
bool can_take(const std::unique_ptr<WaitingChild>& child) {
  return child && child->is_waiting() &&
         std::chrono::steady_clock::now() - child->started_at() < ChildProcessEngine::WAITING_ENGINE_FOR;
}

}  // namespace

struct ChildProcessEngine::Waiting {
  std::mutex mutex;
  std::unique_ptr<WaitingChild> child;
  unsigned long long started = 0;  // tells a timer whether its engine is still the one waiting
};

std::string engine_configuration(const std::vector<std::string>& arguments) {
  std::string text;
  for (const std::string& argument : arguments) {
    text += '\'';
    for (const char c : argument) {
      if (c == '\'') {
        text += "'\"'\"'";  // close, a quoted quote, reopen
      } else {
        text += c;
      }
    }
    text += "'\n";
  }
  return text;
}

ChildProcessEngine::ChildProcessEngine(std::filesystem::path program, std::shared_future<EngineProfile> profile)
    : program_(std::move(program)), profile_(std::move(profile)), waiting_(std::make_shared<Waiting>()) {}

ChildProcessEngine::~ChildProcessEngine() = default;

void ChildProcessEngine::prepare_download() {
  std::unique_ptr<WaitingChild> stale;
  {
    std::lock_guard lock(waiting_->mutex);
    if (can_take(waiting_->child)) return;
    stale = std::move(waiting_->child);
  }
  stale.reset();
  std::vector<std::string> argv = {program_.string()};
  argv.insert(argv.end(), std::begin(WAITING_ENGINE_OPTIONS), std::end(WAITING_ENGINE_OPTIONS));
  std::unique_ptr<WaitingChild> child;
  try {
    child = std::make_unique<WaitingChild>(argv);
  } catch (const std::exception&) {
    return;  // the download starts its own engine, as without this one
  }
  unsigned long long started = 0;
  {
    std::lock_guard lock(waiting_->mutex);
    if (waiting_->child) return;  // another look-up got one ready first; ours is ended on the way out
    waiting_->child = std::move(child);
    started = ++waiting_->started;
  }
  // Unused, it goes after a while: it holds memory while it waits.
  std::thread([waiting = std::weak_ptr<Waiting>(waiting_), started] {
    std::this_thread::sleep_for(WAITING_ENGINE_FOR);
    const auto still = waiting.lock();
    if (!still) return;
    std::unique_ptr<WaitingChild> unused;
    std::lock_guard lock(still->mutex);
    if (still->started == started) unused = std::move(still->child);
  }).detach();
}

std::unique_ptr<WaitingChild> ChildProcessEngine::take_waiting_engine() {
  std::unique_ptr<WaitingChild> child;
  {
    std::lock_guard lock(waiting_->mutex);
    child = std::move(waiting_->child);
  }
  return can_take(child) ? std::move(child) : nullptr;
}

void EngineErrorText::take_line(std::string_view raw_line) {
  const std::string line = without_colour_sequences(raw_line);
  if (join_next_) {
    if (errors_.size() < MAX_ERROR_TEXT) errors_ += line.substr(0, MAX_ERROR_TEXT);
    join_next_ = false;
    return;
  }
  std::string* kept = nullptr;
  if (line.starts_with("ERROR: ") || is_usage_error(line)) {
    kept = &errors_;
  } else if (line.starts_with("WARNING: ")) {
    kept = &warnings_;
  }
  if (kept == nullptr || kept->size() >= MAX_ERROR_TEXT) return;
  if (!kept->empty()) *kept += '\n';
  *kept += line.substr(0, MAX_ERROR_TEXT);
  join_next_ = line == "ERROR: ";
}

std::string EngineErrorText::message(const std::string& fallback) const {
  std::string text = errors_.empty() ? fallback : errors_;
  if (!warnings_.empty()) text += "\n" + warnings_;
  return text;
}

std::shared_future<EngineProfile> ChildProcessEngine::known_profile(EngineProfile profile) {
  std::promise<EngineProfile> known;
  known.set_value(std::move(profile));
  return known.get_future().share();
}

Json parse_engine_json(std::string_view text) {
  Json value = parse_json_strict(text);
  if (value.is_discarded()) value = parse_json_strict(without_non_finite_numbers(text));
  return value;
}

Json ChildProcessEngine::look_up(const std::string& url, const LookupSettings& settings) {
  EngineErrorText errors;
  ChildOutput output;
  // Warnings and other chatter are dropped: the application logs nothing.
  output.on_error_line = [&](std::string_view line) { errors.take_line(line); };
  output.time_limit = settings.time_limit;
  const EngineProfile profile = profile_.get();
  const ChildResult result = run_child(command_line(program_, lookup_arguments(settings, url, profile)), output);  // the child is reaped when this returns
  throw_if_failed(result, errors, profile);
  Json record = parse_engine_json(result.output);
  if (record.is_discarded()) {
    throw EngineError("The downloader engine printed no valid info record.");
  }
  return record;
}

std::optional<Json> ChildProcessEngine::download(const std::string& url, const DownloadSettings& settings,
                                                 const Hooks& hooks) {
  EngineErrorText errors;
  std::optional<Json> info;
  ChildOutput output;
  output.on_output_line = [&](std::string_view line) {
    const auto event = parse_engine_line(line);
    if (!event) return;  // the engine's chatter
    if (const auto* progress = std::get_if<ProgressEvent>(&*event)) {
      if (hooks.progress_hook) hooks.progress_hook(progress->record);
    } else if (const auto* done = std::get_if<DoneEvent>(&*event)) {
      info = done->record;
    }
  };
  output.on_error_line = [&](std::string_view line) {
    errors.take_line(line);
    const auto event = parse_engine_line(line);
    if (const auto* step = event ? std::get_if<PostprocessEvent>(&*event) : nullptr) {
      if (hooks.postprocessor_hook) hooks.postprocessor_hook(step->record);
    }
  };
  output.silence_limit = settings.silence_limit;
  output.quiet_notice = settings.quiet_notice;
  output.on_quiet = [&] {
    if (hooks.quiet_hook) hooks.quiet_hook();
  };
  output.stop = hooks.cancelled;
  const EngineProfile profile = profile_.get();
  const std::vector<std::string> arguments = download_arguments(settings, url, profile);
  // An engine started ahead takes a download from a record; with a link, its
  // own options would follow the "--" and be read as links.
  std::unique_ptr<WaitingChild> waiting;
  if (!settings.info_record_file.empty() && std::find(arguments.begin(), arguments.end(), "--") == arguments.end()) {
    waiting = take_waiting_engine();
  }
  const ChildResult result = waiting ? run_child(std::move(waiting), engine_configuration(arguments), output)
                                     : run_child(command_line(program_, arguments), output);
  if (result.stopped_by == ChildLimit::Stopped) throw DownloadCancelled();
  if (settings.refuse_live_streams && result.stopped_by == ChildLimit::None &&
      result.exit_status == REFUSED_LIVE_STATUS) {
    throw FailureError(sentences::LIVE);
  }
  throw_if_failed(result, errors, profile);
  return info;
}

}  // namespace quorvane
