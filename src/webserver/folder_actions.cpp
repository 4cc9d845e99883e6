#include "webserver/folder_actions.h"

#include <sys/stat.h>

#include <system_error>

#include "common/desktop_open.h"
#include "common/path_resolution.h"
#include "media/validation_error.h"
#include "shell/locations.h"
#include "webserver/quorvane_handler.h"

namespace quorvane {
namespace {

constexpr const char* NOT_FOUND = "The finished file could not be found.";

}  // namespace

void answer_open_folder(QuorvaneHandler& handler) {
  std::error_code error;
  std::filesystem::create_directories(locations().DOWNLOAD_DIR, error);
  if (error) throw std::system_error(error, "cannot create " + locations().DOWNLOAD_DIR.string());
  open_folder(locations().DOWNLOAD_DIR.string());
  handler.send_json(Json{{"ok", true}});
}

void answer_reveal_file(QuorvaneHandler& handler) {
  const Json body = handler.read_json();
  const auto name = body.find("filename");
  if (name == body.end() || !name->is_string()) throw ValidationError(NOT_FOUND);
  const std::string& filename = name->get_ref<const std::string&>();
  if (filename.empty() || filename.find('/') != std::string::npos || filename == "." || filename == "..") {
    throw ValidationError(NOT_FOUND);
  }
  const std::string folder = locations().DOWNLOAD_DIR.string();
  const auto root = resolve_path(folder);
  const auto target = resolve_path(folder + "/" + filename);
  if (!root || !target || !is_within(*target, *root)) throw ValidationError(NOT_FOUND);
  struct stat info {};
  if (::stat(target->c_str(), &info) != 0 || !S_ISREG(info.st_mode)) throw ValidationError(NOT_FOUND);
  reveal_file(target->string());
  handler.send_json(Json{{"ok", true}});
}

}  // namespace quorvane
