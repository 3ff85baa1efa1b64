# Installs the built game into a scratch prefix and checks that every file lands where the
# desktop looks for it and that the files agree with each other.
#
# cmake -DBUILD_DIR=... -DPREFIX=... -DBINDIR=... -DLIBDIR=... -DDATADIR=... -DMANDIR=...
#     -DVERSION=... -P check_install.cmake

foreach(var IN ITEMS BUILD_DIR PREFIX BINDIR LIBDIR DATADIR MANDIR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=...")
  endif()
endforeach()

set(failures 0)
macro(fail text)
  message(SEND_ERROR "${text}")
  math(EXPR failures "${failures} + 1")
endmacro()

# A fresh install every time, and never into a DESTDIR left in the environment.
file(REMOVE_RECURSE "${PREFIX}")
unset(ENV{DESTDIR})
execute_process(
  COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${result}); is the build complete?")
endif()

set(bin "${PREFIX}/${BINDIR}")
set(apps "${PREFIX}/${DATADIR}/applications")
set(hicolor "${PREFIX}/${DATADIR}/icons/hicolor")
set(metainfo_dir "${PREFIX}/${DATADIR}/metainfo")

# The program: an ELF executable.
if(EXISTS "${bin}/kelvaro")
  file(READ "${bin}/kelvaro" magic LIMIT 4 HEX)
  if(NOT magic STREQUAL "7f454c46")
    fail("${bin}/kelvaro is not an ELF program")
  endif()
else()
  fail("no program at ${bin}/kelvaro")
endif()

# The game's library, in a folder of its own, which the installed program finds by itself
# wherever the tree is put.
set(library "${PREFIX}/${LIBDIR}/kelvaro/libkelvaro.so")
find_program(LDD ldd)
if(NOT EXISTS "${library}")
  fail("no library of the game at ${library}")
elseif(LDD AND EXISTS "${bin}/kelvaro")
  execute_process(COMMAND "${LDD}" "${bin}/kelvaro" OUTPUT_VARIABLE linked RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT linked MATCHES "libkelvaro\\.so => (/[^ ]+)")
    fail("the installed program does not find its library:\n${linked}")
  else()
    file(REAL_PATH "${CMAKE_MATCH_1}" found)
    file(REAL_PATH "${library}" wanted)
    if(NOT found STREQUAL wanted)
      fail("the installed program takes its library from ${found}, not from ${wanted}")
    endif()
  endif()
endif()

# The desktop entry: its command must be the installed program and its icon the installed icons.
set(desktop "${apps}/kelvaro.desktop")
if(NOT EXISTS "${desktop}")
  fail("no desktop entry at ${desktop}")
  set(icon_name kelvaro)
else()
  file(STRINGS "${desktop}" exec_lines REGEX "^Exec=")
  file(STRINGS "${desktop}" icon_lines REGEX "^Icon=")
  string(REGEX REPLACE "^Exec=([^ ]+).*" "\\1" exec_name "${exec_lines}")
  string(REGEX REPLACE "^Icon=" "" icon_name "${icon_lines}")
  if(NOT exec_name OR NOT EXISTS "${bin}/${exec_name}")
    fail("the desktop entry starts '${exec_name}', which is not installed in ${bin}")
  endif()
  if(NOT icon_name)
    fail("the desktop entry names no icon")
    set(icon_name kelvaro)
  endif()
  # A Russian desktop's menu shows the game in Russian; others keep the English texts.
  foreach(key Name GenericName Comment)
    file(STRINGS "${desktop}" english ENCODING UTF-8 REGEX "^${key}=.")
    file(STRINGS "${desktop}" russian ENCODING UTF-8 REGEX "^${key}\\[ru\\]=.")
    if(NOT english OR NOT russian)
      fail("the desktop entry lacks ${key} or ${key}[ru]")
    endif()
  endforeach()
endif()

# The theme icons: real PNGs of the size of their folder, with an alpha channel or a transparent
# colour, so that the icon has no box around it; and the scalable SVG.
foreach(size IN ITEMS 32 48 64)
  set(png "${hicolor}/${size}x${size}/apps/${icon_name}.png")
  if(NOT EXISTS "${png}")
    fail("no ${size}x${size} icon at ${png}")
    continue()
  endif()
  file(READ "${png}" head LIMIT 26 HEX)
  string(SUBSTRING "${head}" 0 16 signature)
  string(SUBSTRING "${head}" 24 8 first_chunk)
  if(NOT signature STREQUAL "89504e470d0a1a0a" OR NOT first_chunk STREQUAL "49484452")
    fail("${png} is not a PNG image")
    continue()
  endif()
  string(SUBSTRING "${head}" 32 8 width_hex)
  string(SUBSTRING "${head}" 40 8 height_hex)
  string(SUBSTRING "${head}" 50 2 colour_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  math(EXPR colour_type "0x${colour_hex}")
  if(NOT width EQUAL size OR NOT height EQUAL size)
    fail("${png} is ${width}x${height}, not ${size}x${size}")
  endif()
  if(NOT colour_type EQUAL 4 AND NOT colour_type EQUAL 6)
    file(READ "${png}" whole HEX)
    string(FIND "${whole}" "74524e53" trns) # "tRNS"
    if(trns EQUAL -1)
      fail("${png} has no transparency (PNG colour type ${colour_type}, no tRNS chunk)")
    endif()
  endif()
endforeach()

set(svg "${hicolor}/scalable/apps/${icon_name}.svg")
if(NOT EXISTS "${svg}")
  fail("no scalable icon at ${svg}")
else()
  file(READ "${svg}" svg_text)
  if(NOT svg_text MATCHES "<svg[^>]*viewBox=\"0 0 64 64\"")
    fail("${svg} is not the square 64-unit SVG icon")
  endif()
endif()

# The metainfo: exactly one file, named after its component id, pointing at the installed desktop
# entry and program, and describing the version being built.
file(GLOB metainfo_files "${metainfo_dir}/*")
list(LENGTH metainfo_files metainfo_count)
if(NOT metainfo_count EQUAL 1)
  fail("expected one metainfo file in ${metainfo_dir}, found ${metainfo_count}")
else()
  file(READ "${metainfo_files}" xml)
  get_filename_component(metainfo_name "${metainfo_files}" NAME)
  if(NOT xml MATCHES "<id>([^<]+)</id>")
    fail("${metainfo_name} has no component id")
  elseif(NOT metainfo_name STREQUAL "${CMAKE_MATCH_1}.metainfo.xml")
    fail("${metainfo_name} is not named after its id ${CMAKE_MATCH_1}")
  endif()
  if(NOT xml MATCHES "<name xml:lang=\"ru\">[^<]+</name>" OR
     NOT xml MATCHES "<summary xml:lang=\"ru\">[^<]+</summary>")
    fail("${metainfo_name} lacks the Russian name or summary")
  endif()
  if(NOT xml MATCHES "<launchable type=\"desktop-id\">([^<]+)</launchable>")
    fail("${metainfo_name} names no desktop entry")
  elseif(NOT EXISTS "${apps}/${CMAKE_MATCH_1}")
    fail("${metainfo_name} launches ${CMAKE_MATCH_1}, which is not installed in ${apps}")
  endif()
  if(NOT xml MATCHES "<binary>([^<]+)</binary>")
    fail("${metainfo_name} provides no program")
  elseif(NOT EXISTS "${bin}/${CMAKE_MATCH_1}")
    fail("${metainfo_name} provides ${CMAKE_MATCH_1}, which is not installed in ${bin}")
  endif()
  if(NOT xml MATCHES "<release version=\"([^\"]+)\"")
    fail("${metainfo_name} lists no release")
  elseif(NOT CMAKE_MATCH_1 STREQUAL VERSION)
    fail("the newest release in ${metainfo_name} is ${CMAKE_MATCH_1}, the project is ${VERSION}")
  endif()
endif()

# Nothing else: no build tools, test programs, libraries or headers in the package.
file(GLOB_RECURSE installed RELATIVE "${PREFIX}" "${PREFIX}/*")
list(SORT installed)
set(expected
  "${BINDIR}/kelvaro"
  "${LIBDIR}/kelvaro/libkelvaro.so"
  "${DATADIR}/applications/kelvaro.desktop"
  "${DATADIR}/icons/hicolor/32x32/apps/kelvaro.png"
  "${DATADIR}/icons/hicolor/48x48/apps/kelvaro.png"
  "${DATADIR}/icons/hicolor/64x64/apps/kelvaro.png"
  "${DATADIR}/icons/hicolor/scalable/apps/kelvaro.svg"
  "${DATADIR}/doc/kelvaro/changelog.gz"
  "${DATADIR}/doc/kelvaro/copyright"
  "${MANDIR}/man6/kelvaro.6.gz")
foreach(file IN LISTS metainfo_files)
  file(RELATIVE_PATH file "${PREFIX}" "${file}")
  list(APPEND expected "${file}")
endforeach()
set(extra ${installed})
list(REMOVE_ITEM extra ${expected})
if(extra)
  list(JOIN extra "\n  " extra)
  fail("files installed that the game does not need:\n  ${extra}")
endif()

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} problem(s) with the installed files in ${PREFIX}")
endif()
message(STATUS "The install in ${PREFIX} is complete and consistent.")
