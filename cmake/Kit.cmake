# The release archive for host authors, one per architecture:
# kit/OrvaAdBlock-<version>-win32.zip (or -win64) in the build folder, made
# by the orva_kit target (part of the default build) through cmake --install
# of the "kit" component. Each shipped file has one install() below; a new
# program joins with its own install() and its target in ORVA_KIT_TARGETS.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  set(ORVA_KIT_NAME OrvaAdBlock-${PROJECT_VERSION}-win32)
else()
  set(ORVA_KIT_NAME OrvaAdBlock-${PROJECT_VERSION}-win64)
endif()
set(ORVA_KIT_DIR ${CMAKE_BINARY_DIR}/kit)
set(ORVA_KIT_ARCHIVE ${ORVA_KIT_DIR}/${ORVA_KIT_NAME}.zip)
set(ORVA_KIT_TARGETS OrvaAdBlock)
# The build stages the archive every time; its output need not list the
# plain files (install(TARGETS) still names the programs it copies).
set(CMAKE_INSTALL_MESSAGE NEVER)

install(TARGETS OrvaAdBlock RUNTIME DESTINATION bin COMPONENT kit ARCHIVE DESTINATION lib COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/OrvaAdBlock.h DESTINATION include COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/OrvaAdBlockC.h DESTINATION include COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/include/OrvaBlockReason.h DESTINATION include COMPONENT kit)
if(ORVA_EXPORTS_DEF)
  install(FILES ${ORVA_EXPORTS_DEF} DESTINATION lib COMPONENT kit)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/kit/README.md ${PROJECT_SOURCE_DIR}/kit/THIRD-PARTY-NOTICES.txt
        DESTINATION . COMPONENT kit)
install(FILES ${PROJECT_SOURCE_DIR}/kit/examples/host.c ${PROJECT_SOURCE_DIR}/kit/examples/OrvaAdBlock.cs
              ${PROJECT_SOURCE_DIR}/kit/examples/OrvaAdBlock.pas
        DESTINATION examples COMPONENT kit)
if(TARGET orva-rules)
  install(TARGETS orva-rules RUNTIME DESTINATION bin COMPONENT kit)
  list(APPEND ORVA_KIT_TARGETS orva-rules)
endif()
if(TARGET orva-selftest)
  install(TARGETS orva-selftest RUNTIME DESTINATION bin COMPONENT kit)
  list(APPEND ORVA_KIT_TARGETS orva-selftest)
endif()

# Staged afresh each time, so that nothing of an earlier build is packed.
add_custom_target(orva_kit ALL
  COMMAND ${CMAKE_COMMAND} -E remove_directory ${ORVA_KIT_DIR}
  COMMAND ${CMAKE_COMMAND} --install ${CMAKE_BINARY_DIR} --config $<CONFIG> --component kit
          --prefix ${ORVA_KIT_DIR}/${ORVA_KIT_NAME}
  COMMAND ${CMAKE_COMMAND} -E chdir ${ORVA_KIT_DIR} ${CMAKE_COMMAND} -E tar cf ${ORVA_KIT_ARCHIVE} --format=zip
          ${ORVA_KIT_NAME}
  BYPRODUCTS ${ORVA_KIT_ARCHIVE}
  COMMENT "Release archive ${ORVA_KIT_NAME}.zip"
  VERBATIM)
add_dependencies(orva_kit ${ORVA_KIT_TARGETS})
