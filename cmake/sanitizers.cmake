# Builds everything, the project's code and its tests, with the sanitizers
# named in FWH_SANITIZE (for example "address,undefined"). Libraries that come
# from the system, GTK and WebKitGTK among them, stay uninstrumented; WebKit's
# web processes are its own programs and are not touched either.
set(FWH_SANITIZE "" CACHE STRING "Sanitizers to build with, as for -fsanitize= (empty: none)")

if(FWH_SANITIZE)
  # A report from UndefinedBehaviorSanitizer must fail the test that caused
  # it, not scroll past in its output; frame pointers give whole stacks.
  add_compile_options(-fsanitize=${FWH_SANITIZE} -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${FWH_SANITIZE})
endif()
