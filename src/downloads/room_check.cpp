#include "downloads/room_check.h"

#include "common/sentences.h"
#include "downloads/progress.h"

namespace quorvane {
namespace {

namespace fs = std::filesystem;

std::uintmax_t with_margin(std::uintmax_t bytes, std::uintmax_t estimate) { return bytes + estimate / 10; }

Failure no_space(std::uintmax_t need, const NamedFolder& folder, std::uintmax_t free_bytes) {
  return Failure{FailureKind::NoSpace,
                 std::string(sentences::NO_SPACE_START) + size_text(static_cast<double>(need)) +
                     std::string(sentences::NO_SPACE_MIDDLE) + folder.name + std::string(sentences::NO_SPACE_HAS) +
                     size_text(static_cast<double>(free_bytes)) + std::string(sentences::NO_SPACE_END)};
}

}  // namespace

std::uintmax_t partial_folder_need(std::uintmax_t estimate) { return with_margin(2 * estimate, estimate); }

std::uintmax_t download_folder_need(std::uintmax_t estimate) { return with_margin(estimate, estimate); }

std::optional<Failure> missing_space(std::uintmax_t estimate, const NamedFolder& download_folder,
                                     const NamedFolder& partial_folder, const FreeSpaceReader& read) {
  if (estimate == 0) return std::nullopt;
  const std::optional<FreeSpace> downloads = read(download_folder.path);
  const std::optional<FreeSpace> partial = read(partial_folder.path);
  if (!downloads || !partial) return std::nullopt;  // unknown room refuses nothing: the download says
  if (downloads->device == partial->device) {
    const std::uintmax_t need = partial_folder_need(estimate);
    if (downloads->free_bytes < need) return no_space(need, download_folder, downloads->free_bytes);
    return std::nullopt;
  }
  if (const std::uintmax_t need = download_folder_need(estimate); downloads->free_bytes < need) {
    return no_space(need, download_folder, downloads->free_bytes);
  }
  if (const std::uintmax_t need = partial_folder_need(estimate); partial->free_bytes < need) {
    return no_space(need, partial_folder, partial->free_bytes);
  }
  return std::nullopt;
}

}  // namespace quorvane
