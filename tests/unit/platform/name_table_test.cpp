// The names of a cached listing: the temporaries it keeps apart stay exactly its live names of
// that ending, through the additions and removals that the platform's own changes make.
#include "platform/posix/name_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tvx::platform {
namespace {

std::set<std::string> Temporaries(const NameTable& table) {
  std::set<std::string> names;
  std::size_t visits = 0;
  table.ForEachTemporary([&](const NameTable::Found& entry) {
    names.emplace(entry.name);
    ++visits;
  });
  EXPECT_EQ(visits, names.size()) << "a temporary given twice";
  return names;
}

TEST(NameTableTest, ItsTemporariesAreItsLiveNamesOfThatEndingThroughAddsRemovesAndGrowth) {
  // A fixed walk of adds and removes over a few hundred names, a third of them temporaries,
  // some spelled twice: enough to make the table grow several times and to add names again
  // after their removal.
  NameTable table;
  std::set<std::string> live;
  std::uint32_t state = 12345;
  const auto next = [&] {
    state = state * 1103515245U + 12345U;
    return state >> 8;
  };
  for (int step = 0; step < 3000; ++step) {
    const std::uint32_t n = next() % 300;
    std::string name = "node" + std::to_string(n) + (n % 3 == 0 ? ".flo.7.$$$" : ".flo");
    if (n % 7 == 0) name[0] = 'N';  // another spelling of the same name
    if (next() % 3 == 0) {
      table.Remove(name);
      live.erase(name);
    } else {
      table.Add(name, posix::FileKind::kRegular);
      live.insert(name);
    }
    if (step % 250 == 0 || step == 2999) {
      std::set<std::string> expected;
      for (const std::string& each : live) {
        if (each.ends_with(kTemporaryEnd)) expected.insert(each);
      }
      ASSERT_EQ(Temporaries(table), expected) << "after step " << step;
      ASSERT_EQ(table.Size(), live.size());
    }
  }
}

}  // namespace
}  // namespace tvx::platform
