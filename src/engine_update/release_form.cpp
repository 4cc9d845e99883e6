#include "engine_update/release_form.h"

#include <sys/stat.h>

#include <fstream>

namespace quorvane {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view ZIP_SUFFIX = ".zip";
constexpr std::string_view PYTHON_ZIP = "yt-dlp";
constexpr const char* UNPACKED = "engine";  // the PythonZip's folder of sources
constexpr const char* STARTER = "yt-dlp";

// The text between single quotes that the shell reads back as `text`.
std::string shell_quoted(const std::string& text) {
  std::string quoted = "'";
  for (const char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

}  // namespace

ReleaseForm release_form(std::string_view asset, const fs::path& file) {
  if (asset.size() > ZIP_SUFFIX.size() && asset.ends_with(ZIP_SUFFIX)) return ReleaseForm::SelfContained;
  return asset == PYTHON_ZIP && holds_zip(file) ? ReleaseForm::PythonZip : ReleaseForm::SingleFile;
}

std::string default_release_asset() {
#if defined(__APPLE__)
  return "yt-dlp_macos.zip";  // one build for Apple silicon and Intel
#elif defined(__linux__) && defined(__GLIBC__) && defined(__x86_64__)
  return "yt-dlp_linux.zip";
#elif defined(__linux__) && defined(__GLIBC__) && defined(__aarch64__)
  return "yt-dlp_linux_aarch64.zip";
#else
  return std::string(PYTHON_ZIP);
#endif
}

PreparedEngine prepare_release(const fs::path& fetched, const std::string& asset, const fs::path& folder,
                               const UnpackLimits& limits) {
  fs::create_directory(folder);
  switch (release_form(asset, fetched)) {
    case ReleaseForm::SelfContained: {
      unpack_zip(fetched, folder, limits);
      const std::string program = asset.substr(0, asset.size() - ZIP_SUFFIX.size());
      const fs::path path = folder / program;
      std::error_code error;
      if (fs::is_symlink(path, error) || !fs::is_regular_file(path, error)) {
        throw UnpackError("the release holds no program named " + program);
      }
      ::chmod(path.c_str(), 0755);
      return {.form = ReleaseForm::SelfContained, .folder = folder, .program = program, .version_command = {path.string(), "--version"}};
    }
    case ReleaseForm::PythonZip: {
      const fs::path sources = folder / UNPACKED;
      fs::create_directory(sources);
      unpack_zip(fetched, sources, limits);
      std::error_code error;
      if (fs::is_symlink(sources / "__main__.py", error) || !fs::is_regular_file(sources / "__main__.py", error)) {
        throw UnpackError("the release holds no __main__.py");
      }
      return {.form = ReleaseForm::PythonZip, .folder = folder, .program = STARTER, .version_command = {"python3", sources.string(), "--version"}};
    }
    case ReleaseForm::SingleFile:
      break;
  }
  const fs::path program = folder / "yt-dlp";
  fs::rename(fetched, program);
  ::chmod(program.c_str(), 0755);
  return {.form = ReleaseForm::SingleFile, .folder = folder, .program = "yt-dlp", .version_command = {program.string(), "--version"}};
}

void finish_placed_release(const PreparedEngine& prepared, const fs::path& placed, const fs::path& python) {
  if (prepared.form != ReleaseForm::PythonZip) return;
  const fs::path starter = placed / STARTER;
  {
    std::ofstream out(starter, std::ios::binary | std::ios::trunc);
    out << "#!/bin/sh\nexec " << shell_quoted(python.string()) << " " << shell_quoted((placed / UNPACKED).string())
        << " \"$@\"\n";
    out.flush();
    if (!out) throw fs::filesystem_error("cannot write the engine's starter", starter, std::make_error_code(std::errc::io_error));
  }
  ::chmod(starter.c_str(), 0755);
}

}  // namespace quorvane
