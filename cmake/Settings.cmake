# Build settings shared by every target: warnings and sanitizers.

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
if(TOLVANIX_SANITIZE_THREAD)
  target_compile_options(tvx_settings INTERFACE -fsanitize=thread -fno-omit-frame-pointer)
  target_link_options(tvx_settings INTERFACE -fsanitize=thread)
endif()
target_include_directories(tvx_settings INTERFACE ${PROJECT_SOURCE_DIR}/src)
