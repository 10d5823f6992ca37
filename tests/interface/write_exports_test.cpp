/*
 * Calls all eight writing exports in turn, twice over, and expects 0 from every call, so repeated
 * calls are accepted too.
 */
#include <gtest/gtest.h>

#include "duruzuruz_ova.h"

TEST(WriteExports, AllAnswerZero) {
    using WriteExport = int (*)(void);
    const WriteExport exports[] = {ZAZAVO_Initialize,          ZAZAVO_UnInitialize,        ZAZAVO_InitWriteFile,
                                   ZAZAVO_WriteFileHeadParam,  ZAZAVO_WriteFileVideoParam, ZAZAVO_WriteFileAudioParam,
                                   ZAZAVO_WriteFileWriteFrame, ZAZAVO_WriteFileCloseFile};
    for (int round = 0; round < 2; ++round) {
        for (WriteExport call : exports) EXPECT_EQ(0, call());
    }
}
