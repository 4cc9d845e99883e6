#include <cerrno>
#include <system_error>

#include "processes/child_process.h"
#include "processes/desktop_open.h"

namespace quorvane {
namespace {

// A file:// address with everything but unreserved characters and "/"
// percent-encoded, so it is also safe inside the D-Bus tools' argument syntax.
std::string file_uri(const std::string& path) {
  static constexpr char hex[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const unsigned char c : path) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += hex[c >> 4];
      uri += hex[c & 0xF];
    }
  }
  return uri;
}

std::string parent_folder(const std::string& file) {
  const std::size_t slash = file.rfind('/');
  return slash == 0 || slash == std::string::npos ? "/" : file.substr(0, slash);
}

bool is_missing_program(const std::system_error& error) { return error.code().value() == ENOENT; }

}  // namespace

void open_in_browser(const std::string& url) { spawn_detached({"xdg-open", url}); }

void open_folder(const std::string& folder) { spawn_detached({"xdg-open", folder}); }

// xdg-open is given the path, not /dev/fd/N of a descriptor it inherits:
// gio (what it runs on GNOME) closes inherited descriptors before starting
// the application, and a running application or the file manager is no
// child of ours at all.
bool open_file(const HeldFile& file) {
  if (!file.still_named()) return false;
  spawn_detached({"xdg-open", file.path()});
  return true;
}

// The freedesktop file manager's ShowItems selects the file; without a file
// manager that offers it, the file's folder is opened instead.
bool reveal_file(const HeldFile& file) {
  const std::string uri = file_uri(file.path());
  const std::vector<std::string> fallback = {"xdg-open", parent_folder(file.path())};
  const std::vector<std::vector<std::string>> calls = {
      {"gdbus", "call", "--session", "--dest", "org.freedesktop.FileManager1", "--object-path",
       "/org/freedesktop/FileManager1", "--method", "org.freedesktop.FileManager1.ShowItems",
       "['" + uri + "']", "''"},
      {"dbus-send", "--session", "--type=method_call", "--dest=org.freedesktop.FileManager1",
       "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1.ShowItems", "array:string:" + uri,
       "string:"},
  };
  for (const auto& call : calls) {
    if (!file.still_named()) return false;
    try {
      spawn_detached(call, fallback);
      return true;
    } catch (const std::system_error& error) {
      if (!is_missing_program(error)) throw;
    }
  }
  spawn_detached(fallback);  // the folder alone: the file is not named
  return true;
}

}  // namespace quorvane
