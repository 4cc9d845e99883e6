#include "engine_update/release_form.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "support/current_engine.h"
#include "support/temp_folder.h"
#include "support/zip_writer.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::string output_of(const std::string& command) {
  std::string text;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) text += buffer;
    ::pclose(pipe);
  }
  return text;
}

TEST(ReleaseForm, TheNameAndTheContentSayHowAReleaseRuns) {
  const TempFolder folder;
  write_zip(folder.path() / "zip", {zip_file("__main__.py", "print('hi')\n")});
  std::ofstream(folder.path() / "script") << "#!/bin/sh\necho 2026.09.01\n";
  {
    std::ifstream zip(folder.path() / "zip", std::ios::binary);
    std::ofstream(folder.path() / "zip behind a first line", std::ios::binary)
        << "#!/usr/bin/env python3\n" << zip.rdbuf();
  }
  const struct {
    const char* asset;
    const char* file;
    ReleaseForm form;
  } cases[] = {
      {"yt-dlp_linux.zip", "zip", ReleaseForm::SelfContained},
      {"yt-dlp_macos.zip", "zip", ReleaseForm::SelfContained},
      {"yt-dlp", "zip", ReleaseForm::PythonZip},
      {"yt-dlp", "script", ReleaseForm::SingleFile},  // a stand-in, or a build of its own
      {"yt-dlp_macos", "zip", ReleaseForm::SingleFile},
      {".zip", "zip", ReleaseForm::SingleFile},
      {"yt-dlp", "zip behind a first line", ReleaseForm::PythonZip},  // as the engine publishes it
  };
  for (const auto& c : cases) {
    EXPECT_EQ(release_form(c.asset, folder.path() / c.file), c.form) << c.asset << " " << c.file;
  }
#if defined(__linux__) && defined(__GLIBC__) && defined(__x86_64__)
  EXPECT_EQ(default_release_asset(), "yt-dlp_linux.zip");
#elif defined(__linux__) && defined(__GLIBC__) && defined(__aarch64__)
  EXPECT_EQ(default_release_asset(), "yt-dlp_linux_aarch64.zip");
#endif
}

// The self-contained build runs its own program, found by the zip's name.
TEST(ReleaseForm, ASelfContainedBuildRunsTheProgramNamedAfterItsZip) {
  const TempFolder folder;
  const fs::path zip = folder.path() / "yt-dlp_linux.zip";
  write_zip(zip, {zip_file("yt-dlp_linux", "#!/bin/sh\necho 2026.09.01\n"), zip_file("_internal/base.zip", "x")});
  const PreparedEngine prepared = prepare_release(zip, "yt-dlp_linux.zip", folder.path() / "release");
  EXPECT_EQ(prepared.form, ReleaseForm::SelfContained);
  EXPECT_EQ(prepared.program, "yt-dlp_linux");
  ASSERT_EQ(prepared.version_command.size(), 2u);
  EXPECT_EQ(output_of("'" + prepared.version_command[0] + "' --version"), "2026.09.01\n");  // made executable

  write_zip(zip, {zip_file("yt-dlp_macos", "#!/bin/sh\n"), zip_file("_internal/base.zip", "x")});
  EXPECT_THROW(prepare_release(zip, "yt-dlp_linux.zip", folder.path() / "other"), UnpackError);
  write_zip(zip, {zip_link("yt-dlp_linux", "_internal/base.zip"), zip_file("_internal/base.zip", "x")});
  EXPECT_THROW(prepare_release(zip, "yt-dlp_linux.zip", folder.path() / "third"), UnpackError);
}

// The one-file zip is kept unpacked; its starter names the interpreter and
// the unpacked engine by their full paths, quoted so that no character of
// them is read by the shell, and nothing depends on PATH.
TEST(ReleaseForm, TheOneFileZipIsKeptUnpackedWithAStarterThatTheShellReadsAsWritten) {
  const TempFolder folder;
  const fs::path zip = folder.path() / "yt-dlp";
  write_zip(zip, {zip_file("__main__.py", "import sys\nprint('2026.09.01', *sys.argv[1:])\n")});
  const PreparedEngine prepared = prepare_release(zip, "yt-dlp", folder.path() / "release");
  EXPECT_EQ(prepared.form, ReleaseForm::PythonZip);
  EXPECT_EQ(prepared.program, "yt-dlp");
  EXPECT_TRUE(fs::is_regular_file(prepared.folder / "engine/__main__.py"));

  const fs::path placed = folder.path() / "it's $HOME `x` \"q\" ~";
  fs::rename(prepared.folder, placed);
  finish_placed_release(prepared, placed, "/usr/bin/python3");
  // Started through a link from elsewhere, as the runtime folder's path is.
  fs::create_symlink(placed / "yt-dlp", folder.path() / "link");
  EXPECT_EQ(output_of("PATH=:. '" + (folder.path() / "link").string() + "' --version 'a b'"),
            "2026.09.01 --version a b\n");

  write_zip(zip, {zip_file("yt_dlp/__init__.py", "")});
  EXPECT_THROW(prepare_release(zip, "yt-dlp", folder.path() / "without-main"), UnpackError);
}

}  // namespace
}  // namespace quorvane
