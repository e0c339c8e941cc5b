# What `cmake --install build [--prefix P]` puts where: the two programs into bin/, the library
# into lib/ with qtm.h and the headers it includes under include/qtm/ (as in src/, so that
# their includes resolve), a CMake package (find_package(qtm) gives qtm::qtm) and a pkg-config
# file that both find the tree wherever it was installed, and the manual page.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS qtmsolve qtmbigtable RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS qtm EXPORT qtmTargets ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
foreach(header qtm/qtm.h bigtable/bigtable.h coordcube/coordcube.h cubiecube/cubiecube.h
               flipslice/flipslice.h goal/goal.h halfturn/halfturn.h pruning/pruning.h
               search/search.h symmetry/symmetry.h)
  get_filename_component(dir ${header} DIRECTORY)
  if(dir STREQUAL "qtm")
    set(dir "")
  endif()
  install(FILES src/${header} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/qtm/${dir})
endforeach()

set(QTM_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/qtm)
install(EXPORT qtmTargets NAMESPACE qtm:: DESTINATION ${QTM_CMAKE_DIR})
configure_package_config_file(cmake/qtmConfig.cmake.in ${CMAKE_BINARY_DIR}/qtmConfig.cmake
                              INSTALL_DESTINATION ${QTM_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/qtmConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/qtmConfig.cmake ${CMAKE_BINARY_DIR}/qtmConfigVersion.cmake
        DESTINATION ${QTM_CMAKE_DIR})

configure_file(cmake/qtm.pc.in ${CMAKE_BINARY_DIR}/qtm.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qtm.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

configure_file(docs/qtmsolve.1 ${CMAKE_BINARY_DIR}/qtmsolve.1 @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/qtmsolve.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
