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
    # A user's build adds -Wno-error at the end: its commands are CI's plus one option, which CI's own
    # build of the program tells ccache to ignore, so that build takes CI's objects from the cache.
    target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-missing-field-initializers)
    if(NOT ZENTU_WERROR)
        target_compile_options(${target} PRIVATE -Wno-error)
    endif()
    target_compile_definitions(${target} PUBLIC QT_NO_KEYWORDS QT_USE_QSTRINGBUILDER
        QT_NO_CAST_FROM_BYTEARRAY)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "EXECUTABLE")
        if(target STREQUAL "zentu_platform" OR target STREQUAL "zentu_core")
            # What the model sources include most (counted over src/ without ui/ folders).
            target_precompile_headers(${target} PRIVATE
                <QtCore/QString> <QtCore/QByteArray> <QtCore/QStringList> <QtCore/QUuid> <QtCore/QUrl>
                <QtCore/QDateTime> <QtCore/QFileInfo> <QtCore/QDir> <QtCore/QJsonObject>
                <QtCore/QJsonArray> <QtCore/QJsonDocument> <QtCore/QObject>
                <algorithm> <cmath> <functional> <memory> <mutex> <optional> <vector>)
        elseif(target STREQUAL "zentu_ui")
            # What the views include most (counted over the ui/ folders and src/App).
            target_precompile_headers(${target} PRIVATE
                <QtWidgets/QWidget> <QtWidgets/QApplication> <QtWidgets/QLabel> <QtWidgets/QLineEdit>
                <QtGui/QPainter> <QtGui/QPainterPath> <QtGui/QColor> <QtGui/QMouseEvent> <QtGui/QKeyEvent>
                <QtCore/QPointer> <QtCore/QString> <QtCore/QTimer>
                <algorithm> <cmath> <functional> <memory> <optional> <vector>)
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
    # Unity batches (release and ci profiles): the sources of one target are compiled ZENTU_UNITY_BATCH_SIZE at a
    # time in name order, so a batch holds neighbours from one folder. A file whose file-local names
    # clash with a neighbour's is taken out with SKIP_UNITY_BUILD_INCLUSION (see docs/ARCHITECTURE.md).
    # -Wsubobject-linkage (GCC only) is meant for headers; in a batch every source counts as one.
    if(ZENTU_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZENTU_UNITY_BATCH_SIZE})
        target_compile_options(${target} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
endfunction()

# One precompiled header for every test and benchmark target: GoogleTest, gmock, Qt Test, Qt Widgets
# and the Qt Core types the tests use, compiled once in zentu_test_pch and reused by every target
# (when ZENTU_TEST_PCH is on: not with unity batches, see CMakeLists.txt).
# GCC accepts a precompiled header only where the macros it tests are defined alike, so every test and
# benchmark target links zentu_test_settings: the same Qt modules (and so the same QT_*_LIB macros) and
# the GoogleTest settings, model tests and benchmarks included. A mismatch fails the build
# (-Winvalid-pch with -Werror) instead of silently parsing everything again.
function(zentu_add_test_pch)
    find_package(GTest REQUIRED)
    # Qt Test defines each target's own build and source folder (for QFINDTESTDATA, which no test uses);
    # one value for all keeps the precompiled header valid in every target.
    set_property(TARGET Qt6::Test PROPERTY INTERFACE_COMPILE_DEFINITIONS QT_TESTLIB_LIB
        "QT_TESTCASE_BUILDDIR=\"${CMAKE_BINARY_DIR}\"" "QT_TESTCASE_SOURCEDIR=\"${CMAKE_SOURCE_DIR}\"")
    add_library(zentu_test_settings INTERFACE)
    target_link_libraries(zentu_test_settings INTERFACE Qt6::Widgets Qt6::Svg Qt6::Test GTest::gtest GTest::gmock)
    if(NOT ZENTU_TEST_PCH)
        return()
    endif()
    add_library(zentu_test_pch OBJECT "${CMAKE_SOURCE_DIR}/cmake/TestPch.cpp")
    target_link_libraries(zentu_test_pch PRIVATE zentu_core zentu_test_settings)
    target_precompile_headers(zentu_test_pch PRIVATE
        <gtest/gtest.h> <gmock/gmock.h> <QtTest/QTest> <QtTest/QSignalSpy>
        <QtCore/QString> <QtCore/QByteArray> <QtCore/QList> <QtCore/QHash> <QtCore/QUuid>
        <QtCore/QDateTime> <QtCore/QJsonObject> <QtCore/QJsonArray> <QtCore/QJsonDocument>
        <QtCore/QObject> <QtCore/QTimer> <QtCore/QDir> <QtCore/QFile> <QtCore/QFileInfo>
        <QtCore/QTemporaryDir> <QtCore/QCoreApplication> <QtCore/QElapsedTimer>
        <QtWidgets/QWidget> <QtWidgets/QApplication> <QtGui/QPainter> <QtGui/QColor> <QtGui/QImage>
        <cmath> <functional> <memory> <optional> <vector>)
    zentu_configure_target(zentu_test_pch)
    set_target_properties(zentu_test_pch PROPERTIES AUTOMOC OFF AUTORCC OFF UNITY_BUILD OFF)
endfunction()

# Settings of a test or benchmark target (or a test support library): no moc, the shared precompiled
# header when it is on, and the larger unity batches of the tests (headers are parsed once per batch).
function(zentu_use_test_pch target)
    target_link_libraries(${target} PUBLIC zentu_test_settings)
    # No test or benchmark declares a Q_OBJECT class (they connect lambdas), so none runs moc: each
    # moc step would cost a compiler start and a scan of every source. A test that needs one turns it
    # back on for its own target.
    set_target_properties(${target} PROPERTIES AUTOMOC OFF)
    if(ZENTU_UNITY)
        set_target_properties(${target} PROPERTIES UNITY_BUILD_BATCH_SIZE ${ZENTU_TEST_UNITY_BATCH_SIZE})
    endif()
    if(NOT ZENTU_TEST_PCH)
        return()
    endif()
    target_precompile_headers(${target} REUSE_FROM zentu_test_pch)
endfunction()
