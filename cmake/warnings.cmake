# Every target of our own code builds with these warnings on, in every build; the code stays
# free of them with GCC and clang at every build type. KIT_WERROR (cmake/options.cmake) makes
# them errors.

function(kit_warnings target)
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
        -Wno-sign-conversion -Wnon-virtual-dtor -Wold-style-cast -Woverloaded-virtual)
    if(KIT_WERROR)
        target_compile_options(${target} PRIVATE -Werror)
    endif()
endfunction()
