/*
 * Installs the log capture before any test runs.
 */
#include "LogRecorder.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    karvex::test::LogRecorder::install();
    return RUN_ALL_TESTS();
}
