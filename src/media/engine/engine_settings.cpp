#include "media/engine/engine_settings.h"

namespace quorvane {

std::vector<std::string> lookup_arguments(const LookupSettings& settings, const std::string& url) {
  std::vector<std::string> arguments = {"--ignore-config", "--no-colors"};
  if (settings.quiet) arguments.push_back("-q");
  if (settings.no_warnings) arguments.push_back("--no-warnings");
  arguments.push_back("-J");  // the info record as one line of JSON; nothing downloaded
  if (settings.video_not_playlist) arguments.push_back("--no-playlist");
  arguments.insert(arguments.end(),
                   {"--socket-timeout", std::to_string(settings.socket_timeout_seconds),
                    "--retries", std::to_string(settings.retries),
                    "--extractor-retries", std::to_string(settings.extractor_retries),
                    "--", url});
  return arguments;
}

}  // namespace quorvane
