/*
 * Runs the downloader engine as a child process, once per look-up or download, and turns its
 * output into JSON records, hook calls or exceptions. Both paths wait for the engine's profile,
 * build an argument list from it, run the child, then judge the result. A look-up parses the
 * collected output as a whole, while a download handles each line as it comes. A download from a
 * saved record may be handed to an engine started ahead.
 */
#include "media/engine/child_process_engine.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "common/sentences.h"
#include "media/engine/engine_error_text.h"
#include "media/engine/engine_failure.h"
#include "media/engine/engine_output.h"
#include "media/error_wording.h"

namespace quorvane {
namespace {

std::vector<std::string> command_line(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

}  // namespace

// waiting_ is built from the members because the program parameter has been moved from by then, so
// it relies on children_ and program_ being declared before it.
ChildProcessEngine::ChildProcessEngine(ChildProcesses& children, std::filesystem::path program,
                                       std::shared_future<EngineProfile> profile)
    : children_(children),
      program_(std::move(program)),
      profile_(std::move(profile)),
      waiting_(children_, program_) {}

// The future is ready at once, so get() on it never blocks; the shared state outlives the local
// promise.
std::shared_future<EngineProfile> ChildProcessEngine::known_profile(EngineProfile profile) {
  std::promise<EngineProfile> known;
  known.set_value(std::move(profile));
  return known.get_future().share();
}

Json ChildProcessEngine::look_up(const std::string& url, const LookupSettings& settings) {
  EngineErrorText errors;
  ChildOutput output;
  // Warnings and other chatter are dropped: the application logs nothing.
  output.on_error_line = [&](std::string_view line) { errors.take_line(line); };
  output.time_limit = settings.time_limit;
  // Blocks until the profile is known, since the arguments depend on it.
  const EngineProfile profile = profile_.get();
  // The child has been reaped when this returns.
  const ChildResult result = children_.run(command_line(program_, lookup_arguments(settings, url, profile)), output);
  // Checked before parsing, so that a failed run is reported with the engine's own error text and
  // not as a bad record.
  throw_if_engine_failed(result, errors, profile);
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
      if (hooks.progress_hook) hooks.progress_hook(*progress);
    } else if (const auto* done = std::get_if<DoneEvent>(&*event)) {
      // Stays empty if no such record arrives; if several do, the last one wins.
      info = done->record;
    }
  };
  // Post-processing records are read from standard error, so each line goes both to the error
  // collector and to the parser.
  output.on_error_line = [&](std::string_view line) {
    errors.take_line(line);
    const auto event = parse_engine_line(line);
    if (const auto* step = event ? std::get_if<PostprocessEvent>(&*event) : nullptr) {
      if (hooks.postprocessor_hook) hooks.postprocessor_hook(*step);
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
  // Both conditions must hold: a record file is set and no "--" is among the arguments. Otherwise
  // waiting stays null and a new child is started.
  if (!settings.info_record_file.empty() && std::find(arguments.begin(), arguments.end(), "--") == arguments.end()) {
    waiting = waiting_.take();
  }
  const ChildResult result = waiting ? children_.run(std::move(waiting), engine_configuration(arguments), output)
                                     : children_.run(command_line(program_, arguments), output);
  // Cancellation is tested first, so a stopped child's exit status is not taken for an engine
  // failure.
  if (result.stopped_by == ChildLimit::Stopped) throw DownloadCancelled();
  // The status counts as a live-stream refusal only if no limit ended the child.
  if (settings.refuse_live_streams && result.stopped_by == ChildLimit::None &&
      result.exit_status == REFUSED_LIVE_STATUS) {
    throw FailureError(sentences::LIVE);
  }
  throw_if_engine_failed(result, errors, profile);
  return info;
}

}  // namespace quorvane
