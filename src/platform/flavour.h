// The two programs differ only in their flavour: the version text, how the message library
// finds a temporary name and tests for a directory, and whether messages have the hold
// attribute operations. Each program links one flavour_*.cpp that defines `ProgramFlavour`.
#pragma once

#include <string_view>

namespace tvx::platform {

enum class FlavourKind { kDos, kOs2 };

struct Flavour {
  FlavourKind kind;
  std::string_view version_text;

  bool IsOs2() const { return kind == FlavourKind::kOs2; }
  /// Only the OS/2 program's messages have SetAttrHold and HasAttrHold.
  bool HasHoldAttribute() const { return kind == FlavourKind::kOs2; }
};

inline constexpr Flavour kDosFlavour{FlavourKind::kDos, "V0.26 DOS"};
inline constexpr Flavour kOs2Flavour{FlavourKind::kOs2, "V0.26 OS/2"};

/// The flavour of the program being run (defined by flavour_dos.cpp or flavour_os2.cpp).
const Flavour& ProgramFlavour();

}  // namespace tvx::platform
