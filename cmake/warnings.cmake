# Warnings on for the project's own code. They become errors with FWH_WERROR,
# which the test command and the CI presets turn on; a user building by hand
# with another compiler should not be stopped by a warning it adds.
option(FWH_WERROR "Treat warnings in the project's own code as errors" OFF)

function(fwh_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
  if(FWH_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
  # g++ 12 at -O3 (Release) reports a bogus overlap inside std::string's
  # assignment of short literals (GCC bug 105651); later releases do not.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()
