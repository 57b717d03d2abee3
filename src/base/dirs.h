// Directory rules of the outbound and the backup tree, making sure of directories, and the
// small file tests that every pass uses.
#pragma once

#include <string>
#include <string_view>

#include "base/config.h"

namespace tvx::base {

struct RunContext;

/// OutboundPath, with "." + ZoneHex when the node's zone differs from the main zone.
std::string NodeOutboundDir(const Settings& settings, const NodeEntry& node);
/// BackupPath + separator + OutboundPath without its drive part ("C:\" or the leading "/"),
/// with "." + ZoneHex when the node's zone differs from the main zone.
std::string NodeBackupDir(const Settings& settings, const NodeEntry& node);
/// BackupPath + "\TIC".
std::string TicDirectory(const Settings& settings);

/// Creates every missing level of `path`, logging each one created; the current directory
/// stays as it was.
void EnsureDirectory(RunContext& ctx, std::string_view path);
/// Makes sure of every node's backup directory (and point directory).
void PrepareNodeDirectories(RunContext& ctx);
/// Whether `path` names an existing directory.
[[nodiscard]] bool DirectoryExists(RunContext& ctx, std::string_view path);
/// Whether `path` names an existing file that can be opened; an empty name never exists.
[[nodiscard]] bool FileExists(RunContext& ctx, std::string_view path);
/// Renames `from` to `to` when `from` exists and `to` does not; a failure is silent.
void RenameIfFree(RunContext& ctx, std::string_view from, std::string_view to);

}  // namespace tvx::base
