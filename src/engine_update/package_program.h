#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine_update/zip_unpack.h"

namespace quorvane {

// Takes the one program an npm package (a gzipped tar) carries out of
// `archive` into `program`, a file that must not exist yet, made executable.
// The entry is the first whose name is in `names` ("package/deno"); it must
// be a regular file of at most `max_bytes`. Nothing else is written: a link
// or other kind of entry under that name, a name given twice, any name that
// is absolute or climbs with "..", more entries than `max_entries`, and a
// damaged archive are refused. Throws UnpackError,
// with `program` removed.
void unpack_package_program(const std::filesystem::path& archive, const std::vector<std::string>& names,
                            const std::filesystem::path& program, std::uint64_t max_bytes,
                            std::uint64_t max_entries = 10000);

}  // namespace quorvane
