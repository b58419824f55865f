# Installs the deliverables, the layer's libraries, their headers and a CMake package, so that a
# host finds them with find_package(Kz) and links Kz::kzcipher and the others.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KZ_INSTALL_TARGETS kzrtl kzbase kzsyscrypto kzcipher kzdesktop kzhtml kzmailcore
    kzwidgetsvcl kzwidgetsfmx kzmailvcl kzmailfmx kzwebviewvcl kzwebviewfmx)
set(KZ_PRESENT_TARGETS "")
foreach(target ${KZ_INSTALL_TARGETS})
  if(TARGET ${target})
    list(APPEND KZ_PRESENT_TARGETS ${target})
    # Libraries find each other beside themselves, wherever the prefix is moved.
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
  endif()
endforeach()

install(TARGETS ${KZ_PRESENT_TARGETS} EXPORT KzTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# Public headers: the layer's include folders, and each suite folder's headers under kz/<folder>.
foreach(layer rtl kzbase desktop html kzmailcore)
  if(EXISTS ${CMAKE_SOURCE_DIR}/platform/${layer}/include)
    install(DIRECTORY ${CMAKE_SOURCE_DIR}/platform/${layer}/include/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
  endif()
endforeach()
# The cryptography modules keep one public header each; their folders hold the library's own.
file(GLOB KZ_CRYPT_HEADERS ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/crypt/*.h)
install(FILES ${KZ_CRYPT_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kz/crypt)
foreach(folder mapi controls browser)
  set(dir ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/${folder})
  if(EXISTS ${dir})
    install(DIRECTORY ${dir}/ DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/kz/${folder} FILES_MATCHING PATTERN "*.h")
  endif()
endforeach()

install(EXPORT KzTargets NAMESPACE Kz:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kz)
file(WRITE ${CMAKE_BINARY_DIR}/KzConfig.cmake.in
     "@PACKAGE_INIT@\ninclude(\"\${CMAKE_CURRENT_LIST_DIR}/KzTargets.cmake\")\n")
configure_package_config_file(${CMAKE_BINARY_DIR}/KzConfig.cmake.in ${CMAKE_BINARY_DIR}/KzConfig.cmake
                              INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kz)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/KzConfigVersion.cmake COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/KzConfig.cmake ${CMAKE_BINARY_DIR}/KzConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/Kz)
