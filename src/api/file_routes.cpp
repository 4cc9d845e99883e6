#include "api/file_routes.h"

#include <system_error>

#include "api/download_folder_choice.h"
#include "api/folder_actions.h"
#include "common/json_values.h"
#include "common/sentences.h"

namespace quorvane {
namespace {

Json ok() { return Json{{"ok", true}}; }

// The folder the history says the request's file is in; never one the request
// names. A name no history entry records is no file of ours.
std::filesystem::path folder_of_request_file(const Request& request, Services& services) {
  const auto folder = folder_of_finished_file(services.history.read_history(),
                                              member_or_null(request.body, "filename"), services.locations.DOWNLOAD_DIR);
  if (!folder) throw FailureError(sentences::FINISHED_FILE_NOT_FOUND);
  return *folder;
}

// Runs a change of the history; its failure (another copy holding the file
// too long, a disk that refuses) said in one sentence.
template <class Change>
void change_history(Change change) {
  try {
    change();
  } catch (const std::system_error&) {
    throw FailureError(sentences::HISTORY_NOT_CHANGED);
  }
}

}  // namespace

Response health_route(const Request&, Services& services) {
  const auto folder = current_download_folder(services.settings.current(), services.locations);
  return {200, Json{{"status", "ok"}, {"downloadDirectory", folder.string()}}};
}

Response choose_download_folder_route(const Request& request, Services& services) {
  if (!request.body.contains("folder")) throw FailureError(sentences::INVALID_REQUEST);
  const auto chosen = checked_download_folder(request.body["folder"], services.locations);
  Settings now;
  try {
    now = services.settings.change([&](Settings& settings) { settings.download_folder = chosen; });
  } catch (const std::system_error&) {
    throw FailureError(sentences::SETTINGS_NOT_SAVED);
  }
  return {200, Json{{"ok", true}, {"downloadDirectory", current_download_folder(now, services.locations).string()}}};
}

Response open_folder_route(const Request&, Services& services) {
  const Settings settings = services.settings.current();
  open_download_folder(current_download_folder(settings, services.locations),
                       settings.download_folder ? MissingFolder::Refuse : MissingFolder::Create);
  return {200, ok()};
}

Response reveal_file_route(const Request& request, Services& services) {
  reveal_finished_file(folder_of_request_file(request, services), member_or_null(request.body, "filename"));
  return {200, ok()};
}

Response open_file_route(const Request& request, Services& services) {
  open_finished_file(folder_of_request_file(request, services), member_or_null(request.body, "filename"));
  return {200, ok()};
}

Response remove_history_route(const Request& request, Services& services) {
  const Json& filename = member_or_null(request.body, "filename");
  if (!filename.is_string() || filename.get_ref<const std::string&>().empty()) {
    throw FailureError(sentences::INVALID_REQUEST);
  }
  change_history([&] { services.history.remove_from_history(filename.get<std::string>()); });
  return {200, ok()};
}

Response clear_history_route(const Request&, Services& services) {
  change_history([&] { services.history.clear_history(); });
  return {200, ok()};
}

}  // namespace quorvane
