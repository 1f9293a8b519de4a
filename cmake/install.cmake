# Installs the headers (the project's, the generated and configured ones, with
# the schema files), the libraries with the start-up anchor their consumers
# compile, the CMake package zorv, whose zorv::client target is all a consumer
# links, and the pkg-config file zorv.pc.
include(CMakePackageConfigHelpers)

set(ZORV_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/zorv)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/zorv/ ${ZORV_GEN_DIR}/zorv/ ${ZORV_CONFIGURED_DIR}/zorv/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/zorv
        FILES_MATCHING PATTERN "*.h" PATTERN "*.proto")
install(FILES ${PROJECT_SOURCE_DIR}/zorv/proto/start_up_anchor.cc
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zorv)

get_property(zorv_libraries GLOBAL PROPERTY ZORV_LIBRARIES)
install(TARGETS ${zorv_libraries} EXPORT zorvTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(EXPORT zorvTargets NAMESPACE zorv:: DESTINATION ${ZORV_CMAKE_DIR})

# The package's components are its exported targets: client, api, ...
set(ZORV_COMPONENTS)
foreach(library ${zorv_libraries})
  get_target_property(export_name ${library} EXPORT_NAME)
  list(APPEND ZORV_COMPONENTS ${export_name})
endforeach()
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zorvConfig.cmake
                              INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
# 0.x releases: a consumer asking for 0.1 takes any 0.1.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvConfig.cmake ${PROJECT_BINARY_DIR}/zorvConfigVersion.cmake
        DESTINATION ${ZORV_CMAKE_DIR})

# zorv.pc links the libraries, each before those it needs (the reverse of the
# order they were made in: client first). Its own link options do what the
# start-up anchor does for CMake consumers: a static link keeps the start-up
# objects, a shared one keeps libzorv_api as needed under --as-needed.
get_target_property(zorv_library_type zorv_api TYPE)
set(ZORV_PC_LIBRARIES)
foreach(library ${zorv_libraries})
  set(ZORV_PC_LIBRARIES "-l${library} ${ZORV_PC_LIBRARIES}")
endforeach()
string(STRIP "${ZORV_PC_LIBRARIES}" ZORV_PC_LIBRARIES)
if(zorv_library_type STREQUAL "SHARED_LIBRARY")
  set(ZORV_PC_LIBS "-Wl,--push-state,--no-as-needed ${ZORV_PC_LIBRARIES} -Wl,--pop-state")
else()
  set(ZORV_PC_LIBS "-Wl,--undefined=zorv_proto_start_up_objects ${ZORV_PC_LIBRARIES}")
endif()
set(ZORV_PC_LIBS "${ZORV_PC_LIBS} -pthread")
foreach(kind LIBDIR INCLUDEDIR)
  set(ZORV_PC_${kind} ${CMAKE_INSTALL_${kind}})
  if(NOT IS_ABSOLUTE "${ZORV_PC_${kind}}")
    set(ZORV_PC_${kind} "\${prefix}/${ZORV_PC_${kind}}")
  endif()
endforeach()
# The prefix goes in at install time: the one installed to, which
# `cmake --install --prefix` may change.
set(ZORV_PC_PREFIX "@ZORV_PC_PREFIX@")
configure_file(${CMAKE_CURRENT_LIST_DIR}/zorv.pc.in ${PROJECT_BINARY_DIR}/zorv.pc.in @ONLY)
install(CODE "
  set(ZORV_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/zorv.pc.in\" \"${PROJECT_BINARY_DIR}/zorv.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/zorv.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
