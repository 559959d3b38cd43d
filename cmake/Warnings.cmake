# Warnings for our own code, as an interface target that each target links.
add_library(nasscout_warnings INTERFACE)
target_compile_options(nasscout_warnings INTERFACE
  $<$<COMPILE_LANG_AND_ID:CXX,GNU,Clang>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wformat=2>
  $<$<COMPILE_LANG_AND_ID:C,GNU,Clang>:-Wall -Wextra>)
option(NASSCOUT_WERROR "Treat warnings as errors" OFF)
if(NASSCOUT_WERROR)
  target_compile_options(nasscout_warnings INTERFACE -Werror)
endif()
