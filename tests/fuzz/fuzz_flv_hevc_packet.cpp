// The parser of codec-12 H.265 tags: a tag body split into packet type,
// offset and payload, the configuration record (hvcC) and the length-prefixed
// units of a coded packet, all from bytes held in a block of exactly their
// size. The first byte picks the NAL length size that the units are read
// with when the body is no record.
#include <cstdint>
#include <memory>

#include "fuzz/fuzz_text.h"
#include "reader/flv/flv_hevc_packet.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    const int nChosenLengthSize = (pData[0] % 4) + 1;
    std::unique_ptr<uint8_t[]> body(new uint8_t[nSize - 1]);
    std::copy(pData + 1, pData + nSize, body.get());
    const size_t nBody = nSize - 1;

    FlvHevcPacket packet{};
    if (SplitFlvHevcPacket(body.get(), nBody, &packet)) {
        FUZZ_CHECK(nBody >= 4);
        FUZZ_CHECK(packet.pPayload == body.get() + 4 && packet.nPayloadSize == nBody - 4);
        FUZZ_CHECK(static_cast<uint8_t>(packet.type) <= 2);
        FUZZ_CHECK(packet.nCompositionOffset >= -(1 << 23) && packet.nCompositionOffset < (1 << 23));
        int nLengthSize = 0;
        if (packet.type == FlvHevcPacketType::SequenceHeader &&
            CheckHevcConfigRecord(packet.pPayload, packet.nPayloadSize, &nLengthSize)) {
            FUZZ_CHECK(nLengthSize == 1 || nLengthSize == 2 || nLengthSize == 4);
        }
        CheckLengthPrefixedUnits(packet.pPayload, packet.nPayloadSize, nChosenLengthSize);
    }
    int nLengthSize = 0;
    if (CheckHevcConfigRecord(body.get(), nBody, &nLengthSize)) {
        FUZZ_CHECK(nLengthSize == 1 || nLengthSize == 2 || nLengthSize == 4);
        FUZZ_CHECK(nBody >= 23);
    }
    if (CheckLengthPrefixedUnits(body.get(), nBody, nChosenLengthSize)) {
        FUZZ_CHECK(nBody >= static_cast<size_t>(nChosenLengthSize) + 2);
    }
    return 0;
}
