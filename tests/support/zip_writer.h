#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace quorvane {

// One entry of a zip a test writes, hostile or not.
struct ZipEntry {
  enum class Kind { File, Folder, Link };
  std::string name;
  Kind kind = Kind::File;
  std::string content{};  // a file's bytes, or a link's target
  bool executable = false;
};

inline ZipEntry zip_file(std::string name, std::string content, bool executable = false) {
  return {std::move(name), ZipEntry::Kind::File, std::move(content), executable};
}
inline ZipEntry zip_folder(std::string name) { return {std::move(name), ZipEntry::Kind::Folder}; }
inline ZipEntry zip_link(std::string name, std::string target) {
  return {std::move(name), ZipEntry::Kind::Link, std::move(target)};
}

// Writes `entries` as a zip at `path`, names exactly as given; `stored`
// leaves the files' bytes uncompressed, as they are, for a test to damage.
void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries, bool stored = false);

}  // namespace quorvane
