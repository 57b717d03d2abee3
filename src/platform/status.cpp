/*
 * Maps a status code to a fixed English phrase; the views point at string literals, so they stay
 * valid for the whole run.
 */
#include "platform/platform.h"

namespace tvx::platform {

std::string_view StatusText(Status status) {
  switch (status) {
    case kOk:
      return "success";
    case kFileNotFound:
      return "file not found";
    case kPathNotFound:
      return "path not found";
    case kTooManyOpenFiles:
      return "too many open files";
    case kAccessDenied:
      return "access denied";
    case kInvalidHandle:
      return "invalid handle";
    case kNotSameDevice:
      return "not the same device";
    case kInUse:
      return "in use by another program";
    case kReadFault:
      return "read fault";
    case kFileExists:
      return "file exists";
    case kDiskWriteError:
      return "disk write error";
    case kNameTooLong:
      return "name too long";
    case kUnsafeLink:
      return "symbolic link of another user";
    case kLocked:
      return "locked by another run";
    // `StatusFromErrno` also answers this for an errno it has no case for.
    case kHostError:
      return "host error";
    case kPowerCut:
      return "power cut";
    // A value without a case above still gets a text, so callers never receive an empty view.
    default:
      return "unknown status";
  }
}

}  // namespace tvx::platform
