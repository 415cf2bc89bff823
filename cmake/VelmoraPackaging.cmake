# Debian packages, made with `cpack -G DEB` in the build folder:
#   velmora-cli  the batch program, its manual pages and bash completion
#                (no Qt Widgets, no WebEngine);
#   velmora      the window, its help, desktop entry, AppStream data, icons
#                and manual pages.
# Each package's dependencies are what dpkg-shlibdeps finds its programs
# linked against.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "The Velmora developers")
set(CPACK_PACKAGE_CONTACT "The Velmora developers <maintainers@velmora.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Lists a folder's files as a link page, sheets or a text list")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)
set(CPACK_OUTPUT_FILE_PREFIX packages)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL cli)
if(VELMORA_WITH_UI)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(CPACK_DEBIAN_CLI_PACKAGE_NAME velmora-cli)
set(CPACK_COMPONENT_CLI_DESCRIPTION "Lists a folder's files from a shell
velmora-cli writes the files of a folder tree that match a file-name pattern,
and optionally lie inside a window of file ages, as an HTML page of links, a
plain text list or spreadsheet sheets, and copies them into another folder.")

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME velmora)
set(CPACK_DEBIAN_WINDOW_PACKAGE_SUGGESTS "velmora-cli, libreoffice-calc")
set(CPACK_COMPONENT_WINDOW_DESCRIPTION "Lists a folder's files as a link page, sheets or a text list
Velmora is a desktop window with a Japanese interface that lists a folder's
files as an HTML page of links, sheets in LibreOffice Calc or a text list,
and copies what was listed into another folder.")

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
