// The two programs differ only in their flavour, one small value each program passes to the
// run: the version text, how the message library finds a temporary name and tests for a
// directory, and whether messages have the hold attribute operations. Both programs link the
// same libraries; nothing is chosen at link time.
#pragma once

#include <string_view>

namespace tvx::platform {

/// How the message library finds a free temporary name in a directory.
enum class TemporaryNames {
  kFromSystem,  // the host makes a new uniquely named file (the DOS service)
  kNumbered,    // "1", "2", ... up to 999, the first that is free
};

/// How the message library tests that a directory exists.
enum class DirectoryTest {
  kNulDevice,  // the NUL device is found inside every existing directory
  kDotEntry,   // a search finds the directory's own "." entry
};

struct Flavour {
  std::string_view version_text;
  TemporaryNames temporary_names;
  DirectoryTest directory_test;
  /// Whether messages have SetAttrHold and HasAttrHold.
  bool hold_attribute;
  /// Short name for test output ("Dos", "Os2").
  std::string_view name;
  /// The program's own name, in front of its lines on standard error.
  std::string_view program_name;
};

/// The DOS program, tolvanix.
inline constexpr Flavour kDosFlavour{
    "V0.26 DOS", TemporaryNames::kFromSystem, DirectoryTest::kNulDevice, false, "Dos", "tolvanix"};
/// The OS/2 program, tolvanx2.
inline constexpr Flavour kOs2Flavour{
    "V0.26 OS/2", TemporaryNames::kNumbered, DirectoryTest::kDotEntry, true, "Os2", "tolvanx2"};

}  // namespace tvx::platform
