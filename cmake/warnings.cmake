# Warnings are errors for our own code; third-party code (GoogleTest) is built without these.
set(ZUK_WARNINGS -Wall -Wextra -Wshadow -Wno-unused-parameter -Werror)

# The engine and the modules run without exceptions and without RTTI.
set(ZUK_ENGINE_FLAGS -fno-exceptions -fno-rtti)

function(zuk_target_defaults target)
  target_compile_options(${target} PRIVATE ${ZUK_WARNINGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src
    ${PROJECT_BINARY_DIR}/generated)
endfunction()
