# Compiler warnings and sanitizer switches shared by every target.
add_compile_options(-Wall -Wextra -Wpedantic)

if(BRS_SANITIZE AND BRS_TSAN)
    message(FATAL_ERROR "BRS_SANITIZE and BRS_TSAN cannot be combined")
endif()
if(BRS_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(BRS_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# libFuzzer targets need clang.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(BRS_HAVE_LIBFUZZER ON)
else()
    set(BRS_HAVE_LIBFUZZER OFF)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
    set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()
