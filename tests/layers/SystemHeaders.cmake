# Fails when a source of the given folders includes a header of the system: the core's only
# angle-bracket includes are the C++ standard library's (no extension) and the libraries it is
# built with. A POSIX or Win32 header (<unistd.h>, <sys/stat.h>, <windows.h>) belongs under
# platform/posix or platform/win32.
#   cmake -DROOT=<source folder> -DFOLDERS=<a;b;...> -P SystemHeaders.cmake
set(libraries "^(openssl/|sqlite3\\.h$|archive\\.h$|archive_entry\\.h$|nlohmann/|ZXing/)")
set(offending)
foreach(folder IN LISTS FOLDERS)
    file(GLOB_RECURSE sources ${ROOT}/${folder}/*.h ${ROOT}/${folder}/*.cpp)
    foreach(source IN LISTS sources)
        file(STRINGS ${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*<")
        foreach(line IN LISTS lines)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*<([^>]*)>.*$" "\\1" header "${line}")
            if(header MATCHES "\\." AND NOT header MATCHES "${libraries}")
                file(RELATIVE_PATH name ${ROOT} ${source})
                list(APPEND offending "${name}: <${header}>")
            endif()
        endforeach()
    endforeach()
endforeach()
if(offending)
    list(JOIN offending "\n  " text)
    message(FATAL_ERROR "System headers in the core:\n  ${text}")
endif()
