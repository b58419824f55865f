# kzcipher: the cryptography library. It links the run-time and base libraries only and reaches
# the system's cryptographic services by loading them at run time. Its objects are built once: for
# the library, and for the tests of what it keeps inside (kz_add_internal_test).
set(KZ_CRYPT_DIR ${CMAKE_SOURCE_DIR}/source/ComponentSets/Components/crypt)
file(GLOB_RECURSE KZ_CIPHER_SOURCES CONFIGURE_DEPENDS ${KZ_CRYPT_DIR}/*.cpp)
add_library(kzcipher_objects OBJECT ${KZ_CIPHER_SOURCES})
set_target_properties(kzcipher_objects PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(kzcipher_objects PUBLIC $<BUILD_INTERFACE:${KZ_CRYPT_DIR}>
                                                   $<TARGET_PROPERTY:kzbase_objects,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(kzcipher_objects PUBLIC kzrtl)
kz_add_resource(TARGET kzcipher_objects NAME NTSTATUSLIST TYPE RCDATA FILE ${KZ_CRYPT_DIR}/data/ntstatus.txt CRLF)
add_library(kzcipher SHARED $<TARGET_OBJECTS:kzcipher_objects>)
target_include_directories(kzcipher PUBLIC $<BUILD_INTERFACE:${KZ_CRYPT_DIR}> $<INSTALL_INTERFACE:include/kz/crypt>)
target_link_libraries(kzcipher PUBLIC kzbase kzrtl)
if(TARGET kzsyscrypto)
  # The layer's library is loaded at run time, from beside kzcipher.
  add_dependencies(kzcipher kzsyscrypto)
endif()
# Blowfish is computed here; its block loop gains from the stronger optimisation.
set_source_files_properties(${KZ_CRYPT_DIR}/uKzBlowfish/Cipher.cpp PROPERTIES COMPILE_OPTIONS "-O3")
