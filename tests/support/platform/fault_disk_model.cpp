// The fault double's disk model of a power cut: the changes on the host that no flush has made
// durable yet, what each waits for, and how a cut undoes them on the host's files (made names
// removed, deleted and overwritten files given their bytes back, moves turned back).
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/fault_platform.h"

namespace tvx::platform {

namespace {

namespace fs = std::filesystem;

/// A host path in one spelling: no "." or ".." and no separator at its end.
std::string Normal(std::string_view host) {
  // Places are compared as plain strings, so every spelling must come out alike: "/a/./b/"
  // normalises to "/a/b/" and then loses its last separator. The size test leaves the root "/"
  // whole.
  std::string text = fs::path(host).lexically_normal().string();
  while (text.size() > 1 && text.back() == '/') text.pop_back();
  return text;
}

// The link itself is looked at, not its target, so a symbolic link answers false, as do a folder,
// a missing name and a failed lookup.
bool IsFile(const std::string& host) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(host, error));
}

// Opening truncates, so nullopt leaves an empty file; a missing file is made.
void PutBytes(const std::string& host, const std::optional<std::string>& bytes) {
  std::ofstream out(host, std::ios::binary | std::ios::trunc);
  if (bytes) out << *bytes;
}

}  // namespace

std::string FaultPlatform::FolderOf(const std::string& host) {
  return Normal(fs::path(host).parent_path().string());
}

std::optional<std::string> FaultPlatform::BytesOf(const std::string& host) {
  // Nullopt means that no regular file stands there; an existing empty file gives an empty string
  // instead, and the undo steps rely on that difference.
  if (!IsFile(host)) return std::nullopt;
  std::ifstream in(host, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FaultPlatform::ModelFlushes(bool on) {
  m_model_flushes = on;
  m_changes.clear();
}

std::vector<std::string> FaultPlatform::UnflushedPlaces() const {
  std::vector<std::string> places;
  for (const Change& change : m_changes) {
    for (const std::string& place : change.unflushed) {
      if (std::find(places.begin(), places.end(), place) == places.end()) places.push_back(place);
    }
  }
  return places;
}

void FaultPlatform::LoseUnflushed(std::string_view place) {
  // Later changes build on earlier ones. For a file made as "a" and moved to "b", the move must be
  // turned back first, so that the kMade step finds "a" to remove.
  for (auto change = m_changes.rbegin(); change != m_changes.rend(); ++change) {
    const auto& waits = change->unflushed;
    const bool lost = place.empty() ? !waits.empty()
                                    : std::find(waits.begin(), waits.end(), place) != waits.end();
    if (!lost) continue;
    std::error_code error;
    switch (change->kind) {
      case Change::Kind::kMade:
        if (IsFile(change->path)) fs::remove(change->path, error);
        break;
      case Change::Kind::kMadeFolder:
        fs::remove_all(change->path, error);
        break;
      case Change::Kind::kDeleted:
        if (!fs::exists(fs::symlink_status(change->path, error))) {
          PutBytes(change->path, change->old_bytes);
        }
        break;
      case Change::Kind::kMoved:
        // The move is turned back only while its old name is free, so that nothing now standing
        // there is overwritten. The replaced bytes can return only after the rename has freed the
        // target name.
        if (IsFile(change->path) && !fs::exists(fs::symlink_status(change->from, error))) {
          fs::rename(change->path, change->from, error);
          if (change->old_bytes) PutBytes(change->path, change->old_bytes);
        }
        break;
      case Change::Kind::kWritten:
        if (IsFile(change->path)) PutBytes(change->path, change->old_bytes);
        break;
    }
  }
  // A change goes as a whole even if it also waits for another place: a move lost with one folder
  // no longer waits for the other.
  std::erase_if(m_changes, [&](const Change& change) {
    return place.empty() ? !change.unflushed.empty()
                         : std::find(change.unflushed.begin(), change.unflushed.end(), place) !=
                               change.unflushed.end();
  });
}

std::string FaultPlatform::HostName(std::string_view path) const {
  return Normal(m_inner.HostPath(path));
}

void FaultPlatform::Remember(Change change) {
  if (!m_model_flushes) return;
  m_changes.push_back(std::move(change));
}

void FaultPlatform::RememberBytes(const std::string& file) {
  if (!m_model_flushes) return;
  // Only the first write since the last flush counts. If "v1" is durable and "v2" and then "v3"
  // are written, the cut must bring back "v1", not "v2".
  for (const Change& change : m_changes) {
    if (change.kind == Change::Kind::kWritten && change.path == file) return;
  }
  Remember({Change::Kind::kWritten, file, {}, BytesOf(file), {file}});
}

bool FaultPlatform::Absent(std::string_view path) const {
  if (!m_model_flushes) return false;
  std::error_code error;
  // A dangling symbolic link counts as present, because the link is not followed.
  return !fs::exists(fs::symlink_status(HostName(path), error));
}

void FaultPlatform::AfterOpen(std::string_view path, bool was_absent) {
  if (!m_model_flushes || !was_absent) return;
  const std::string host = HostName(path);
  Remember({Change::Kind::kMade, host, {}, std::nullopt, {FolderOf(host)}});
}

void FaultPlatform::AfterMove(const std::string& from_host, std::string_view to,
                              const std::optional<std::string>& replaced) {
  if (!m_model_flushes) return;
  const std::string to_host = HostName(to);
  std::optional<std::string> before = replaced;
  // Unflushed bytes of the replaced file: what stood durably is what it held before them.
  std::erase_if(m_changes, [&](const Change& change) {
    // With "A" durable in the target and "B" written but unflushed, a replacement must remember
    // "A". The kWritten change is dropped because the move now carries those bytes.
    if (change.kind != Change::Kind::kWritten || change.path != to_host) return false;
    before = change.old_bytes;
    return true;
  });
  // Unflushed bytes of the moved file go with it.
  for (Change& change : m_changes) {
    if (change.kind != Change::Kind::kWritten || change.path != from_host) continue;
    change.path = to_host;
    std::replace(change.unflushed.begin(), change.unflushed.end(), from_host, to_host);
  }
  // A move within one folder waits for a single flush; listing the folder twice would gain
  // nothing.
  std::vector<std::string> folders{FolderOf(from_host)};
  if (FolderOf(to_host) != folders.front()) folders.push_back(FolderOf(to_host));
  Remember({Change::Kind::kMoved, to_host, from_host, before, std::move(folders)});
}

}  // namespace tvx::platform
