# Part of `cmake --install` (see packaging/CMakeLists.txt): defines tvx_install_configured,
# which installs a text file with @CMAKE_INSTALL_FULL_BINDIR@, @CMAKE_INSTALL_FULL_LIBEXECDIR@
# and @CMAKE_INSTALL_FULL_DOCDIR@ replaced by the directories of this installation.
# In: tvx_bindir, tvx_libexecdir, tvx_docdir (the build's directories, relative to the prefix
# unless absolute), CMAKE_INSTALL_PREFIX (the prefix of this installation), DESTDIR.

foreach(dir BINDIR LIBEXECDIR DOCDIR)
  string(TOLOWER ${dir} relative)
  set(relative "${tvx_${relative}}")
  if(IS_ABSOLUTE "${relative}")
    set(CMAKE_INSTALL_FULL_${dir} "${relative}")
  else()
    set(CMAKE_INSTALL_FULL_${dir} "${CMAKE_INSTALL_PREFIX}/${relative}")
  endif()
endforeach()

# A macro, so that the installed file is added to the manifest of the whole installation.
macro(tvx_install_configured source destination name)
  set(tvx_target "${destination}/${name}")
  if(NOT IS_ABSOLUTE "${tvx_target}")
    set(tvx_target "${CMAKE_INSTALL_PREFIX}/${tvx_target}")
  endif()
  set(tvx_target "$ENV{DESTDIR}${tvx_target}")
  message(STATUS "Installing: ${tvx_target}")
  configure_file("${source}" "${tvx_target}" @ONLY)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${tvx_target}")
endmacro()
