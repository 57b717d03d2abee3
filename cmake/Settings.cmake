# Build settings shared by every target: warnings, sanitizers and the helper that declares
# one library per subsystem folder.

add_library(tvx_settings INTERFACE)
target_compile_options(tvx_settings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion -Wnon-virtual-dtor
  -Wold-style-cast -Woverloaded-virtual -Wformat=2 -Wimplicit-fallthrough)
if(TOLVANIX_WERROR)
  target_compile_options(tvx_settings INTERFACE -Werror)
endif()
if(TOLVANIX_SANITIZE)
  target_compile_options(tvx_settings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer
    -fno-sanitize-recover=all)
  target_link_options(tvx_settings INTERFACE -fsanitize=address,undefined)
endif()
target_include_directories(tvx_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)

# tvx_subsystem_library(NAME DIR DEPS...): a static library of every .cpp file in the folder.
function(tvx_subsystem_library name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # Files named flavour_*.cpp are the per-program sources; the programs add them themselves.
  list(FILTER sources EXCLUDE REGEX "/flavour_[a-z0-9]+\\.cpp$")
  if(sources)
    add_library(${name} STATIC ${sources})
    target_link_libraries(${name} PUBLIC tvx_settings ${ARGN})
  else()
    # A subsystem whose sources have not arrived yet.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE tvx_settings ${ARGN})
  endif()
endfunction()
