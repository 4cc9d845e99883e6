#include "engine/child_process_engine.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/failure.h"
#include "common/sentences.h"
#include "engine/download_activity.h"
#include "engine/engine_error_text.h"
#include "engine/engine_failure.h"
#include "engine/engine_output.h"
#include "engine/error_wording.h"
#include "engine/lookup_ahead.h"

namespace quorvane {
namespace {

std::vector<std::string> command_line(const std::filesystem::path& program,
                                      const std::vector<std::string>& arguments) {
  std::vector<std::string> argv = {program.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return argv;
}

// What the engine says when a download from a record failed and it goes on
// to fetch the video's page (--abort-on-error with --load-info-json).
constexpr std::string_view FELL_BACK_TO_LINK = "WARNING: The info failed to download";

// The folder `path` is in, with its links resolved (the engine's working
// folder is entered as the system finds it, and a relative path climbs from
// there), and its name.
std::string physical(const std::string& path) {
  if (path.empty()) return path;
  const std::filesystem::path given(path);
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(given.parent_path(), error);
  return error ? path : (folder / given.filename()).string();
}

// `settings` with the paths the engine gets relative to its working folder
// made physical, so that "../" in them climbs where it reads.
DownloadSettings with_physical_paths(DownloadSettings settings) {
  if (settings.working_folder.empty()) return settings;
  std::error_code error;
  const std::filesystem::path working = std::filesystem::canonical(settings.working_folder, error);
  if (error) {
    settings.working_folder.clear();  // cannot be entered: absolute paths, as given
    return settings;
  }
  settings.working_folder = working.string();
  for (std::string* path : {&settings.finished_folder, &settings.partial_folder, &settings.ffmpeg_location,
                            &settings.info_record_file}) {
    *path = physical(*path);
  }
  return settings;
}

// The final record with its file made absolute: the engine reports it as it
// was given the folder, relative to its working folder.
EngineResult with_absolute_file(EngineResult result, const std::filesystem::path& working_folder) {
  if (working_folder.empty() || !result.file) return result;
  const std::filesystem::path file(*result.file);
  if (file.is_relative()) result.file = (working_folder / file).lexically_normal().string();
  return result;
}

}  // namespace

ChildProcessEngine::ChildProcessEngine(ChildProcesses& children, std::filesystem::path program,
                                       std::shared_future<EngineProfile> profile,
                                       std::filesystem::path working_folder, std::chrono::milliseconds idle_limit)
    : children_(children), working_folder_(std::move(working_folder)), idle_limit_(idle_limit) {
  use_engine(std::move(program), std::move(profile));
}

ChildProcessEngine::InUse ChildProcessEngine::current() const {
  const std::lock_guard guard(lock_);
  return in_use_;
}

void ChildProcessEngine::use_engine(std::filesystem::path program, std::shared_future<EngineProfile> profile) {
  auto downloads = std::make_shared<WaitingEngines>(children_, program, idle_limit_, working_folder_);
  auto lookups = std::make_shared<WaitingEngines>(children_, program, idle_limit_);
  InUse old;
  {
    const std::lock_guard guard(lock_);
    old = std::exchange(in_use_, InUse{std::move(program), std::move(profile), std::move(downloads), std::move(lookups)});
  }
  if (old.lookup_engines) {
    old.lookup_engines->discard_waiting();
    old.download_engines->discard_waiting();
    if (lookups_ahead_) prepare_look_up();
  }
  // The old engines that wait, if any, are ended here, outside the lock
  // (unless a run has just taken one).
}

std::string ChildProcessEngine::sign_in() const {
  std::function<std::string()> source;
  {
    const std::lock_guard guard(lock_);
    source = sign_in_;
  }
  return source ? source() : std::string();
}

std::vector<std::string> ChildProcessEngine::lookup_ahead(const EngineProfile& profile) const {
  return lookup_ahead_options(LookupSettings{.cookies_from_browser = sign_in()}, profile);
}

void ChildProcessEngine::follow_sign_in(std::function<std::string()> cookies_from_browser) {
  const std::lock_guard guard(lock_);
  sign_in_ = std::move(cookies_from_browser);
}

void ChildProcessEngine::sign_in_changed() {
  const InUse in_use = current();
  // Not known yet: the engine started once it is reads the sign-in then.
  if (in_use.profile.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
  in_use.lookup_engines->keep_with(lookup_ahead(in_use.profile.get()));
}

void ChildProcessEngine::prepare_look_up() {
  lookups_ahead_ = true;
  const InUse in_use = current();
  if (in_use.profile.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
    in_use.lookup_engines->prepare(lookup_ahead(in_use.profile.get()));
    return;
  }
  // At start the profile is still being learnt: the server must not wait for it.
  // The source is copied: the thread may outlive this engine.
  std::function<std::string()> source;
  {
    const std::lock_guard guard(lock_);
    source = sign_in_;
  }
  in_use.lookup_engines->prepare_when_known([source = std::move(source), profile = in_use.profile] {
    return lookup_ahead_options(LookupSettings{.cookies_from_browser = source ? source() : std::string()},
                                profile.get());
  });
}

void ChildProcessEngine::discard_waiting() {
  const InUse in_use = current();
  in_use.download_engines->discard_waiting();
  in_use.lookup_engines->discard_waiting();
}

std::shared_future<EngineProfile> ChildProcessEngine::known_profile(EngineProfile profile) {
  std::promise<EngineProfile> known;
  known.set_value(std::move(profile));
  return known.get_future().share();
}

Json ChildProcessEngine::look_up(const std::string& url, const LookupSettings& given) {
  LookupSettings settings = given;
  if (settings.cookies_from_browser.empty()) settings.cookies_from_browser = sign_in();
  EngineErrorText errors;
  ChildOutput output;
  // Warnings and other chatter are dropped: the application logs nothing.
  output.on_error_line = [&](std::string_view line) { errors.take_line(line); };
  output.time_limit = settings.time_limit;
  const InUse in_use = current();
  const EngineProfile profile = in_use.profile.get();
  // Taken by one look-up only: another at the same time starts its own engine.
  std::unique_ptr<WaitingChild> ahead = in_use.lookup_engines->take(lookup_ahead_options(settings, profile));
  // The child has been reaped when this returns.
  const ChildResult result =
      ahead ? children_.run(std::move(ahead), lookup_ahead_input(url), output)
            : children_.run(command_line(in_use.program, lookup_arguments(settings, url, profile)), output);
  // Started only now: while an engine loads its modules it takes a core from the look-up.
  if (lookups_ahead_) prepare_look_up();
  throw_if_engine_failed(result, errors, profile);
  Json record = parse_engine_json(result.output);
  if (record.is_discarded()) {
    throw EngineError("The downloader engine printed no valid info record.");
  }
  return record;
}

std::optional<EngineResult> ChildProcessEngine::download(const std::string& url, const DownloadSettings& given,
                                                         const Hooks& hooks) {
  DownloadSettings settings = with_physical_paths(given);
  if (settings.cookies_from_browser.empty()) settings.cookies_from_browser = sign_in();
  const std::filesystem::path working_folder = settings.working_folder;
  EngineErrorText errors;
  std::optional<EngineResult> info;
  DownloadActivity activity;
  auto last_work = std::chrono::steady_clock::now();
  const auto note = [&](const EngineEvent& event) {
    if (activity.is_work(event)) last_work = std::chrono::steady_clock::now();
  };
  ChildOutput output;
  output.on_output_line = [&](std::string_view line) {
    const auto event = parse_engine_line(line);
    if (!event) return;  // the engine's chatter
    note(*event);
    if (const auto* progress = std::get_if<ProgressEvent>(&*event)) {
      if (hooks.progress_hook) hooks.progress_hook(*progress);
    } else if (const auto* done = std::get_if<DoneEvent>(&*event)) {
      info = with_absolute_file(done->result, working_folder);
      if (hooks.final_file_hook) hooks.final_file_hook();
    }
  };
  bool fell_back = false;  // the engine went on from the record to the link
  output.on_error_line = [&](std::string_view line) {
    if (!settings.info_record_file.empty() && !fell_back && line.starts_with(FELL_BACK_TO_LINK)) {
      // What failed before is the record's; the link's download starts afresh.
      fell_back = true;
      errors = EngineErrorText();
      activity = DownloadActivity();
      if (hooks.link_hook) hooks.link_hook();
      return;
    }
    errors.take_line(line);
    const auto event = parse_engine_line(line);
    if (const auto* step = event ? std::get_if<PostprocessEvent>(&*event) : nullptr) {
      note(*event);
      if (hooks.postprocessor_hook) hooks.postprocessor_hook(*step);
    }
  };
  // Warnings repeated for ever must not keep a hung download alive: only work counts.
  output.silence_limit = settings.silence_limit;
  output.last_progress = [&] { return last_work; };
  output.quiet_notice = settings.quiet_notice;
  output.on_quiet = [&] {
    if (hooks.quiet_hook) hooks.quiet_hook();
  };
  output.stop = hooks.cancelled;
  const InUse in_use = current();
  const EngineProfile profile = in_use.profile.get();
  const std::vector<std::string> arguments = download_arguments(settings, url, profile);
  // An engine started ahead takes a download from a record; with a link, its
  // own options would follow the "--" and be read as links. Its paths are
  // relative to its working folder, which must be the download's.
  std::unique_ptr<WaitingChild> waiting;
  if (!settings.info_record_file.empty() && std::find(arguments.begin(), arguments.end(), "--") == arguments.end() &&
      in_use.download_engines->working_folder() == given.working_folder) {
    waiting = in_use.download_engines->take();
  }
  const ChildResult result = waiting ? children_.run(std::move(waiting), engine_configuration(arguments), output)
                                     : children_.run(command_line(in_use.program, arguments), output, working_folder);
  if (result.stopped_by == ChildLimit::Stopped) throw DownloadCancelled();
  // Ended because Quorvane is quitting: a stop like any other, which the
  // same download continues later, not a failure of the engine.
  if (result.signal != 0 && children_.stopping()) throw StoppingError();
  if (settings.refuse_live_streams && result.stopped_by == ChildLimit::None &&
      result.exit_status == REFUSED_LIVE_STATUS) {
    throw FailureError(sentences::LIVE);
  }
  // A record's addresses may have expired: that says nothing of the engine's
  // age until the link itself has failed.
  throw_if_engine_failed(result, errors, settings.info_record_file.empty() || fell_back ? profile : EngineProfile{});
  return info;
}

}  // namespace quorvane
