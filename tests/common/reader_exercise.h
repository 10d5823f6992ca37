// Plays a recording through the reader exports as a player does and checks
// every answer against the rules that hold whatever the file holds: results
// are 0 or 1, only the first frame record is written, a payload lies wholly
// inside the reader's buffer (every byte is read, so AddressSanitizer sees an
// overrun), a picture's length matches its size, a failed open leaves the
// handle alone. Used by the reader fuzzer and the robustness tests; it needs
// no test framework.
#pragma once

#include <cstdint>
#include <string>

#include "duruzuruz_ova.h"

class ReaderExercise {
public:
    // Opens path (channel nChn); false when the open failed, which is an
    // answer, not a fault.
    bool Open(const std::string& path, int nChn = 1);
    // Reads until a read fails or nMaxReads frames came; answers the count.
    int Read(int nMaxReads);
    // The information exports, each into a fresh record.
    void ReadRecords();
    // Seeks to a time given as a fraction of the file's span from its start
    // (0 the start, 0.5 the middle, above 1 past the end); true when it moved.
    bool SeekTo(double dFraction);
    bool SeekBegin();
    // Key-frame steps in one direction until one fails or nSteps were made.
    void Step(bool bForward, int nSteps);
    void Close();

    // Open, records, read to the end, rewind; seek to the middle, reads and
    // nSteps key-frame steps each way; seek to the start, steps back then on;
    // seek past the end, reads and steps on; close. A step back probes 200
    // microseconds at a time, so its cost grows with the distance to the key
    // frame before.
    void PlayThrough(const std::string& path, int nMaxReads, int nSteps = 2);

    ZAZAVO_HANDLE handle() const { return handle_; }
    // The first rule that did not hold, "" while all held.
    const std::string& fault() const { return fault_; }

private:
    void Fail(const std::string& what);
    template <typename Operation>
    int ReadOnce(const char* szWhat, Operation operation);
    void CheckFrame(const char* szWhat, const FrameInfo& frame);

    ZAZAVO_HANDLE handle_ = nullptr;
    std::string fault_;
};
