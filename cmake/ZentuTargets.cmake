# Helpers shared by the libraries, the tests and the benchmarks.

set(THREADS_PREFER_PTHREAD_FLAG ON)
find_package(Threads REQUIRED)

# Collects the .cpp and .h files below `dir` (headers are listed so that AUTOMOC always sees the
# Q_OBJECT ones, also when a rebuild picks up newly added files). EXCLUDE_UI drops every file under a ui/ folder, ONLY_UI keeps
# only those (src/App is added separately); the layer boundary is drawn by these two filters.
function(zentu_collect_sources out_var dir)
    cmake_parse_arguments(ARG "EXCLUDE_UI;ONLY_UI" "" "" ${ARGN})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS "${dir}/*.cpp" "${dir}/*.h")
    set(result)
    foreach(file IN LISTS found)
        file(RELATIVE_PATH rel "${dir}" "${file}")
        set(is_ui FALSE)
        if(rel MATCHES "(^|/)ui/")
            set(is_ui TRUE)
        endif()
        if(ARG_EXCLUDE_UI AND is_ui)
            continue()
        endif()
        if(ARG_ONLY_UI AND NOT is_ui)
            continue()
        endif()
        list(APPEND result "${file}")
    endforeach()
    set(${out_var} ${result} PARENT_SCOPE)
endfunction()

# Warnings, include roots, precompiled Qt headers and the optional unity build for one target of ours.
function(zentu_configure_target target)
    target_include_directories(${target} PUBLIC "${CMAKE_SOURCE_DIR}/src")
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
        QT_NO_CAST_FROM_BYTEARRAY)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
        if(target STREQUAL "zentu_platform" OR target STREQUAL "zentu_core")
            target_precompile_headers(${target} PRIVATE
                <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
                <QtCore/QDateTime> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
                <QtCore/QObject> <QtCore/QTimer> <functional> <memory> <optional> <vector>)
        elseif(target STREQUAL "zentu_ui")
            target_precompile_headers(${target} PRIVATE
                <QtWidgets/QWidget> <QtWidgets/QApplication> <QtGui/QPainter> <QtGui/QColor>
                <QtCore/QString> <QtCore/QUuid> <QtCore/QTimer> <functional> <memory> <optional> <vector>)
        endif()
    endif()
    # Rerun moc whenever the globbed file list changes: Ninja only reruns it when a file it already
    # scanned changes, so a new Q_OBJECT header would otherwise link without its moc output.
    get_target_property(target_sources ${target} SOURCES)
    string(REPLACE ";" "\n" source_list "${target_sources}")
    set(source_stamp "${CMAKE_BINARY_DIR}/source-lists/${target}.txt")
    set(previous_list "")
    if(EXISTS "${source_stamp}")
        file(READ "${source_stamp}" previous_list)
    endif()
    if(NOT previous_list STREQUAL source_list)
        file(WRITE "${source_stamp}" "${source_list}")
        file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    endif()
    if(ZENTU_UNITY_BUILD)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 16)
    endif()
endfunction()
