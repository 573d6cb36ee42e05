cmake_minimum_required(VERSION 3.25)
# Checks the built DLL: the seven exports under their plain names, and no DLL dependency beyond
# the ones every Windows has. Run as: cmake -DOBJDUMP=... -DDLL=... -P check_dll.cmake
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "objdump failed on ${DLL}")
endif()

set(exports get_api_verion get_plugin_info on_plugin_load on_plugin_unload on_drag_enter on_drag_over on_drop)
foreach(name ${exports})
  if(NOT dump MATCHES "\\][ \t]+${name}\n")
    message(FATAL_ERROR "export ${name} is missing or decorated")
  endif()
endforeach()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
set(allowed kernel32.dll user32.dll advapi32.dll ole32.dll oleaut32.dll shlwapi.dll msvcrt.dll gdi32.dll
    comctl32.dll comdlg32.dll shell32.dll uxtheme.dll)
foreach(line ${imports})
  string(REGEX REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  string(STRIP "${dll}" dll)
  if(NOT dll IN_LIST allowed AND NOT dll MATCHES "^api-ms-win-")
    message(FATAL_ERROR "korvex_4d.dll depends on ${dll}, which Windows does not ship")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
message(STATUS "seven plain exports; imports only Windows' own DLLs")
