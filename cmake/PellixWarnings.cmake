# Shared compile settings: every target of the project links pellix_warnings.
add_library(pellix_warnings INTERFACE)
target_compile_options(pellix_warnings INTERFACE
  -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual)
target_compile_definitions(pellix_warnings INTERFACE
  QT_NO_URL_CAST_FROM_STRING QT_NO_NARROWING_CONVERSIONS_IN_CONNECT)
if(PELLIX_WERROR)
  target_compile_options(pellix_warnings INTERFACE -Werror)
endif()
if(PELLIX_SANITIZE)
  target_compile_options(pellix_warnings INTERFACE -fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer -fno-sanitize-recover=undefined,float-cast-overflow)
  target_link_options(pellix_warnings INTERFACE -fsanitize=address,undefined)
endif()
if(PELLIX_BUILD_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "PELLIX_BUILD_FUZZ needs clang (libFuzzer): configure with -DCMAKE_CXX_COMPILER=clang++")
  endif()
  # Every library gets the coverage hooks, so that the fuzzer sees the branches of the parsers it
  # drives; only the fuzz targets themselves link libFuzzer's main.
  target_compile_options(pellix_warnings INTERFACE -fsanitize=fuzzer-no-link,address,undefined
    -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(pellix_warnings INTERFACE -fsanitize=address,undefined)
endif()
