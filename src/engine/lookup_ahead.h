#pragma once
#include <string>
#include <vector>

#include "engine/engine_profile.h"
#include "engine/engine_settings.h"

namespace quorvane {

// A look-up by an engine started before its link is known. Such an engine
// is given every look-up option and told to load a record from its standard
// input: it starts, loads its modules and extractors, then waits there. The
// record it is given names only the link, which it then looks up as it would
// a link on its command line, with the same output and failures. (An engine
// that reads its options from standard input reads them before it loads its
// extractors, most of its start-up.)

// The options of such an engine: lookup_arguments without the link.
std::vector<std::string> lookup_ahead_options(const LookupSettings& settings, const EngineProfile& profile);

// What such an engine reads to look up `url`: a record of one line.
std::string lookup_ahead_input(const std::string& url);

}  // namespace quorvane
