// Writes PCM into a RIFF/WAVE file whose header gives the wave format the
// library reports; the sizes in the header are filled in by Finish.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>

#include "duruzuruz_ova.h"

class WavWriter {
public:
    // Creates the file and writes a header with empty sizes.
    bool Open(const std::string& path, const WAVEFORMATEX& format, std::string* error);
    // Appends PCM bytes; false once the file would outgrow what a WAV
    // header can count or the disk refuses.
    bool Write(const uint8_t* data, size_t length, std::string* error);
    // Writes the final sizes and closes the file.
    bool Finish(std::string* error);

    uint64_t dataBytes() const { return dataBytes_; }

private:
    std::ofstream file_;
    std::string path_;
    uint64_t dataBytes_ = 0;
};
