// What the shared test support takes from POSIX and the Windows C library lacks: mkdtemp.
// Force-included into the support library of the Windows build (tests/windows/CMakeLists.txt).
#pragma once

#ifdef __cplusplus
extern "C" {
#endif
/// Makes a new folder from a template ending in "XXXXXX"; the template on success, else null.
char* mkdtemp(char* name_template);
#ifdef __cplusplus
}
#endif
