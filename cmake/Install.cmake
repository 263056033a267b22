# `cmake --install` lays out the product alone in one program folder, as the
# program expects it: the program, the libraries it links and loads next to
# it (found through $ORIGIN), the room-switch program `roomhop` it starts
# from its own folder, the record player `reelview`, the updater, the
# whiteboard's document converter and printer companion, the
# language files, the skins and the default main ini (the user's own once it
# exists). No test program, helper or output. Included after every subsystem
# folder.
set(VELMORA_PRODUCT_TARGETS velmora roomhop reelview
    velkernel velnet velgdi veldisplay veluser velmedia
    confcore avengine parcelnet screenlink slatepad tapewrite tapeplay wmvexport
    deskshare update patchstub deskbind weblaunch printerinstall VelmoraConvert velmora-printpages)
# They are built with the installed search path, $ORIGIN alone: build/bin
# holds them all too. Otherwise CMake pads the build tree's path for the
# rewrite at install, and the padding's empty entry means the working folder.
set_target_properties(${VELMORA_PRODUCT_TARGETS} PROPERTIES BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS ${VELMORA_PRODUCT_TARGETS} RUNTIME DESTINATION . LIBRARY DESTINATION .)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/Lng DESTINATION .)
install(DIRECTORY ${CMAKE_BINARY_DIR}/bin/skins DESTINATION . PATTERN ".generated" EXCLUDE)
install(FILES ${CMAKE_SOURCE_DIR}/resources/Velmora.ini DESTINATION . PERMISSIONS OWNER_READ OWNER_WRITE)

# The installed folder holds exactly the product and logs in to the demo
# conference headless.
add_test(NAME product_install
         COMMAND bash ${CMAKE_SOURCE_DIR}/tests/install/product_install.sh ${CMAKE_BINARY_DIR}
                 ${CMAKE_SOURCE_DIR}/resources/demo/scenario.ini $<TARGET_FILE:velmora-demo-servers>)
velmora_test_timeout(product_install 300)
