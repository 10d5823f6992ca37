// Sequences of reader exports on the seed recordings: the first byte picks
// a recording, each further byte (with the one after it as argument) an
// export, as a host may call them in any order: reads, seeks to a time or
// to a key frame met before, steps both ways, rewinds, the information
// records, close and open again. After every call what a host relies on is
// checked: answers are 0 or 1, a frame fits its buffer and names a known
// type, a step delivers a key frame on the side of the position it asked
// for, a seek to a key frame's time delivers that key frame, no video frame
// read on from a seek, a step or a rewind is shown before the key frame
// reached, and decoded pictures come in the order of their times. A call
// that does not end is caught by the fuzzer's timeout.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <libavutil/log.h>
}

#include "duruzuruz_ova.h"
#include "fuzz/frame_check.h"
#include "fuzz/fuzz_text.h"
#include "reader/rec_file_cache.h"

namespace {

// The seed recordings, written once to a folder of this process.
std::vector<std::string> g_paths;
std::string g_folder;

void RemoveRecordings() {
    for (const std::string& path : g_paths) {
        unlink(path.c_str());
        rmdir(path.substr(0, path.rfind('/')).c_str());
    }
    rmdir(g_folder.c_str());
}

void WriteRecordings() {
    static const char* const kSeeds[] = {
        "h264_aac.flv", "h264_only.flv",          "h265_aac.flv",          "mpeg4_aac.flv", "mpeg4_then_h264_tags.flv",
        "aac_only.flv", "enhanced_hvc1_mp4a.flv", "enhanced_avc1_mp4a.flv"};
    for (const char* szBase : {"/dev/shm", "/tmp"}) {
        std::string pattern = std::string(szBase) + "/dzo_fuzz_ops_XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) continue;
        g_folder = pattern;
        break;
    }
    FUZZ_CHECK(!g_folder.empty());
    int nIndex = 0;
    for (const char* szSeed : kSeeds) {
        std::ifstream in(std::string(DZO_READER_SEEDS) + "/" + szSeed, std::ios::binary);
        FUZZ_CHECK(in.good());
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string folder = g_folder + "/" + std::to_string(nIndex++);
        FUZZ_CHECK(mkdir(folder.c_str(), 0700) == 0);
        g_paths.push_back(folder + "/02_1_0_0_2020010112300500.flv");
        std::ofstream out(g_paths.back(), std::ios::binary);
        out << bytes;
        FUZZ_CHECK(out.good());
    }
    std::atexit(RemoveRecordings);
}

bool IsResult(int64_t nResult) { return nResult == 0 || nResult == 1; }

class Session {
public:
    explicit Session(const std::string& path) : m_path(path) {}
    ~Session() {
        if (m_handle != nullptr) FUZZ_CHECK(ZAZAVO_FECloseFile(m_handle) == 0);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Open() {
        ZAZAVO_HANDLE handle = nullptr;
        const int nResult = ZAZAVO_FEOpenFile(m_path.c_str(), 1, 0, 0, 0, &handle);
        FUZZ_CHECK(IsResult(nResult));
        if (nResult != 0) return false;
        FUZZ_CHECK(handle != nullptr);
        m_handle = handle;
        OpenFileInfo info{};
        FUZZ_CHECK(ZAZAVO_FEGetFileInfo(m_handle, &info) == 0);
        m_nStart = info.nStartTime;
        m_nEnd = info.nEndTime;
        m_bOriginKnown = false;
        m_bTimesFromSeek = false;
        return true;
    }

    void Run(uint8_t nOp, uint8_t nArg) {
        switch (nOp % 9) {
            case 0:
                Read(1 + nArg % 32);
                break;
            case 1:
                SeekTo(TimeAt(nArg));
                break;
            case 2:
                Step(true);
                break;
            case 3:
                Step(false);
                break;
            case 4:
                Rewind();
                break;
            case 5:
                Records();
                break;
            case 6:
                Reopen();
                break;
            case 7:
                SeekToKey(nArg);
                break;
            default:
                Read(1);
                break;
        }
    }

private:
    // A time in the recording's span (nArg 0 to 199), or around and beyond it.
    uint64_t TimeAt(uint8_t nArg) const {
        const uint64_t nSpan = m_nEnd > m_nStart ? m_nEnd - m_nStart : 0;
        if (nArg < 200) return m_nStart + nSpan * nArg / 200;
        static const uint64_t kOthers[] = {0, 1, UINT64_MAX, uint64_t{INT64_MAX}, uint64_t{INT64_MAX} + 1};
        if (nArg < 205) return kOthers[nArg - 200];
        return m_nEnd + static_cast<uint64_t>(nArg - 205) * 40000 - 400000;
    }

    // One read: false at the end.
    bool ReadOne(FrameInfo* pFrame) {
        const int nResult = ZAZAVO_FEReadFrame(m_handle, pFrame, nullptr);
        FUZZ_CHECK(IsResult(nResult));
        if (nResult != 0) return false;
        CheckDeliveredFrame(*pFrame);
        m_nOrigin = pFrame->nTimeStamp;
        m_bOriginKnown = true;
        if (IsVideoFrame(*pFrame) && pFrame->nDataLen > 0) {
            if (IsKeyFrame(*pFrame)) NoteKey(pFrame->nTimeStamp);
            if (m_bTimesFromSeek) FUZZ_CHECK(pFrame->nTimeStamp >= m_nFloor);
            // Pictures come in presentation order; coded frames in decode
            // order, each with its presentation time.
            if (pFrame->nFrameType >= ZAZAVO_FRAME_PICTURE_KEY) {
                if (m_bPictureSeen) FUZZ_CHECK(pFrame->nTimeStamp >= m_nLastPicture);
                m_nLastPicture = pFrame->nTimeStamp;
                m_bPictureSeen = true;
            }
        }
        return true;
    }

    void Read(int nFrames) {
        for (int i = 0; i < nFrames; ++i) {
            FrameInfo frame{};
            if (!ReadOne(&frame)) return;
        }
    }

    void SeekTo(uint64_t nTime) {
        const int nResult = ZAZAVO_FESeekIFrame(m_handle, nTime);
        FUZZ_CHECK(IsResult(nResult));
        if (nResult != 0) return;
        m_nOrigin = nTime;
        m_bOriginKnown = true;
        StartTimes(nTime);
    }

    // A seek to a key frame's time delivers that key frame as the first
    // video frame with a payload.
    void SeekToKey(uint8_t nArg) {
        if (m_keys.empty()) return;
        const uint64_t nKey = m_keys[nArg % m_keys.size()];
        const int64_t nPts = ZAZAVO_FESeekIFrameAndGetPts(m_handle, static_cast<int64_t>(nKey));
        FUZZ_CHECK(nPts == static_cast<int64_t>(nKey) || nPts == 0);
        if (nPts == 0) return;
        m_nOrigin = nKey;
        m_bOriginKnown = true;
        StartTimes(nKey);
        for (int i = 0; i < 64; ++i) {
            FrameInfo frame{};
            FUZZ_CHECK(ReadOne(&frame));
            if (!IsVideoFrame(frame) || frame.nDataLen == 0) continue;
            FUZZ_CHECK(IsKeyFrame(frame) && frame.nTimeStamp == nKey);
            return;
        }
    }

    void Step(bool bForward) {
        FrameInfo frame{};
        const int nResult = bForward ? ZAZAVO_FEForwardIFrame(m_handle, &frame, nullptr)
                                     : ZAZAVO_FEBackwardIFrame(m_handle, &frame, nullptr);
        FUZZ_CHECK(IsResult(nResult));
        if (nResult != 0) return;
        CheckDeliveredFrame(frame);
        FUZZ_CHECK(IsVideoFrame(frame) && IsKeyFrame(frame));
        if (m_bOriginKnown) FUZZ_CHECK(bForward ? frame.nTimeStamp > m_nOrigin : frame.nTimeStamp < m_nOrigin);
        NoteKey(frame.nTimeStamp);
        m_nOrigin = frame.nTimeStamp;
        m_bOriginKnown = true;
        StartTimes(frame.nTimeStamp);
    }

    void Rewind() {
        const int nResult = ZAZAVO_FESeekBegin(m_handle);
        FUZZ_CHECK(IsResult(nResult));
        if (nResult != 0) return;
        m_nOrigin = m_nStart;
        m_bOriginKnown = true;
        StartTimes(0);
    }

    void Records() {
        OpenFileInfo info{};
        FUZZ_CHECK(ZAZAVO_FEGetFileInfo(m_handle, &info) == 0);
        FUZZ_CHECK(info.nStartTime == m_nStart && info.nEndTime == m_nEnd);
        VideoParam video{};
        FUZZ_CHECK(ZAZAVO_FEGetVideoParam(m_handle, &video) == 0);
        AudioParam audio{};
        FUZZ_CHECK(ZAZAVO_FEGetAudioParam(m_handle, &audio) == 0);
        FUZZ_CHECK(IsResult(ZAZAVO_HasGPS(m_handle)) && IsResult(ZAZAVO_HasWaterMark(m_handle)));
    }

    void Reopen() {
        FUZZ_CHECK(ZAZAVO_FECloseFile(m_handle) == 0);
        m_handle = nullptr;
        FUZZ_CHECK(Open());
    }

    // The recordings' groups of pictures are closed: nothing read on from a
    // key frame is shown before it.
    void StartTimes(uint64_t nFrom) {
        m_bTimesFromSeek = true;
        m_nFloor = nFrom;
        m_bPictureSeen = false;
    }

    void NoteKey(uint64_t nTime) {
        if (m_keys.size() < 64) m_keys.push_back(nTime);
    }

    std::string m_path;
    ZAZAVO_HANDLE m_handle = nullptr;
    uint64_t m_nStart = 0;
    uint64_t m_nEnd = 0;
    uint64_t m_nOrigin = 0;
    bool m_bOriginKnown = false;
    bool m_bTimesFromSeek = false;
    uint64_t m_nFloor = 0;
    bool m_bPictureSeen = false;
    uint64_t m_nLastPicture = 0;
    std::vector<uint64_t> m_keys;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    av_log_set_level(AV_LOG_QUIET);
    WriteRecordings();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize) {
    if (nSize == 0) return 0;
    {
        Session session(g_paths[pData[0] % g_paths.size()]);
        if (!session.Open()) return 0;
        // Bounded: at most 64 calls an input.
        for (size_t i = 1; i + 1 < nSize && i < 129; i += 2) session.Run(pData[i], pData[i + 1]);
    }
    FUZZ_CHECK(CRecFileCache::Instance().Size() == 0);
    return 0;
}
