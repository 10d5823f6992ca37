// The bits of an H.264 or H.265 NAL unit's payload (RBSP): the emulation
// prevention bytes taken out, then read bit by bit and as Exp-Golomb codes,
// never past the bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A read past the end fails every later read.
class CBitReader {
public:
    explicit CBitReader(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    bool Ok() const { return m_bOk; }

    uint32_t Bits(int nCount) {
        uint32_t value = 0;
        for (int i = 0; i < nCount; ++i) value = (value << 1) | Bit();
        return value;
    }

    uint32_t Bit() {
        if (m_nBit >= m_bytes.size() * 8) {
            m_bOk = false;
            return 0;
        }
        const uint32_t bit = (m_bytes[m_nBit / 8] >> (7 - m_nBit % 8)) & 1u;
        ++m_nBit;
        return bit;
    }

    // Exp-Golomb codes of at most 31 leading zeros.
    uint32_t Ue() {
        int nZeros = 0;
        while (m_bOk && Bit() == 0) {
            if (++nZeros > 31) m_bOk = false;
        }
        if (!m_bOk) return 0;
        return ((1u << nZeros) - 1) + Bits(nZeros);
    }

    int32_t Se() {
        const uint32_t code = Ue();
        return (code & 1u) != 0 ? static_cast<int32_t>((code + 1) / 2) : -static_cast<int32_t>(code / 2);
    }

private:
    std::vector<uint8_t> m_bytes;
    size_t m_nBit = 0;
    bool m_bOk = true;
};

// The payload of the NAL unit of nLength bytes at pNal, past its one-byte
// header, without its emulation prevention bytes.
std::vector<uint8_t> UnescapedPayload(const uint8_t* pNal, size_t nLength);
