# A build for the fuzzers (the fuzz preset): clang with libFuzzer, every
# object compiled for coverage, and the sanitizers on unless chosen otherwise.
option(FWH_FUZZ "Build only the fuzzers (needs clang with libFuzzer)" OFF)

if(FWH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FWH_FUZZ needs clang, which has libFuzzer; this is ${CMAKE_CXX_COMPILER_ID}")
  endif()
  if(NOT FWH_SANITIZE)
    set(FWH_SANITIZE "address,undefined" CACHE STRING "" FORCE)
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Clang 16 to 18 have the conditionally trivial special members that
# libstdc++ 12's <expected> needs, but still announce the older concepts
# level, behind which that header hides itself. Clang 19 announces it.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts> $<$<COMPILE_LANGUAGE:CXX>:-D__cpp_concepts=202002L>)
endif()
