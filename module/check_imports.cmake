# Fails unless every file in FILES imports only DLLs that every 64-bit Windows (7 SP1 and later)
# has, and the module ships stripped. Run with -DOBJDUMP=... -DFILES=a;b -P check_imports.cmake.
#
# Running the module under Wine proves nothing here: Wine supplies DLLs that Windows does not
# (zlib1.dll among them), so the import table is read instead.
cmake_minimum_required(VERSION 3.20)
set(windows_dlls
  advapi32 bcrypt comctl32 comdlg32 crypt32 dwmapi gdi32 gdiplus imm32 kernel32 msimg32 msvcrt
  ntdll ole32 oleaut32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp winmm ws2_32)

if(NOT OBJDUMP OR NOT FILES)
  message(FATAL_ERROR "check_imports: OBJDUMP and FILES are needed")
endif()
set(problems "")
foreach(file IN LISTS FILES)
  if(NOT EXISTS "${file}")
    message(FATAL_ERROR "check_imports: ${file} does not exist")
  endif()
  execute_process(COMMAND ${OBJDUMP} -p "${file}" OUTPUT_VARIABLE dump RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "check_imports: ${OBJDUMP} -p failed on ${file}")
  endif()
  string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
  if(NOT lines)
    message(FATAL_ERROR "check_imports: no import table read from ${file}")
  endif()
  get_filename_component(name "${file}" NAME)
  set(imported "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^DLL Name: *" "" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" dll)
    list(APPEND imported "${dll}")
    string(REGEX REPLACE "\\.dll$" "" base "${dll}")
    if(NOT base IN_LIST windows_dlls)
      string(APPEND problems "${name} imports ${dll}, which Windows does not have\n")
    endif()
  endforeach()
  string(REPLACE ";" " " imported "${imported}")
  message(STATUS "${name}: ${imported}")
endforeach()

# The module (the first file) ships without debug sections or a symbol table; its debug
# information stays in the build tree.
list(GET FILES 0 module)
execute_process(COMMAND ${OBJDUMP} -h "${module}" OUTPUT_VARIABLE sections)
if(sections MATCHES "\\.debug_")
  string(APPEND problems "the module carries debug sections: it was not stripped\n")
endif()
execute_process(COMMAND ${OBJDUMP} -t "${module}" OUTPUT_VARIABLE symbols)
if(symbols MATCHES "\\[ *[0-9]+\\]\\(sec")
  string(APPEND problems "the module carries a symbol table: it was not stripped\n")
endif()

if(problems)
  message(FATAL_ERROR "${problems}")
endif()
