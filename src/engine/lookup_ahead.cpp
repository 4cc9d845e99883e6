#include "engine/lookup_ahead.h"

#include "common/json_text.h"

namespace quorvane {

std::vector<std::string> lookup_ahead_options(const LookupSettings& settings, const EngineProfile& profile) {
  std::vector<std::string> options = lookup_arguments(settings, "", profile);
  options.resize(options.size() - 2);  // "--" and the link
  options.insert(options.end(), {"--load-info-json", "-"});
  return options;
}

std::string lookup_ahead_input(const std::string& url) {
  // A record of the "url" kind: the engine resolves it as a link of its own.
  return to_json_text(Json{{"_type", "url"}, {"url", url}}) + "\n";
}

}  // namespace quorvane
