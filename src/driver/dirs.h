// Directory rules of the outbound and the backup tree, making sure of directories, and the
// small file tests that every pass uses.
#pragma once

#include <string>
#include <string_view>

#include "driver/config.h"

namespace tvx::driver {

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
bool DirectoryExists(RunContext& ctx, std::string_view path);
/// Whether `path` names an existing file that can be opened; an empty name never exists.
bool FileExists(RunContext& ctx, std::string_view path);
/// Renames `from` to `to` when `from` exists and `to` does not; a failure is silent.
void RenameIfFree(RunContext& ctx, std::string_view from, std::string_view to);

/// `base` + separator + `name`: "/" for a host path ("/srv/fido"), "\" otherwise; no second
/// separator when `base` already ends in one, and `name` alone when `base` is empty.
std::string JoinPath(std::string_view base, std::string_view name);
/// The drive part of a path: "C:\" (or "C:" without a separator) for a DOS path, the leading
/// separators for a rooted path ("/srv/ftn" gives "/"), empty for a relative path.
std::string_view DrivePart(std::string_view path);

}  // namespace tvx::driver
