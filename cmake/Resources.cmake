# The Qt resources of zelto_core.
#
# Compiled into the static library, a resource that no code references is
# dropped by the linker; so every resources/**/*.qrc goes into an object
# library whose objects each program and test links directly.
if(ZELTO_RESOURCE_FILES)
    add_library(zelto_resources OBJECT ${ZELTO_RESOURCE_FILES})
    set_target_properties(zelto_resources PROPERTIES AUTORCC ON AUTOMOC OFF)
    target_link_libraries(zelto_resources PRIVATE Qt6::Core)
    target_sources(zelto_core INTERFACE $<TARGET_OBJECTS:zelto_resources>)
endif()

# Resources that are not committed: the Lucide glyphs and their licence,
# taken from the lucide-static package that scripts/deps.sh installs.
include(${CMAKE_CURRENT_LIST_DIR}/LucideIcons.cmake)

set(ZELTO_DEPS_DIR "${CMAKE_SOURCE_DIR}/build-deps" CACHE PATH
    "Folder where scripts/deps.sh installs build-time packages (npm)")
set(ZELTO_LUCIDE_DIR "${ZELTO_DEPS_DIR}/node_modules/lucide-static")

set(_lucide_hint "run scripts/deps.sh (or `make deps`) to install it")
if(NOT EXISTS "${ZELTO_LUCIDE_DIR}/package.json")
    message(FATAL_ERROR
        "The Lucide icon package (npm lucide-static ${ZELTO_LUCIDE_VERSION}) is missing "
        "from ${ZELTO_LUCIDE_DIR}: ${_lucide_hint}.")
endif()
file(READ "${ZELTO_LUCIDE_DIR}/package.json" _lucide_package)
string(JSON _lucide_installed GET "${_lucide_package}" version)
if(NOT _lucide_installed STREQUAL ZELTO_LUCIDE_VERSION)
    message(FATAL_ERROR
        "lucide-static ${_lucide_installed} is installed in ${ZELTO_LUCIDE_DIR}, but the build "
        "pins ${ZELTO_LUCIDE_VERSION}: ${_lucide_hint}.")
endif()

set(_lucide_files "")
list(LENGTH ZELTO_LUCIDE_ICONS _lucide_length)
math(EXPR _lucide_last "${_lucide_length} - 1")
foreach(_index RANGE 0 ${_lucide_last} 2)
    math(EXPR _file_index "${_index} + 1")
    list(GET ZELTO_LUCIDE_ICONS ${_index} _case)
    list(GET ZELTO_LUCIDE_ICONS ${_file_index} _file)
    set(_svg "${ZELTO_LUCIDE_DIR}/icons/${_file}.svg")
    if(NOT EXISTS "${_svg}")
        message(FATAL_ERROR "lucide-static ${ZELTO_LUCIDE_VERSION} has no icon '${_file}' "
            "(for ${_case}); ${_svg} is missing.")
    endif()
    string(SUBSTRING "${_case}" 0 1 _first)
    string(TOUPPER "${_first}" _first)
    string(SUBSTRING "${_case}" 1 -1 _rest)
    set_source_files_properties("${_svg}" PROPERTIES
        QT_RESOURCE_ALIAS "ZELucide${_first}${_rest}.svg")
    list(APPEND _lucide_files "${_svg}")
endforeach()
list(LENGTH _lucide_files _lucide_count)
if(NOT _lucide_count EQUAL 32)
    message(FATAL_ERROR "Expected 32 Lucide icons, the table lists ${_lucide_count}.")
endif()

qt_add_resources(zelto_core zelto_lucide_icons PREFIX "/icons" FILES ${_lucide_files})

set_source_files_properties("${ZELTO_LUCIDE_DIR}/LICENSE" PROPERTIES
    QT_RESOURCE_ALIAS "Lucide-LICENSE.txt")
qt_add_resources(zelto_core zelto_lucide_licence PREFIX "/licenses"
    FILES "${ZELTO_LUCIDE_DIR}/LICENSE")

include(GNUInstallDirs)
install(FILES "${ZELTO_LUCIDE_DIR}/LICENSE"
    DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/zelto" RENAME "Lucide-LICENSE.txt")
