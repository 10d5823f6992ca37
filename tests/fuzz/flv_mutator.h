// Mutation that knows FLV: the fuzzer's input is taken apart into its header
// and tags where it parses as FLV, and one thing the reader looks at is
// changed (a tag's type, size, time, codec, key flag, packet type, a byte of
// a configuration record or of the metadata, a trailer, the tail cut or
// zeroed, tags dropped, doubled or swapped). Inputs that do not parse get
// libFuzzer's byte mutation. Targets that read recordings install it with
// DZO_FLV_MUTATOR().
#pragma once

#include <cstddef>
#include <cstdint>

size_t MutateFlv(uint8_t* pData, size_t nSize, size_t nMaxSize, unsigned int nSeed);
// Tags of the first input up to a point followed by tags of the second from
// a point: a recording that changes codec, time base or stream in the middle.
size_t CrossOverFlv(const uint8_t* pData1, size_t nSize1, const uint8_t* pData2, size_t nSize2, uint8_t* pOut,
                    size_t nMaxOutSize, unsigned int nSeed);

#define DZO_FLV_MUTATOR()                                                                                          \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* pData, size_t nSize, size_t nMaxSize, unsigned int nSeed) { \
        return MutateFlv(pData, nSize, nMaxSize, nSeed);                                                           \
    }                                                                                                              \
    extern "C" size_t LLVMFuzzerCustomCrossOver(const uint8_t* pData1, size_t nSize1, const uint8_t* pData2,       \
                                                size_t nSize2, uint8_t* pOut, size_t nMaxOutSize,                  \
                                                unsigned int nSeed) {                                              \
        return CrossOverFlv(pData1, nSize1, pData2, nSize2, pOut, nMaxOutSize, nSeed);                             \
    }
