/*
 * Writes a canonical 44-byte WAVE header with zero sizes at Open, appends raw PCM through Write
 * while counting the bytes, and at Finish seeks back to patch the two size fields. Calls must go
 * Open, any number of Writes, then Finish.
 */
#include "zazavo/wav_writer.h"

#include <cstring>
#include <limits>

namespace {

constexpr uint32_t kHeaderSize = 44;
// The RIFF size field counts everything after its own 8 bytes.
constexpr uint64_t kMaxDataBytes = std::numeric_limits<uint32_t>::max() - (kHeaderSize - 8);

void PutLittleEndian(char* at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) at[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
}

void FillHeader(char (&header)[kHeaderSize], const WAVEFORMATEX& format, uint32_t dataBytes) {
    std::memcpy(header, "RIFF", 4);
    // For 32000 data bytes the RIFF size is 32000 + 44 - 8 = 32036.
    PutLittleEndian(header + 4, dataBytes + kHeaderSize - 8, 4);
    std::memcpy(header + 8, "WAVEfmt ", 8);
    // 16 is the length of the fmt chunk body, the 16 bytes from offset 20 up to 36.
    PutLittleEndian(header + 16, 16, 4);
    PutLittleEndian(header + 20, format.wFormatTag, 2);
    PutLittleEndian(header + 22, format.nChannels, 2);
    PutLittleEndian(header + 24, format.nSamplesPerSec, 4);
    PutLittleEndian(header + 28, format.nAvgBytesPerSec, 4);
    PutLittleEndian(header + 32, format.nBlockAlign, 2);
    PutLittleEndian(header + 34, format.wBitsPerSample, 2);
    std::memcpy(header + 36, "data", 4);
    PutLittleEndian(header + 40, dataBytes, 4);
}

}  // namespace

bool WavWriter::Open(const std::string& path, const WAVEFORMATEX& format, std::string* error) {
    path_ = path;
    file_.open(path, std::ios::binary | std::ios::trunc);
    char header[kHeaderSize];
    FillHeader(header, format, 0);
    if (!file_ || !file_.write(header, kHeaderSize)) {
        *error = "cannot write " + path + ": check that its folder exists and is writable";
        return false;
    }
    return true;
}

bool WavWriter::Write(const uint8_t* data, size_t length, std::string* error) {
    // The limit is checked before writing, so a refused block leaves the file and the count as
    // they were; it keeps the RIFF size, data plus 36, within 32 bits.
    if (dataBytes_ + length > kMaxDataBytes) {
        *error = path_ + " would exceed the 4 GiB a WAV file can hold: use --frames to read less";
        return false;
    }
    if (!file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(length))) {
        *error = "cannot write " + path_ + ": the disk may be full";
        return false;
    }
    dataBytes_ += length;
    return true;
}

bool WavWriter::Finish(std::string* error) {
    char sizes[4];
    PutLittleEndian(sizes, static_cast<uint32_t>(dataBytes_ + kHeaderSize - 8), 4);
    file_.seekp(4);
    file_.write(sizes, 4);
    PutLittleEndian(sizes, static_cast<uint32_t>(dataBytes_), 4);
    file_.seekp(40);
    file_.write(sizes, 4);
    file_.close();
    // The stream's failure state persists, so a failed seek, a failed patch write or a failed
    // close is reported here.
    if (!file_) {
        *error = "cannot finish " + path_ + ": the disk may be full";
        return false;
    }
    return true;
}
