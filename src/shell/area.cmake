# The shell: the bridge server (cpp-httplib, through http_gate), the automation bridge's
# WebSocket (Boost.Beast), the WebKitGTK window, and the interface files
# built by Vite and embedded Brotli-compressed through an .incbin.
pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1 gtk+-3.0)
find_package(Boost 1.74 REQUIRED)
target_link_libraries(sablemoor_shell PUBLIC PkgConfig::WEBKIT Boost::boost PkgConfig::BROTLI)

file(GLOB_RECURSE SABLEMOOR_UI_SOURCES CONFIGURE_DEPENDS
     ${CMAKE_SOURCE_DIR}/ui/src/* ${CMAKE_SOURCE_DIR}/ui/public/* ${CMAKE_SOURCE_DIR}/ui/docs/*)
set(SABLEMOOR_UI_PACK ${CMAKE_BINARY_DIR}/shell/sablemoor_ui.pack)
add_custom_command(
  OUTPUT ${SABLEMOOR_UI_PACK}
  COMMAND ${CMAKE_SOURCE_DIR}/ui/build.sh --pack ${SABLEMOOR_UI_PACK}
  DEPENDS ${SABLEMOOR_UI_SOURCES}
          ${CMAKE_SOURCE_DIR}/ui/index.html ${CMAKE_SOURCE_DIR}/ui/vite.config.js
          ${CMAKE_SOURCE_DIR}/ui/package.json ${CMAKE_SOURCE_DIR}/ui/package-lock.json
          ${CMAKE_SOURCE_DIR}/ui/build.sh ${CMAKE_SOURCE_DIR}/ui/scripts/pack.mjs
  COMMENT "Building the interface and packing ui/dist"
  USES_TERMINAL)
add_custom_target(sablemoor_ui_pack DEPENDS ${SABLEMOOR_UI_PACK})
add_dependencies(sablemoor_shell sablemoor_ui_pack)

set(SABLEMOOR_UI_PACK_ASM ${CMAKE_BINARY_DIR}/shell/ui_pack_blob.S)
configure_file(${CMAKE_CURRENT_LIST_DIR}/ui_pack_blob.S.in ${SABLEMOOR_UI_PACK_ASM} @ONLY)
target_sources(sablemoor_shell PRIVATE ${SABLEMOOR_UI_PACK_ASM})
set_source_files_properties(${SABLEMOOR_UI_PACK_ASM} PROPERTIES OBJECT_DEPENDS ${SABLEMOOR_UI_PACK})
