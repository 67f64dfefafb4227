# Writes host/module_key.h: the key of the build that the hosts' modules must share with the
# executables (host/common/host_module.h). It is the package's version, the compiler, and a hash
# of every header of host/ and platform/, the interfaces a module and an executable share: a
# module made from other headers is of another build, whatever its version says. Run at build
# time (host/CMakeLists.txt), so that a header changed since the last configure changes the key.
#
#   cmake -DROOT=<source> -DOUTPUT=<file> -DVERSION=<version> -DCOMPILER=<id and version>
#         -P module_key.cmake
file(GLOB_RECURSE headers RELATIVE ${ROOT} ${ROOT}/host/*.h ${ROOT}/platform/*.h)
list(SORT headers)
set(text "${VERSION} ${COMPILER}\n")
foreach(header ${headers})
    file(SHA256 ${ROOT}/${header} sum)
    string(APPEND text "${header} ${sum}\n")
endforeach()
string(SHA256 hash "${text}")
string(SUBSTRING ${hash} 0 16 hash)
set(content "// Made by cmake/module_key.cmake: the build key of the executables and their modules.
#pragma once

#define KIT_MODULE_BUILD_KEY \"${VERSION}-${hash}\"
")
# Written only when it changes, so that nothing is compiled again for an unchanged key.
set(old "")
if(EXISTS ${OUTPUT})
    file(READ ${OUTPUT} old)
endif()
if(NOT old STREQUAL content)
    file(WRITE ${OUTPUT} "${content}")
endif()
