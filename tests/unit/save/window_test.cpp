#include <gtest/gtest.h>

#include "save/save_pass.h"

namespace tvx::save {
namespace {

struct WindowCase {
  int from;
  int until;
  int now;
  bool saved;
};

// Minutes of the day: 22:00 is 1320, 06:00 is 360, 24:00 is 1440.
constexpr WindowCase kWindowCases[] = {
    // Across midnight, 22:00-06:00.
    {1320, 360, 23 * 60 + 59, true},
    {1320, 360, 0, true},
    {1320, 360, 5 * 60 + 59, true},
    {1320, 360, 6 * 60, false},
    {1320, 360, 21 * 60 + 59, false},
    {1320, 360, 1320, true},
    // Within one day, 10:00-20:00: the first minute in, the last one out.
    {600, 1200, 599, false},
    {600, 1200, 600, true},
    {600, 1200, 1199, true},
    {600, 1200, 1200, false},
    // Equal ends: never saved.
    {480, 480, 480, false},
    {480, 480, 0, false},
    {480, 480, 1439, false},
    // 00:00-24:00: always saved.
    {0, 1440, 0, true},
    {0, 1440, 720, true},
    {0, 1440, 1439, true},
    // 24:00-24:00 (from a T=2400-2400 line): equal ends again.
    {1440, 1440, 0, false},
};

TEST(InBackupWindow, FollowsTheWindowTable) {
  for (const WindowCase& c : kWindowCases) {
    EXPECT_EQ(InBackupWindow(static_cast<std::int16_t>(c.from), static_cast<std::int16_t>(c.until),
                             static_cast<std::int16_t>(c.now)),
              c.saved)
        << "window " << c.from << "-" << c.until << " at " << c.now;
  }
}

}  // namespace
}  // namespace tvx::save
