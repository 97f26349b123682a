# Build-time settings: host names, pins and publisher details live here and in the generated
# header PellixBuildSettings.h, never as literals scattered through the code.
#
# PELLIX_LOOPBACK_SETTINGS switches the defaults to loopback values for the demo and the tests.
option(PELLIX_LOOPBACK_SETTINGS "Use loopback hosts (demo and test builds)" OFF)
option(PELLIX_DEV_TLS_HOSTS "Development aid: tolerate certificate errors for local and private hosts" OFF)
option(PELLIX_DEV_CAMERA "Development aid: presence-check frames from a video file or image sequence" OFF)

if(PELLIX_LOOPBACK_SETTINGS)
  set(_server "http://127.0.0.1:8765/index.php")
  set(_proctoring "http://127.0.0.1:8765/")
  # Loopback addresses that no other test uses, so that pinning is exercised on its own hosts.
  set(_pinned "127.0.0.3;127.0.0.4")
  set(_avatar "127.0.0.1;localhost")
  set(_site "https://127.0.0.1:8766")
else()
  set(_server "https://api.pellix.example/index.php")
  set(_proctoring "https://proctoring.pellix.example/")
  set(_pinned "api.pellix.example;proctoring.pellix.example")
  set(_avatar "pellix.example;www.pellix.example")
  set(_site "https://www.pellix.example")
endif()

set(PELLIX_SERVER_URL "${_server}" CACHE STRING "Built-in exam server URL")
set(PELLIX_PROCTORING_URL "${_proctoring}" CACHE STRING "Built-in proctoring service URL (its host is the proctoring allow-list's one entry)")
set(PELLIX_PINNED_HOSTS "${_pinned}" CACHE STRING "The two pinned host names, separated by ';'")
set(PELLIX_CERT_PINS "__pin1__;__pin2__;__pin3__;__pin4__;__pin5__;__pin6__;__pin7__" CACHE STRING
    "The seven SPKI SHA-256 pins (base64), separated by ';'; values beginning with '__' are placeholders")
set(PELLIX_AVATAR_HOSTS "${_avatar}" CACHE STRING "The two avatar host names, separated by ';'")
set(PELLIX_PUBLISHER_SITE "${_site}" CACHE STRING "Publisher web site base (scheme and host, no trailing slash)")
set(PELLIX_PUBLISHER_EMAIL "contact@pellix.example" CACHE STRING "Publisher contact e-mail")
set(PELLIX_PUBLISHER_IDENTITY "Pellix SAS — RCS Paris 000 000 000" CACHE STRING
    "Publisher legal identity and registration number, shown in the about dialog")

# Loopback builds pin two keys made at configure time (never kept in the repository), so the pinning
# tests can serve a leaf or an intermediate certificate carrying a configured pin. A pin list given
# on the command line wins.
if(PELLIX_LOOPBACK_SETTINGS AND PELLIX_CERT_PINS MATCHES "^__")
  set(PELLIX_TEST_PIN_KEY_DIR "${CMAKE_BINARY_DIR}/generated/test-pin-keys")
  file(MAKE_DIRECTORY "${PELLIX_TEST_PIN_KEY_DIR}")
  set(_test_pins "")
  foreach(_which leaf intermediate)
    set(_key "${PELLIX_TEST_PIN_KEY_DIR}/${_which}.key")
    if(NOT EXISTS "${_key}")
      execute_process(COMMAND openssl genpkey -algorithm EC -pkeyopt ec_paramgen_curve:prime256v1 -out "${_key}"
        RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    endif()
    execute_process(COMMAND openssl pkey -in "${_key}" -pubout -outform DER
      COMMAND openssl dgst -sha256 -binary
      COMMAND openssl base64 -A
      OUTPUT_VARIABLE _pin RESULT_VARIABLE _rc ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(_rc EQUAL 0 AND _pin MATCHES "=$")
      list(APPEND _test_pins "${_pin}")
    endif()
  endforeach()
  if(_test_pins)
    list(APPEND _test_pins "__pin3__" "__pin4__" "__pin5__" "__pin6__" "__pin7__")
    set(PELLIX_CERT_PINS "${_test_pins}")
  else()
    message(WARNING "openssl could not make the test pin keys: pinning tests will fail")
  endif()
endif()

if(PELLIX_DEV_TLS_HOSTS)
  set(PELLIX_DEV_TLS_HOSTS_VALUE true)
else()
  set(PELLIX_DEV_TLS_HOSTS_VALUE false)
endif()
if(PELLIX_DEV_CAMERA)
  set(PELLIX_DEV_CAMERA_VALUE true)
else()
  set(PELLIX_DEV_CAMERA_VALUE false)
endif()

# Turn a ';' list into a C++ initializer list of string literals.
function(pellix_cxx_string_list out_var list)
  set(items "")
  foreach(item IN LISTS list)
    string(APPEND items "QStringLiteral(\"${item}\"), ")
  endforeach()
  set(${out_var} "${items}" PARENT_SCOPE)
endfunction()
pellix_cxx_string_list(PELLIX_PINNED_HOSTS_CXX "${PELLIX_PINNED_HOSTS}")
pellix_cxx_string_list(PELLIX_CERT_PINS_CXX "${PELLIX_CERT_PINS}")
pellix_cxx_string_list(PELLIX_AVATAR_HOSTS_CXX "${PELLIX_AVATAR_HOSTS}")

set(PELLIX_GENERATED_DIR "${CMAKE_BINARY_DIR}/generated")
configure_file("${CMAKE_SOURCE_DIR}/cmake/PellixBuildSettings.h.in" "${PELLIX_GENERATED_DIR}/PellixBuildSettings.h" @ONLY)
