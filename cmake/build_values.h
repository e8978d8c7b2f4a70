#pragma once
// Values that CMake knows and a few units need: where a test program finds
// the reference data, its fixtures, the source and build trees and the
// programs it runs, where the build tree's generated content lies, the
// updater's build stamp.
//
// They are defined in small files that CMake writes for each target (see
// `qm_build_values` in cmake/quillmere.cmake), not on the compile command of
// every unit: a path of one checkout on the command line would make every
// unit of the target compile anew in every other checkout, where a compiler
// cache could otherwise serve it. Each macro (QM_QMTOOL for
// qm_value_QM_QMTOOL, ...) is defined only for the targets given its value.

extern const char qm_value_QM_REFERENCE_DATA[];
extern const char qm_value_QM_TEST_INPUTS[];
extern const char qm_value_QM_BINARY_DIR[];
extern const char qm_value_QM_QMTOOL[];
extern const char qm_value_QM_QUILLMERE[];
extern const char qm_value_QM_MAKE_CONTENT[];
extern const char qm_value_QM_PRACTICE_SERVER[];
extern const char qm_value_QM_RUN_PRACTICE[];
extern const char qm_value_QM_BUILD_CONTENT_DIR[];
extern const char qm_value_QM_DEFAULT_CONTENT[];
extern const char qm_value_QM_SOURCE_DIR[];
extern const unsigned long long qm_value_QM_BUILD_STAMP;
