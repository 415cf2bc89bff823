# Debian packages, made with `cpack -G DEB` in the build folder:
#   velmora-cli  the batch program, its manual pages, its shell completions
#                and the live-Calc module (no Qt Widgets, no WebEngine);
#   velmora      the window, its help, desktop entry, AppStream data, icons
#                and manual pages.
# Each package's dependencies are what dpkg-shlibdeps finds its programs
# linked against, and each has its copyright file and changelog in
# share/doc/<package>. Everything lies below the packaging prefix (/usr):
# the module is found relative to the program.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <maintainers@velmora.invalid>")
# No summary of the project's own: cpack would put it before each package's
# description, as the same synopsis for both.
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(VELMORA_WITH_UI)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME velmora-cli)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION utils)
set(CPACK_COMPONENT_CLI_DESCRIPTION "list a folder's files as a link page, sheets or a text list
velmora-cli writes the files of a folder, or of a folder and every folder
below it, that match a file-name pattern and, optionally, were last modified
within a window of days, as an HTML page of links, a plain text list (UTF-8
or CP932) or spreadsheet sheets: a workbook file, or sheets in a running
LibreOffice Calc. It also copies what was listed into another folder.
Its messages are in Japanese.
This package also holds the module through which velmora-cli and the
velmora window use LibreOffice Calc; the office itself is only suggested.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SECTION x11)
# The window's font list asks for IPA P Gothic first; without any Japanese
# font every text of the window would be an empty box. Qt's platform plugins
# (only recommended by Qt's own packages) are what draws on a display.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "fonts-ipafont-gothic | fonts-noto-cjk, qt6-qpa-plugins")
# velmora-cli holds the live-Calc module that the window's sheet rows load,
# built with the window; Qt's Japanese texts for its own dialogs; xdg-open
# for the pages and folders opened on the desktop.
set(CPACK_DEBIAN_WINDOW_PACKAGE_RECOMMENDS
    "velmora-cli (= ${PROJECT_VERSION}), qt6-translations-l10n, xdg-utils")
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "libreoffice-calc")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "desktop window that lists a folder's files, in Japanese
Velmora is a desktop window with a Japanese interface. It lists the files of
a folder, or of a folder and every folder below it, that match a file-name
pattern and, optionally, were last modified within a window of days, as an
HTML page of links shown in the window, as sheets in LibreOffice Calc or a
workbook file, or as a text list that can be saved; and it copies what was
listed into another folder.
The sheets in LibreOffice Calc need the module in the velmora-cli package.")

# The copyright file and the changelog of each package. The changelog's first
# entry is the version being built.
file(STRINGS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog velmora_changelog_head LIMIT_COUNT 1)
if(NOT velmora_changelog_head MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "cmake/debian/changelog starts with \"${velmora_changelog_head}\": "
                      "add an entry for version ${PROJECT_VERSION}")
endif()
find_program(GZIP gzip REQUIRED)
set(velmora_changelog_gz ${PROJECT_BINARY_DIR}/debian/changelog.gz)
add_custom_command(OUTPUT ${velmora_changelog_gz}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/debian
  COMMAND ${GZIP} -9 -n -c ${CMAKE_CURRENT_LIST_DIR}/debian/changelog > ${velmora_changelog_gz}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/debian/changelog)
add_custom_target(velmora_changelog ALL DEPENDS ${velmora_changelog_gz})
foreach(component ${CPACK_COMPONENTS_ALL})
  string(TOUPPER ${component} upper)
  set(doc_dir ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_${upper}_PACKAGE_NAME})
  install(FILES ${CMAKE_CURRENT_LIST_DIR}/debian/copyright ${velmora_changelog_gz}
          DESTINATION ${doc_dir} COMPONENT ${component})
endforeach()

# The office. While the Calc layer is linked into velmora-cli, dpkg-shlibdeps
# makes the LibreOffice libraries hard dependencies of velmora-cli. A layer
# that the program loads only for a sheet command is named as a loaded module
#   set_property(GLOBAL APPEND PROPERTY VELMORA_LOADED_MODULES <target>)
# and installed with COMPONENT cli. Then velmora-cli's dependencies come
# from the program alone (dpkg-shlibdeps on it at cpack time, without the
# modules), and the package only suggests the office.
get_property(loaded_modules GLOBAL PROPERTY VELMORA_LOADED_MODULES)
if(loaded_modules)
  set(CPACK_DEBIAN_CLI_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_CLI_PACKAGE_SUGGESTS "libreoffice-calc")
  file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/VelmoraCPackProject.cmake CONTENT [=[
# Read by cpack: velmora-cli's dependencies from dpkg-shlibdeps on the
# program alone, so that a loaded module adds none.
set(velmora_shlibdeps_dir "${CPACK_PACKAGE_DIRECTORY}/_CPack_Packages/velmora-shlibdeps")
file(MAKE_DIRECTORY "${velmora_shlibdeps_dir}/debian")
file(WRITE "${velmora_shlibdeps_dir}/debian/control"
     "Source: velmora\n\nPackage: velmora-cli\nArchitecture: any\n")
execute_process(
  COMMAND dpkg-shlibdeps -O "-e$<TARGET_FILE:velmora-cli>"
  WORKING_DIRECTORY "${velmora_shlibdeps_dir}"
  OUTPUT_VARIABLE velmora_shlibs RESULT_VARIABLE velmora_status ERROR_VARIABLE velmora_error)
if(NOT velmora_status EQUAL 0)
  message(FATAL_ERROR "dpkg-shlibdeps on velmora-cli failed: ${velmora_error}")
endif()
string(REGEX REPLACE "^.*shlibs:Depends=([^\n]*).*$" "\\1" velmora_depends "${velmora_shlibs}")
set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "${velmora_depends}")
]=])
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/VelmoraCPackProject.cmake)
endif()

include(CPack)
