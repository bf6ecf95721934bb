# Derives the rest of the build-time configuration from the cache variables.

string(REGEX MATCH "^([a-z]+)://([^/:]+)(:[0-9]+)?$" _origin "${FWH_SERVICE_ORIGIN}")
if(NOT _origin)
  message(FATAL_ERROR "FWH_SERVICE_ORIGIN must be scheme://host[:port], got '${FWH_SERVICE_ORIGIN}'")
endif()
set(FWH_SERVICE_SCHEME "${CMAKE_MATCH_1}")
set(FWH_SERVICE_HOST "${CMAKE_MATCH_2}")
set(FWH_UPDATE_ENDPOINT "${FWH_SERVICE_ORIGIN}/desktop/latest.json")

string(LENGTH "${FWH_APP_IDENTIFIER}" _id_length)
if(NOT _id_length EQUAL 23)
  message(WARNING "FWH_APP_IDENTIFIER should be 23 characters long")
endif()

# The updater's insecure-transport switch is on only for a build whose
# service speaks plain http (the demo and test builds).
if(FWH_SERVICE_SCHEME STREQUAL "http")
  set(FWH_INSECURE_TRANSPORT_BOOL true)
else()
  set(FWH_INSECURE_TRANSPORT_BOOL false)
endif()

# Without a configured key, a development key pair is made in the build tree.
if(FWH_UPDATER_PUBKEY STREQUAL "")
  set(_key_dir "${CMAKE_BINARY_DIR}/dev-key")
  if(NOT EXISTS "${_key_dir}/fernwhistle.pub")
    find_program(MINISIGN minisign REQUIRED)
    file(MAKE_DIRECTORY "${_key_dir}")
    execute_process(
      COMMAND "${MINISIGN}" -G -W -p "${_key_dir}/fernwhistle.pub" -s "${_key_dir}/fernwhistle.key"
      RESULT_VARIABLE _key_result OUTPUT_QUIET ERROR_QUIET)
    if(NOT _key_result EQUAL 0)
      message(FATAL_ERROR "minisign could not make a development key pair")
    endif()
  endif()
  execute_process(COMMAND base64 -w0 "${_key_dir}/fernwhistle.pub" OUTPUT_VARIABLE _pub_b64)
  string(REGEX REPLACE "=+$" "" FWH_EFFECTIVE_PUBKEY "${_pub_b64}")
  set(FWH_DEV_KEY_DIR "${_key_dir}")
  message(STATUS "Updater key: development key in ${_key_dir}")
else()
  set(FWH_EFFECTIVE_PUBKEY "${FWH_UPDATER_PUBKEY}")
endif()
