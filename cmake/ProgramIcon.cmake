# The program's icons, made at build time from resources/icon/tavirel.png by
# tools/icon_maker: TAVIREL_ICON_FILE (the Windows icon of the programs'
# resources and the setup), TAVIREL_WINDOW_ICON_SOURCE (the window's icon as PNG
# data, compiled into the interface) and the setup's side picture
# (setup_side.bmp beside the icon, for scripts/package-windows.sh).
set(TAVIREL_ICON_PICTURE ${PROJECT_SOURCE_DIR}/resources/icon/tavirel.png)
set(TAVIREL_ICON_DIR ${CMAKE_BINARY_DIR}/generated/icon)
set(TAVIREL_ICON_FILE ${TAVIREL_ICON_DIR}/tavirel.ico)
set(TAVIREL_WINDOW_ICON_SOURCE ${TAVIREL_ICON_DIR}/window_icon_pngs.cpp)
set(TAVIREL_SETUP_SIDE_PICTURE ${TAVIREL_ICON_DIR}/setup_side.bmp)
if(CMAKE_CROSSCOMPILING)
  # Built for the build machine, not the target: no toolchain file is handed on.
  include(ExternalProject)
  set(icon_maker_dir ${CMAKE_BINARY_DIR}/host/icon_maker)
  set(icon_maker ${icon_maker_dir}/icon_maker)
  ExternalProject_Add(icon_maker_host
    SOURCE_DIR ${PROJECT_SOURCE_DIR}/tools/icon_maker
    BINARY_DIR ${icon_maker_dir}
    CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${icon_maker})
  # Built again when its source changes (an external project's build step runs
  # only once otherwise).
  ExternalProject_Add_StepDependencies(icon_maker_host build ${PROJECT_SOURCE_DIR}/tools/icon_maker/main.cpp)
  set(icon_maker_depends icon_maker_host ${icon_maker})
else()
  add_subdirectory(${PROJECT_SOURCE_DIR}/tools/icon_maker ${CMAKE_BINARY_DIR}/tools/icon_maker)
  set(icon_maker $<TARGET_FILE:icon_maker>)
  set(icon_maker_depends icon_maker)
endif()
add_custom_command(OUTPUT ${TAVIREL_ICON_FILE} ${TAVIREL_WINDOW_ICON_SOURCE} ${TAVIREL_SETUP_SIDE_PICTURE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${TAVIREL_ICON_DIR}
  COMMAND ${icon_maker} ${TAVIREL_ICON_PICTURE} ${TAVIREL_ICON_FILE} ${TAVIREL_WINDOW_ICON_SOURCE}
          ${TAVIREL_SETUP_SIDE_PICTURE}
  DEPENDS ${TAVIREL_ICON_PICTURE} ${icon_maker_depends}
  COMMENT "Making the program's icons"
  VERBATIM)
add_custom_target(program_icons DEPENDS ${TAVIREL_ICON_FILE} ${TAVIREL_WINDOW_ICON_SOURCE}
                  ${TAVIREL_SETUP_SIDE_PICTURE})

# tavirel_program_resources(TARGET RC_FILE): TARGET's Windows resources
# (resources/windows/*.rc) find the icon, program.rc and the version header, are
# read as UTF-8, and are compiled again when the icon changes.
function(tavirel_program_resources target rc_file)
  target_include_directories(${target} PRIVATE $<$<COMPILE_LANGUAGE:RC>:${TAVIREL_ICON_DIR}>
                             $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/resources/windows>
                             $<$<COMPILE_LANGUAGE:RC>:${CMAKE_BINARY_DIR}/generated>)
  set_property(SOURCE ${rc_file} APPEND PROPERTY COMPILE_OPTIONS --codepage=65001)
  set_property(SOURCE ${rc_file} APPEND PROPERTY OBJECT_DEPENDS ${TAVIREL_ICON_FILE}
               ${PROJECT_SOURCE_DIR}/resources/windows/program.rc ${CMAKE_BINARY_DIR}/generated/tavirel/version.h)
  add_dependencies(${target} program_icons)
endfunction()
