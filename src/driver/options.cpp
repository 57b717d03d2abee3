// The options: words that begin with "-", read before anything else. They may stand anywhere
// among the command words; what is left are the command words, in their order.
#include <string>

#include "driver/run.h"

namespace tvx::driver {

namespace {

/// The value of "--config=FILE" when `word` is that form.
std::optional<std::string_view> ValueAfter(std::string_view word, std::string_view option) {
  // The length test comes first because it keeps word[option.size()] in range. It also turns away
  // the bare "--config", which has no "=" to find. For "--config=a.cfg" the option is 8 long,
  // word[8] is "=", and the value starts at 9: "a.cfg".
  if (word.size() > option.size() && word.starts_with(option) && word[option.size()] == '=') {
    // "--config=" gives an empty value here, not nullopt, so the caller can tell a missing name
    // from another option. The view points into `word` and lives no longer than it.
    return word.substr(option.size() + 1);
  }
  return std::nullopt;
}

}  // namespace

// Reading stops at the first bad option: `error` is set and the words after it are not looked at.
// A repeated switch changes nothing, and of several configuration files the last one counts.
Options ParseOptions(std::span<const std::string> words) {
  Options options;
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    // The empty test must stand before front(), which is undefined on an empty string. An empty
    // word is kept as a command word, while a lone "-" or "--" falls through to the unknown
    // option.
    if (word.empty() || word.front() != '-') {
      options.words.push_back(word);
      continue;
    }
    if (word == "-h" || word == "--help") {
      options.help = true;
    } else if (word == "-V" || word == "--version") {
      options.version = true;
    } else if (word == "-q" || word == "--quiet") {
      options.quiet = true;
    } else if (word == "--check") {
      options.check = true;
    } else if (word == "--status") {
      options.status = true;
    } else if (word == "--json") {
      options.json = true;
    } else if (word == "--dry-run" || word == "-n") {
      options.dry_run = true;
    } else if (word == "-c" || word == "--config") {
      // The next word is taken as it stands, even with a leading "-": "-c -q" names a file "-q"
      // and does not set quiet.
      if (i + 1 == words.size() || words[i + 1].empty()) {
        options.error = "option " + word + " needs a file name";
        return options;
      }
      // Stepping `i` here keeps the file name from being read again as a command word.
      options.config_path = words[++i];
    } else if (const auto value = ValueAfter(word, "--config")) {
      if (value->empty()) {
        options.error = "option --config needs a file name";
        return options;
      }
      options.config_path = std::string(*value);
    } else {
      options.error = "unknown option " + word;
      return options;
    }
  }
  // Tested only after the loop, since "--json" may come before "--status".
  if (options.json && !options.status) options.error = "option --json needs --status";
  return options;
}

// The spellings here are written by hand, apart from the tests in ParseOptions, so a new option
// has to be added in both places.
std::string UsageText(const platform::Flavour& flavour) {
  const std::string name(flavour.program_name);
  return "Usage: " + name + " [options] SAVE|MGR|STAT ...\n" + "       " + name +
         " [options] <command> ?\n" + "       " + name +
         " [options] --check\n"
         "       " +
         name +
         " [options] --status [--json]\n"
         "\n"
         "Commands (any case, any order):\n"
         "  SAVE   save/restore attaches\n"
         "  MGR    scan for DAVEVAD requests\n"
         "  STAT   generate statistics\n"
         "\n"
         "Options (anywhere among the commands):\n"
         "  -c, --config FILE  the configuration file (default: tolvanix.cfg in the current\n"
         "                     directory, or TOLVANIX_CONFIG); its folder holds the .bak, the\n"
         "                     temporary file, tolvanix.hlp and tolvanix.mid\n"
         "      --check        report on the configuration and its folders; change nothing\n"
         "      --status       per node of today: window, attaches waiting and held, the\n"
         "                     mailer's flags, an unsettled move; change nothing\n"
         "      --json         with --status: one JSON document instead of the table\n"
         "  -n, --dry-run      run the command words on a copy in memory and tell what a\n"
         "                     real run would change; change nothing\n"
         "  -q, --quiet        print nothing on standard output (errors still on stderr)\n"
         "  -h, --help         this text\n"
         "  -V, --version      the version\n"
         "\n"
         "Exit codes: 0 done, 1 configuration unreadable, 2 bad option, 3 part of the work\n"
         "failed (--check, --status: something needs attention), 5 no ADDRESS, 9 flag file\n"
         "present, 10 a DaveVad request was answered.\n"
         "\n"
         "Started as root, it works as the user and group that own the configuration\n"
         "file (--check names them); with a configuration of root's own it stays root.\n";
}

std::string VersionLine(const platform::Flavour& flavour) {
  return "Tolvanix " + std::string(flavour.version_text) + "\n";
}

}  // namespace tvx::driver
