// The keywords of the configuration file, shared by its reader and its rewrite: each with the
// column its value starts in, in the order the rewrite places them.
#pragma once

#include <array>
#include <string_view>

#include "util/text.h"

namespace tvx::base::config_syntax {

// In the order the rewrite places them; a keyword's rank is its place in this order.
enum class Key {
  kAddress,
  kSysop,
  kOutbound,
  kNetmail,
  kBackup,
  kLogFile,
  kLogLevel,
  kStatist,
  kStatMail,
  kMaxSave,
  kMaxRest,
  kFlags,
  kNode,
};

struct Keyword {
  Key key;
  std::string_view name;
  std::size_t column;  // the value starts here, counted from 1
};

constexpr std::array<Keyword, 13> kKeywords = {{
    {Key::kAddress, "ADDRESS", 9},
    {Key::kSysop, "SYSOP", 7},
    {Key::kOutbound, "OUTBOUND", 10},
    {Key::kNetmail, "NETMAIL", 9},
    {Key::kBackup, "BACKUP", 8},
    {Key::kLogFile, "LOGFILE", 9},
    {Key::kLogLevel, "LOGLEVEL", 10},
    {Key::kStatist, "STATIST", 9},
    {Key::kStatMail, "STATMAIL", 10},
    {Key::kMaxSave, "MAXSAVE", 9},
    {Key::kMaxRest, "MAXREST", 9},
    {Key::kFlags, "FLAGS", 7},
    {Key::kNode, "NODE", 6},
}};

// The settings that one line each holds, in the rewrite's order.
constexpr std::array<Key, 10> kSettingKeys = {
    Key::kSysop,    Key::kOutbound, Key::kNetmail,  Key::kBackup,  Key::kLogFile,
    Key::kLogLevel, Key::kStatist,  Key::kStatMail, Key::kMaxSave, Key::kMaxRest};

constexpr int kNoRank = -1;
inline int RankOf(Key key) {
  return static_cast<int>(key);
}

inline const Keyword& KeywordFor(Key key) {
  return kKeywords[static_cast<std::size_t>(key)];
}

/// The keyword that an upper-cased line starts with (no keyword is the start of another).
inline const Keyword* KeywordOf(std::string_view upper_line) {
  for (const Keyword& keyword : kKeywords) {
    if (upper_line.starts_with(keyword.name)) return &keyword;
  }
  return nullptr;
}

inline int RankOfLine(std::string_view line) {
  const Keyword* keyword = KeywordOf(util::UpperCase(line));
  return keyword != nullptr ? RankOf(keyword->key) : kNoRank;
}

}  // namespace tvx::base::config_syntax
