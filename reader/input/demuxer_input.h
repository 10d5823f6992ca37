// The bytes a reader reads (one file, or memory), handed to the demuxer
// through IO callbacks. A name is therefore always a local file, never an
// FFmpeg URL ("pipe:", "concat:", "http://" ...), and only a regular file is
// opened, without ever waiting on the opening.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "reader/ffmpeg_ptr.h"
#include "reader/flv/flv_tag_patcher.h"
#include "reader/input/input_source.h"

// Bytes the demuxer asks for at a time when it plays a file (a few pages),
// and when it only reads a file's information (the header and the first
// packets, which a small buffer reads without reading ahead).
constexpr int kPlayIoBufferSize = 65536;
constexpr int kInfoIoBufferSize = 4096;

class CDemuxerInput {
public:
    CDemuxerInput() = default;
    CDemuxerInput(const CDemuxerInput&) = delete;
    CDemuxerInput& operator=(const CDemuxerInput&) = delete;

    // Opens the file and notes its identity; false for anything that is not a
    // regular file that can be read.
    bool Open(const char* szPath);
    // Reads the given bytes instead; false when their size is unknown.
    bool Open(std::unique_ptr<CInputSource> source);
    void Close();
    bool IsOpen() const { return m_source != nullptr; }
    // Lifts the bound of a source that bounds its reads (the information
    // opening's): the whole file may be read once.
    void AllowWholeRead() {
        if (m_source != nullptr) m_source->AllowWholeRead();
    }

    // A new IO context that reads the open input from its start, nBufferSize
    // bytes at a time. It must go before this object does.
    IoContextPtr NewIoContext(int nBufferSize);

    // Identity of the file as it was opened; nullopt when none is open.
    const std::optional<platform::FileIdentity>& Identity() const { return m_identity; }
    // Bytes read from the file since it was opened.
    uint64_t BytesRead() const { return m_nBytesRead; }
    // Reads made of the file since it was opened.
    uint64_t ReadCount() const { return m_nReads; }
    // Where the file's data ends: its size, or, for a file whose tail is
    // filled with zeros (a recorder's preallocated file), where the zeros
    // begin. The demuxer sees the file end there.
    int64_t DataEnd() const { return m_nDataEnd; }

    // Reads up to nBytes that end where the data ends into *pBytes and answers
    // the file position of the first; -1 when they cannot be read. The
    // demuxer's reading position is kept. The last tail read (up to
    // kMaxKeptTail bytes) is kept: the demuxer sent into it reads it from
    // memory, so the end of a file is read from the disk once.
    int64_t ReadTail(int64_t nBytes, std::vector<uint8_t>* pBytes);
    // Reads up to the first nBytes of the data and answers how many were
    // read. The demuxer's reading position is kept, and so are the bytes:
    // the demuxer reads them from memory.
    size_t ReadHead(uint8_t* pBytes, size_t nBytes);
    // Reads up to nBytes at nPosition, before where the data ends, and
    // answers how many were read; the demuxer's reading position is kept.
    size_t ReadAt(int64_t nPosition, uint8_t* pBytes, size_t nBytes);
    // The byte at nPosition as the file holds it (the demuxer gets enhanced
    // FLV tags rewritten); false when it cannot be read.
    bool ReadFileByte(int64_t nPosition, uint8_t* pByte);
    // The demuxer was handed enhanced FLV tags since the last IO context was
    // made.
    bool SawEnhancedFlvTag() const { return m_patcher.SawEnhancedTag(); }

private:
    static constexpr int64_t kMaxKeptTail = 1048576;

    bool ReadTailFromFile(int64_t nFrom, int64_t nTo, std::vector<uint8_t>* pBytes);
    size_t ReadFully(int64_t nPosition, uint8_t* pBytes, size_t nBytes);
    bool FlvTagEndsBefore(int64_t nData, int64_t nZeros);
    bool FlvTagEndsAt(int64_t nEnd, uint32_t nTrailer);
    void KeepTail(int64_t nFrom, const std::vector<uint8_t>& bytes);
    int ReadKept(uint8_t* pBuffer, int nSize);
    int64_t FindDataEnd();
    bool IsZeroBlock(int64_t nPosition, std::vector<uint8_t>* pBlock = nullptr);
    void NoteRead(int64_t nBytes) {
        m_nBytesRead += static_cast<uint64_t>(nBytes);
        ++m_nReads;
    }
    int ReadData(uint8_t* pBuffer, int nSize);
    static int ReadPacket(void* pOpaque, uint8_t* pBuffer, int nSize);
    static int64_t SeekPacket(void* pOpaque, int64_t nOffset, int nWhence);

    std::unique_ptr<CInputSource> m_source;
    std::optional<platform::FileIdentity> m_identity;
    int64_t m_nPosition = 0;
    int64_t m_nDataEnd = 0;
    uint64_t m_nBytesRead = 0;
    uint64_t m_nReads = 0;
    // The kept tail and its file position (-1: none), and the kept head.
    // Reads are made at the demuxer's position, which the file itself does
    // not keep.
    std::vector<uint8_t> m_keptTail;
    int64_t m_nKeptTailStart = -1;
    std::vector<uint8_t> m_keptHead;
    CFlvTagPatcher m_patcher{[this](int64_t nPosition, uint8_t* pBytes, size_t nBytes) {
        return nPosition < 0 || nPosition >= m_nDataEnd
                   ? 0
                   : ReadFully(nPosition, pBytes,
                               std::min<size_t>(nBytes, static_cast<size_t>(m_nDataEnd - nPosition)));
    }};
};

// Sets up a format context that reads through such an IO context so that a
// demuxer that would open further streams by name (playlists, concatenation
// scripts, references to other files) opens none; ppOptions are the options
// of avformat_open_input.
void RefuseNestedOpens(AVFormatContext* pFormat, AVDictionary** ppOptions);
