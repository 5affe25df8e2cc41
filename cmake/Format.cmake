# SPDX-License-Identifier: GPL-3.0-or-later
find_program(CLANG_FORMAT clang-format)
if(CLANG_FORMAT)
  set(_format_dirs src host tools tests bench)
  set(_format_globs)
  foreach(d IN LISTS _format_dirs)
    list(APPEND _format_globs ${CMAKE_SOURCE_DIR}/${d}/*.h ${CMAKE_SOURCE_DIR}/${d}/*.cpp)
  endforeach()
  file(GLOB_RECURSE _format_files CONFIGURE_DEPENDS ${_format_globs})
  add_custom_target(format COMMAND ${CLANG_FORMAT} -i ${_format_files} COMMENT "Formatting sources")
  add_custom_target(format-check COMMAND ${CLANG_FORMAT} --dry-run --Werror ${_format_files}
    COMMENT "Checking formatting")
endif()
