// The netmail area of the message library's tests, C:\NETMAIL\ on the scratch drive, and
// stored-message files written into it byte by byte (support/message_bytes.h), independently
// of the library's own writer.
#pragma once

#include <string>
#include <string_view>

#include "support/message_bytes.h"
#include "support/scratch_folder.h"

namespace tvx::test {

inline constexpr std::string_view kArea = "C:\\NETMAIL\\";
inline constexpr std::string_view kAreaFolder = "NETMAIL";

inline void WriteMessage(const ScratchFolder& scratch, std::string_view file_name,
                         const MessageFields& fields) {
  scratch.WriteFile(std::string(kAreaFolder) + "/" + std::string(file_name), MessageBytes(fields));
}

}  // namespace tvx::test
