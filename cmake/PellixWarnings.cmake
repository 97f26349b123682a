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
