/*
 * Turns the launcher's arguments into a CommandLine, or into an exit status when there is nothing
 * to run. Older short forms are rewritten first, then Boost.Program_options parses the words into
 * a map, and values are taken from that map only for options that were given. Messages go to the
 * caller's streams, which lets asks_for_engine_update run the same parse silently.
 */
#include "shell/command_line.h"

#include <boost/program_options.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "common/ascii.h"

namespace quorvane {
namespace po = boost::program_options;

namespace {

constexpr const char* USAGE = "usage: quorvane [-h] [--port PORT] [--no-open]";

// A whole number with optional sign and blanks around it ("+8080", " 80 "):
// a port or a count.
struct WholeNumberValue {
  long long value = DEFAULT_PORT;
};

// Found by argument-dependent lookup when the parser converts a --port value.
[[maybe_unused]] void validate(boost::any& target, const std::vector<std::string>& values,
                               WholeNumberValue*, int) {
  // Throws when the option already has a value, so "--port 80 --port 90" is refused instead of the
  // last one winning.
  po::validators::check_first_occurrence(target);
  const std::string& text = po::validators::get_single_string(values);
  const auto number = parse_whole_number(text);
  if (!number) throw po::invalid_option_value(text);
  target = WholeNumberValue{*number};
}

// The arguments after the program's name, with "--no" and "--no-" meaning
// --no-open, as they did before --no-engine-update made them ambiguous.
std::vector<std::string> with_old_prefixes(int argc, const char* const argv[]) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // Only these two exact words are replaced; "--no-o" and "--no-e" are still unique and are left
    // to Boost's prefix matching.
    arguments.push_back(argument == "--no" || argument == "--no-" ? "--no-open" : argument);
  }
  return arguments;
}

}  // namespace

CommandLineOutcome parse_command_line(int argc, const char* const argv[], std::ostream& out,
                                      std::ostream& err) {
  po::options_description options("options");
  options.add_options()
      ("help,h", "show this help message and exit")
      ("port", po::value<WholeNumberValue>()->value_name("PORT"),
       "TCP port on 127.0.0.1 to listen on (default 5179)")
      ("no-open", "do not open the browser")
      ("max-downloads", po::value<WholeNumberValue>()->value_name("N"),
       "downloads that run at once, 1 to 16 (default 3); the others wait")
      ("no-engine-update", "never fetch a newer downloader engine")
      ("update-engine", "bring the downloader engine up to the minimum Quorvane needs, then end");
  po::variables_map values;
  const std::vector<std::string> arguments = with_old_prefixes(argc, argv);
  try {
    // The empty positional description makes a stray word, as in "quorvane 8080", an error; with
    // no description set, Boost would skip it silently.
    po::store(po::command_line_parser(arguments)
                  .options(options)
                  .positional(po::positional_options_description())  // none allowed
                  .style(po::command_line_style::default_style)
                  .run(),
              values);
    po::notify(values);
  } catch (const po::error& error) {
    err << USAGE << "\nquorvane: error: " << error.what() << "\n";
    return {std::nullopt, 2};
  }
  // Help wins only once the whole line has parsed: "--help --max-downloads 0" shows the help with
  // status 0, as the range is tested further down, but "--help --port" ends with status 2.
  if (values.count("help")) {
    out << USAGE << "\n\nRun Quorvane locally.\n\n" << options;
    return {std::nullopt, 0};
  }
  CommandLine result;
  if (values.count("port")) result.port = values["port"].as<WholeNumberValue>().value;
  result.no_open = values.count("no-open") > 0;
  result.no_engine_update = values.count("no-engine-update") > 0;
  result.update_engine = values.count("update-engine") > 0;
  if (values.count("max-downloads")) {
    const long long wanted = values["max-downloads"].as<WholeNumberValue>().value;
    // Tested as a long long, before the cast: 4294967297 would become 1 in a 32-bit int and pass.
    if (wanted < 1 || wanted > MAX_MAX_DOWNLOADS) {
      err << USAGE << "\nquorvane: error: --max-downloads must be a whole number from 1 to " << MAX_MAX_DOWNLOADS
          << "\n";
      return {std::nullopt, 2};
    }
    result.max_downloads = static_cast<int>(wanted);
  }
  return {result, 0};
}

// Help and a faulty command line both give false here, and main goes on to the launcher, whose own
// parse prints the text.
bool asks_for_engine_update(int argc, const char* const argv[]) {
  std::ostringstream ignored;
  const CommandLineOutcome parsed = parse_command_line(argc, argv, ignored, ignored);
  return parsed.options && parsed.options->update_engine;
}

}  // namespace quorvane
