// The wave format every reader reports: 8000 Hz mono signed 16-bit PCM, the
// form in which the reader delivers all sound.
#pragma once

#include <gtest/gtest.h>

#include "duruzuruz_ova.h"

inline void ExpectPcm8000Mono(const WAVEFORMATEX& wave) {
    EXPECT_EQ(1, wave.wFormatTag);
    EXPECT_EQ(1, wave.nChannels);
    EXPECT_EQ(8000u, wave.nSamplesPerSec);
    EXPECT_EQ(16000u, wave.nAvgBytesPerSec);
    EXPECT_EQ(2, wave.nBlockAlign);
    EXPECT_EQ(16, wave.wBitsPerSample);
    EXPECT_EQ(0, wave.cbSize);
}
