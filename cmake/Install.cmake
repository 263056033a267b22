# `cmake --install` lays out the product alone in one program folder, as the
# program expects it: the program, the libraries it links and loads next to
# it (found through $ORIGIN), the room-switch program `roomhop` it starts
# from its own folder, the record player `reelview`, the updater, the
# whiteboard's document converter, printer companion, print-service backend
# and printer description, the handler of
# velmora: links with its desktop entry (share/applications), the
# language files, the skins and the default main ini (the user's own once it
# exists). No test program, helper or output. Included after every subsystem
# folder.
set(VELMORA_PRODUCT_TARGETS velmora velmoraprogram roomhop reelview
    velkernel velnet velgdi veldisplay veluser velmedia
    confcore avengine parcelnet screenlink slatepad tapewrite tapeplay wmvexport
    deskshare update patchstub deskbind weblaunch velmora-weblaunch printerinstall VelmoraConvert velmora-printpages velmoraprint
    velweb_engine)
# They are built with the installed search path, $ORIGIN alone: build/bin
# holds them all too. Otherwise CMake pads the build tree's path for the
# rewrite at install, and the padding's empty entry means the working folder.
set_target_properties(${VELMORA_PRODUCT_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS ${VELMORA_PRODUCT_TARGETS} RUNTIME DESTINATION . LIBRARY DESTINATION .)
# The starter's tests read the run path of every program and library the
# build makes (test programs, helpers and the web engine's extensions
# included), listed one a line, and of every file `cmake --install` lays out.
function(_velmora_targets_below dir out)
  get_property(_found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(_subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(_sub ${_subdirs})
    _velmora_targets_below(${_sub} _more)
    list(APPEND _found ${_more})
  endforeach()
  set(${out} ${_found} PARENT_SCOPE)
endfunction()
_velmora_targets_below(${CMAKE_SOURCE_DIR} _all_targets)
set(_built "")
foreach(_t ${_all_targets})
  get_target_property(_type ${_t} TYPE)
  if(_type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
    list(APPEND _built "$<TARGET_FILE:${_t}>")
    if(NOT _t STREQUAL "velmora_start_tests")
      add_dependencies(velmora_start_tests ${_t})
    endif()
  endif()
endforeach()
string(JOIN "\n" _built ${_built})
file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/built-programs.txt CONTENT "${_built}\n")
target_compile_definitions(velmora_start_tests PRIVATE VELMORA_BUILT_PROGRAMS="${CMAKE_BINARY_DIR}/built-programs.txt"
                           VELMORA_BUILD_DIR="${CMAKE_BINARY_DIR}" VELMORA_CMAKE="${CMAKE_COMMAND}")
# The extension each web process loads, in the folder the engine names.
install(TARGETS velweb_pagelimit LIBRARY DESTINATION velweb-pages)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Lng DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/skins DESTINATION . PATTERN ".generated" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Velmora.ini DESTINATION . PERMISSIONS OWNER_READ OWNER_WRITE)
install(FILES ${CMAKE_SOURCE_DIR}/slatepad/convert/VelmoraPrinter.ppd DESTINATION .)
# The desktop entry of the link handler names the installed program, so it is
# written at install time, for the prefix given then. A prefix whose
# share/applications the desktop reads (/usr/local) makes it known to every
# user; `velmora-weblaunch --register` makes it this user's handler.
install(CODE [[
  set(_dir "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/share/applications")
  set(_exe "${CMAKE_INSTALL_PREFIX}/velmora-weblaunch")
  # The Exec word as the handler's --register writes it: "%" doubled, quoted
  # only where a reserved character needs it, then escaped as a string value.
  string(REPLACE "%" "%%" _exe "${_exe}")
  if(_exe MATCHES "[ \t\n\"'<>~|&;$*?#()`]" OR _exe MATCHES "[\\]")
    string(REPLACE "\\" "\\\\" _exe "${_exe}")
    string(REPLACE "\"" "\\\"" _exe "${_exe}")
    string(REPLACE "`" "\\`" _exe "${_exe}")
    string(REPLACE "$" "\\$" _exe "${_exe}")
    set(_exe "\"${_exe}\"")
  endif()
  string(REPLACE "\\" "\\\\" _exe "${_exe}")
  file(MAKE_DIRECTORY "${_dir}")
  file(WRITE "${_dir}/velmora-weblaunch.desktop"
       "[Desktop Entry]\nType=Application\nName=Velmora link\nComment=Starts Velmora from a link on a web page\n"
       "Exec=${_exe} %u\nTerminal=false\nNoDisplay=true\nMimeType=x-scheme-handler/velmora;\n")
  message(STATUS "Installing: ${_dir}/velmora-weblaunch.desktop")
]])

# Every library of the product opens with dlopen in a fresh process that did
# not link it (a host program, a script's foreign-function call), one test
# each.
add_executable(open_library ${CMAKE_SOURCE_DIR}/tests/install/open_library.cpp)
target_link_libraries(open_library PRIVATE velmora_own_folders)
velmora_test_helper(open_library)
foreach(_t ${VELMORA_PRODUCT_TARGETS})
  get_target_property(_type ${_t} TYPE)
  # The program's own library runs the program when opened: its starter
  # opens it at every start.
  if((_type STREQUAL "SHARED_LIBRARY" OR _type STREQUAL "MODULE_LIBRARY") AND NOT _t STREQUAL "velmoraprogram")
    add_test(NAME dlopen_${_t} COMMAND ${VELMORA_SANITIZED_RUN} $<TARGET_FILE:open_library> $<TARGET_FILE:${_t}>)
    velmora_test_folders(dlopen_${_t})
  endif()
endforeach()

# The installed folder holds exactly the product and logs in to the demo
# conference headless.
add_test(NAME product_install
         COMMAND ${VELMORA_SANITIZED_RUN} bash ${CMAKE_SOURCE_DIR}/tests/install/product_install.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR}/resources/demo/scenario.ini $<TARGET_FILE:velmora-demo-servers>)
velmora_test_timeout(product_install 300)
velmora_test_folders(product_install)

# The print service's backend copied out of the installed folder, run as the
# service runs it for a job, delivers the pages to a whiteboard.
add_test(NAME print_backend_install
         COMMAND ${VELMORA_SANITIZED_RUN} bash ${CMAKE_SOURCE_DIR}/tests/install/print_backend.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR} $<TARGET_FILE:print_receiver>)
velmora_test_timeout(print_backend_install 300)
velmora_test_folders(print_backend_install)

# Every test registered has a home, runtime folder and temporary folder of
# its own (velmora_test_folders).
add_test(NAME tests_own_folders
         COMMAND ${CMAKE_COMMAND} -DBUILD=${CMAKE_BINARY_DIR} -DCTEST=${CMAKE_CTEST_COMMAND}
                 -P ${CMAKE_SOURCE_DIR}/cmake/CheckTestFolders.cmake)
velmora_test_folders(tests_own_folders)
