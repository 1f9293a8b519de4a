# Installs the headers (the project's, the generated and configured ones, with
# the schema files), the libraries with the start-up anchor their consumers
# compile, and the CMake package zorv, whose zorv::client target is all a
# consumer links.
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

configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/zorvConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/zorvConfig.cmake
                              INSTALL_DESTINATION ${ZORV_CMAKE_DIR})
# 0.x releases: a consumer asking for 0.1 takes any 0.1.x.
write_basic_package_version_file(${PROJECT_BINARY_DIR}/zorvConfigVersion.cmake
                                 COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/zorvConfig.cmake ${PROJECT_BINARY_DIR}/zorvConfigVersion.cmake
        DESTINATION ${ZORV_CMAKE_DIR})
