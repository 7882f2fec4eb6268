# QUILLORY_SANITIZE=ON builds every target (ours, the server, the tests) with AddressSanitizer and
# UndefinedBehaviorSanitizer. Undefined behaviour aborts at its first report instead of printing and
# going on, so a test that meets it fails; frame pointers stay so the reports show whole stacks.
# scripts/test-asan configures it (through the "asan" preset) and runs the suite with the options and
# suppressions in cmake/sanitizers/.
option(QUILLORY_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(QUILLORY_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
