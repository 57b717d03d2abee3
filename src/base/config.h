// The configuration file "tolvanix.cfg": the records in memory, the reader and the rewrite.
// The reader remembers every line as written, so that the rewrite can regenerate in place the
// lines whose values are held in memory and keep every other line (comments, unknown lines,
// NODE lines of other days, lines beyond the table limits) as it stood.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"

namespace tvx::base {

struct RunContext;

inline constexpr std::size_t kMaxOwnAddresses = 20;
inline constexpr std::size_t kMaxFlagFiles = 10;
inline constexpr std::size_t kMaxNodes = 500;
inline constexpr std::string_view kConfigFileName = "tolvanix.cfg";

struct Settings {
  std::string sysop_name;                // SysopName, as written
  std::string netmail_path;              // NetmailPath
  std::string outbound_path;             // OutboundPath, no trailing separator
  std::string backup_path;               // BackupPath, no trailing separator
  std::string log_file_name;             // LogFileName
  std::int16_t log_level = 0;            // LogLevel 0..3
  std::string statistics_file;           // StatisticsFile
  bool stat_mail = false;                // StatMail
  std::int16_t global_max_save = 30;     // GlobalMaxSave
  std::int16_t global_max_restore = 30;  // GlobalMaxRestore
  std::string main_zone_hex;             // MainZoneHex: ZoneExtension of the first own address
};

/// The four flow types, in the order the passes go through a node's flow files.
inline constexpr std::array<std::string_view, 4> kFlowTypes = {"FLO", "HLO", "DLO", "CLO"};

struct NodeEntry {
  NetAddress address;
  std::string zone_hex;   // ZoneHex
  std::string base_name;  // BaseName, e.g. "03E71234" or "03E71234.PNT\00000001"
  std::uint16_t from_hour = 0;
  std::uint16_t from_minute = 0;
  std::uint16_t until_hour = 0;
  std::uint16_t until_minute = 0;
  std::uint16_t max_save = 0;
  std::uint16_t max_restore = 0;
  std::string flow_type;  // "FLO", "HLO", "DLO" or "CLO"
  std::string password;   // up to 8 characters, upper case; empty when none

  // Where the entry came from, for the rewrite.
  std::size_t source_line = 0;  // index into ConfigSource::lines
  std::string day_list;         // the day-list text after "D=", as it was written
};

/// The lines of the file as read, for the rewrite.
struct ConfigSource {
  std::vector<std::string> lines;  // every line as written (without line end)

  // Where each value held in memory stood, and what it was when read: the rewrite
  // regenerates a line only when the value in memory differs from what the line gave.
  std::string file_path;  // the configuration file's path, as it was read
  std::string directory;  // the directory the file was read from ("" = current)
  std::string tail;       // the bytes from the first Ctrl-Z on: not read, carried over by a rewrite
  std::string default_directory;           // the base of the path defaults
  std::string relative_base;               // the base of relative paths ("": as written)
  int weekday = 0;                         // the day of the week the node table was loaded for
  std::vector<std::size_t> address_lines;  // line of each OwnAddressTable entry
  std::vector<std::size_t> flag_lines;     // line of each FlagFiles entry
  /// Keyword ("SYSOP", "OUTBOUND", ...) -> line of its last, effective occurrence.
  std::map<std::string, std::size_t, std::less<>> setting_lines;
  Settings read_settings;                    // Settings as read (defaults where absent)
  std::vector<NetAddress> read_addresses;    // OwnAddressTable as read
  std::vector<std::string> read_flag_files;  // FlagFiles as read
  std::vector<NodeEntry> read_nodes;         // NodeTable as read
};

/// A line that the reader ignored, clamped or read otherwise than it looks: what it was read
/// as. Collected beside the reading for the configuration check; a run never looks at them.
struct ConfigNote {
  std::size_t line = 0;  // counted from 1
  std::string text;
};

/// A NODE line of any day, as the reader would load it, for the configuration check.
struct NodeLine {
  NodeEntry entry;
  bool loaded_today = false;
  bool beyond_table = false;  // a line for today past the 500th: ignored
};

/// What the configuration check reports beyond the records of the run.
struct ConfigDiagnostics {
  std::vector<ConfigNote> notes;  // in line order
  std::vector<NodeLine> nodes;    // every NODE line, in file order
};

/// The configuration in memory: what the reader filled, for the run.
struct Configuration {
  Settings settings;
  std::vector<NetAddress> own_addresses;  // OwnAddressTable; the first is the main address
  std::vector<std::string> flag_files;    // FlagFiles, as stored (upper case)
  std::vector<NodeEntry> nodes;           // NodeTable: the nodes defined for today
  ConfigSource source;
  ConfigDiagnostics diagnostics;
};

/// How reading ended.
enum class ConfigResult {
  kLoaded,
  kNotFound,    // "Error : TOLVANIX.CFG not found !" shown; the program ends with 1
  kUnreadable,  // it exists but cannot be read: the reason on standard error; ends with 1
  kNoAddress,   // "Error : no ADDRESS found !" ...; the program ends with 5
};

/// A node's backup window as its T= field gives it: HHMM-HHMM ("2200-0600").
std::string WindowField(const NodeEntry& node);

/// The configuration file a run reads: `ctx.config_path` when set, else "tolvanix.cfg" in
/// `current_directory`.
std::string ConfigFilePath(const RunContext& ctx, std::string_view current_directory);

/// A file beside the configuration file ("tolvanix.hlp", the lock file, ...).
std::string BesideConfiguration(const ConfigSource& source, std::string_view name);

/// The previous file's name of a rewrite: the configuration's name with ".bak"
/// ("tolvanix.cfg" keeps "tolvanix.bak").
std::string BackupConfigPath(const ConfigSource& source);

/// Reads the configuration file (ConfigFilePath) into `ctx.config`, for today's day of the
/// week, and shows the error texts of the failed ends on the console.
[[nodiscard]] ConfigResult ReadConfiguration(RunContext& ctx);

/// Rewrites the configuration file from `ctx.config` atomically, keeping the previous file
/// as its ".bak". Answers whether the new file is in place; a failure is reported (standard
/// error, log) with the path and the reason, and the old file stays in force.
[[nodiscard]] bool WriteConfiguration(RunContext& ctx);

/// The reader without the file: the configuration that `lines` give on `weekday` (0 =
/// Sunday), with the path defaults based on `current_directory` ("C:\FIDO", "C:" for a
/// root). `directory` is where the lines came from, kept for the rewrite. A relative path of
/// a line is taken from `relative_base` when that is given (the configuration's folder, for a
/// configuration named with -c or TOLVANIX_CONFIG), else it stays relative.
Configuration ParseConfiguration(std::vector<std::string> lines, int weekday,
                                 std::string_view current_directory,
                                 std::string_view directory = {},
                                 std::string_view relative_base = {});

/// The rewrite without the file: the new text of the configuration, line by line, with the
/// header dated `now`. `sources`, when given, receives for each line the index of the line of
/// `config.source.lines` it stands for (kept or rewritten), or kNewLine for a new one.
std::vector<std::string> RewrittenLines(const Configuration& config, const platform::LocalTime& now,
                                        std::vector<std::size_t>* sources = nullptr);

/// The source index of a line that the rewrite adds (a header, a rule, a new setting or node).
inline constexpr std::size_t kNewLine = static_cast<std::size_t>(-1);

}  // namespace tvx::base
