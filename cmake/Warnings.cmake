# SPDX-License-Identifier: GPL-3.0-or-later
add_library(tumblewick_warnings INTERFACE)
target_compile_options(tumblewick_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough)
if(TUMBLEWICK_WERROR)
  target_compile_options(tumblewick_warnings INTERFACE -Werror)
endif()

if(TUMBLEWICK_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()

# Each folder's library links this so its own code gets the house warnings, not third-party code.
function(tumblewick_target target)
  target_link_libraries(${target} PRIVATE tumblewick_warnings)
endfunction()
