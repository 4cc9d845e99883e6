#include "media/engine/child_process_engine.h"

#include <stdexcept>

#include "common/child_process.h"
#include "common/user_facing_failure.h"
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

void throw_if_failed(const ChildResult& result, const EngineErrorText& errors) {
  if (result.stopped_by == ChildLimit::Time) {
    throw UserFacingFailure("YouTube did not answer in time. Try again in a moment.");
  }
  if (result.stopped_by == ChildLimit::Silence) {
    throw UserFacingFailure(
        "The download stalled: nothing arrived for 10 minutes. Try again; it continues where it stopped.");
  }
  if (result.signal != 0) {
    throw std::runtime_error(errors.message("The downloader engine was stopped by signal " +
                                            std::to_string(result.signal) + "."));
  }
  if (result.exit_status != 0) {
    throw std::runtime_error(errors.message("The downloader engine failed with status " +
                                            std::to_string(result.exit_status) + "."));
  }
}

std::vector<std::string> command_line(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

void EngineErrorText::take_line(std::string_view line) {
  if (join_next_) {
    text_ += line;
    join_next_ = false;
    return;
  }
  if (!line.starts_with("ERROR: ")) return;
  if (text_.size() >= MAX_ERROR_TEXT) return;
  if (!text_.empty()) text_ += '\n';
  text_ += line.substr(0, MAX_ERROR_TEXT);
  join_next_ = line == "ERROR: ";
}

std::string EngineErrorText::message(const std::string& fallback) const {
  return text_.empty() ? fallback : text_;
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
  const ChildResult result = run_child(command_line(program_, lookup_arguments(settings, url, profile_.get())), output);  // the child is reaped when this returns
  throw_if_failed(result, errors);
  Json record = parse_engine_json(result.output);
  if (record.is_discarded()) {
    throw std::runtime_error("The downloader engine printed no valid info record.");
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
  const ChildResult result = run_child(command_line(program_, download_arguments(settings, url, profile_.get())), output);
  throw_if_failed(result, errors);
  return info;
}

}  // namespace quorvane
