# How the build spends less time: the libraries compile in unity batches, the
# Qt and QCoro headers are precompiled once per library and once for all test
# programs, debug information is line tables only, and lld links when present.
# Each can be turned off to compare or to debug.

option(TUNEVO_UNITY "Compile each library in batches of 8 sources (unity build)" ON)
option(TUNEVO_PCH "Precompile the Qt and QCoro headers" ON)
option(TUNEVO_FULL_DEBUG_INFO "Full debug information (-g) instead of line tables (-g1)" OFF)
option(TUNEVO_LLD "Link with lld when it is installed" ON)

if(NOT TUNEVO_FULL_DEBUG_INFO)
  # Line tables are all a backtrace or a sanitizer report needs; full debug
  # information doubles the compile and link time of these Qt-heavy sources.
  foreach(config DEBUG RELWITHDEBINFO)
    string(REGEX REPLACE "(^| )-g( |$)" "\\1-g1\\2" CMAKE_CXX_FLAGS_${config} "${CMAKE_CXX_FLAGS_${config}}")
  endforeach()
endif()

if(TUNEVO_LLD)
  find_program(TUNEVO_LLD_PROGRAM ld.lld)
  if(TUNEVO_LLD_PROGRAM)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

if(TUNEVO_PCH)
  # A precompiled header that a target cannot use (other macros) is a lost speed-up, not an error: say so.
  add_compile_options(-Winvalid-pch)
endif()

# The headers nearly every source of the core (and so of every target) includes.
set(TUNEVO_PCH_CORE
    <QObject> <QString> <QStringList> <QByteArray> <QList> <QVector> <QTimer> <QPointer>
    <QFile> <QDir> <QCoreApplication> <QCoroTask> <QCoroTimer>
    <optional> <functional> <memory> <array> <vector> <algorithm>)
set(TUNEVO_PCH_GUI
    <QWidget> <QApplication> <QLabel> <QPushButton> <QLineEdit> <QCheckBox> <QMdiArea> <QMdiSubWindow>
    <QAction> <QTableView> <QVBoxLayout> <QPainter>)
set(TUNEVO_PCH_TEST <QTest> <QSignalSpy> <QTemporaryDir>)

# tunevo_speed_up_library(TARGET [GUI]): unity batches and precompiled headers for a library.
function(tunevo_speed_up_library target)
  cmake_parse_arguments(S "GUI" "" "" ${ARGN})
  if(TUNEVO_UNITY)
    set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # GCC takes a source included by a batch for a header and warns about its
    # file-local types in coroutine frames; in a batch that is what they are.
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(TUNEVO_PCH)
    set(headers ${TUNEVO_PCH_CORE})
    if(S_GUI)
      list(APPEND headers ${TUNEVO_PCH_GUI})
    endif()
    target_precompile_headers(${target} PRIVATE ${headers})
  endif()
endfunction()

# tunevo_no_unity(TARGET SOURCE...): sources of TARGET whose file-local names
# clash with a neighbour's in a batch; they compile on their own.
function(tunevo_no_unity target)
  list(TRANSFORM ARGN PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  set_source_files_properties(${ARGN} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

# Qt's test library gives every test program its own source and build folder
# as macros (for QFINDTESTDATA, which no test uses). Different macros would
# keep the test programs from sharing one precompiled header.
if(TUNEVO_PCH AND TARGET Qt6::Test)
  get_target_property(test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
  list(FILTER test_definitions EXCLUDE REGEX "^QT_TESTCASE_")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${test_definitions}")
endif()

# tunevo_share_pch(TARGET HOST): TARGET uses HOST's precompiled header.
function(tunevo_share_pch target host)
  if(TUNEVO_PCH)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()
