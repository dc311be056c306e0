# SPDX-License-Identifier: GPL-3.0-or-later
# Precompiled headers. Every source here includes a dozen Qt headers, which
# take most of its compile time; there are over a hundred small targets
# (one per test), so a header set is precompiled once per build and reused.
#
# A precompiled header is only taken by a compile with the same options: gcc
# and clang both refuse one made as position-independent code for a library
# (-fPIC) in a program (-fPIE), and clang also refuses one whose command line
# defines a macro that the user's does not, or defines it otherwise. So each
# set comes from a donor target of its own, built with no more than the
# options every user shares (kestrun_build_options, the Qt modules' macros),
# once as a library and once as a program:
#   core     Qt Core and the standard library: everything here
#   widgets  the same and Qt Widgets: what links kestrun_widgets
# QTest stays out: what it defines depends on the Qt modules linked and on
# the test's folder (QTEST_MAIN, QT_TESTCASE_BUILDDIR).
#
# clang-tidy lints the sources without them (scripts/check-tidy.sh), so a
# file of src/ or server/ that relies on the shared set for an include of
# its own still fails the suite.
option(KESTRUN_PCH "Precompile the Qt and standard headers shared by every target" ON)

set(KESTRUN_PCH_CORE_HEADERS
    <algorithm> <array> <atomic> <chrono> <cmath> <cstdint> <cstring> <functional> <memory>
    <mutex> <optional> <string> <thread> <utility> <vector>
    <QByteArray> <QCoreApplication> <QDateTime> <QDir> <QElapsedTimer> <QFile> <QFileInfo>
    <QHash> <QJsonArray> <QJsonDocument> <QJsonObject> <QList> <QObject> <QPointer>
    <QSettings> <QString> <QStringList> <QTemporaryDir> <QThread> <QTimer> <QVariant>)
set(KESTRUN_PCH_WIDGETS_HEADERS ${KESTRUN_PCH_CORE_HEADERS}
    <QApplication> <QCheckBox> <QComboBox> <QDial> <QGroupBox> <QHBoxLayout> <QLabel>
    <QLineEdit> <QMessageBox> <QPushButton> <QTabWidget> <QTextEdit> <QVBoxLayout> <QWidget>)

if(KESTRUN_PCH)
    foreach(set core widgets)
        string(TOUPPER ${set} SET)
        if(set STREQUAL "core")
            set(qt Qt6::Core)
        else()
            set(qt Qt6::Widgets)
        endif()
        add_library(kestrun_pch_${set}_lib STATIC ${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp)
        add_executable(kestrun_pch_${set}_exe ${CMAKE_CURRENT_LIST_DIR}/pch_donor.cpp)
        foreach(kind lib exe)
            target_link_libraries(kestrun_pch_${set}_${kind} PRIVATE ${qt} kestrun_build_options)
            target_precompile_headers(kestrun_pch_${set}_${kind} PRIVATE ${KESTRUN_PCH_${SET}_HEADERS})
            set_target_properties(kestrun_pch_${set}_${kind} PROPERTIES
                RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/pch
                ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/pch)
        endforeach()
    endforeach()
endif()

# kestrun_precompile(TARGET [WIDGETS|OWN]): TARGET takes the core set, or
# with WIDGETS the widgets set (it must link Qt6::Widgets then). TARGET must
# link kestrun_build_options. OWN precompiles the core set for TARGET alone,
# for a library whose options differ from everyone else's (kestrun_io is
# compiled with SDL's -D_DEFAULT_SOURCE, which changes the C library's
# headers).
function(kestrun_precompile target)
    if(NOT KESTRUN_PCH)
        return()
    endif()
    if("OWN" IN_LIST ARGN)
        target_precompile_headers(${target} PRIVATE ${KESTRUN_PCH_CORE_HEADERS})
        return()
    endif()
    set(set core)
    if("WIDGETS" IN_LIST ARGN)
        set(set widgets)
    endif()
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
        set(kind exe)
    else()
        set(kind lib)
    endif()
    target_precompile_headers(${target} REUSE_FROM kestrun_pch_${set}_${kind})
endfunction()
