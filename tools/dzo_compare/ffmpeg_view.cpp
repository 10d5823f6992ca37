/*
 * Builds FFmpeg's view of a recording in two ways: in process through libavformat and libavcodec,
 * and by running the ffmpeg tool through RunCapture and capturing its standard output.
 * ReadFfmpegView reads every packet of the first video and first audio stream into an FfmpegView.
 * FfmpegKeyTimes and FfmpegPacketRate derive figures from that view. FfmpegVideoBytes and
 * FfmpegPcmSamples spawn the tool, and FfmpegPictureCount decodes the first video stream itself.
 * The unique_ptr deleters tie each libav object's release to scope, so every early return frees
 * what was allocated.
 */
#include "dzo_compare/ffmpeg_view.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

extern char** environ;

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
struct CodecFreer {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;

// Stream info is probed so that codec parameters such as video_delay are filled; a file that fails
// either step counts as unopenable.
FormatPtr OpenInput(const std::string& path) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) return nullptr;
    FormatPtr format(raw);
    if (avformat_find_stream_info(format.get(), nullptr) < 0) return nullptr;
    return format;
}

// The stream that `-map 0:v:0` / `-map 0:a:0` picks: the first of its type.
int FirstStream(const AVFormatContext* format, AVMediaType type) {
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        if (format->streams[i]->codecpar->codec_type == type) return static_cast<int>(i);
    }
    return -1;
}

// Rescales to microseconds and passes AV_NOPTS_VALUE through: 90000 in a 1/90000 time base gives
// 1000000.
int64_t Microseconds(int64_t t, AVRational timeBase) {
    return t == AV_NOPTS_VALUE ? AV_NOPTS_VALUE : av_rescale_q(t, timeBase, AVRational{1, 1000000});
}

// FFmpeg 5.1 passes H.265 in FLV (video codec id 12) on undecoded: each
// packet starts with the packet type of the tag, and only type 1 holds a
// picture; 0 (the decoder configuration) and 2 (end of sequence) are not
// frames of the stream.
bool IsFlvHevcConfiguration(const AVStream* pStream, const AVPacket* pPacket) {
    if (pStream->codecpar->codec_id != AV_CODEC_ID_NONE || pStream->codecpar->codec_tag != 12) return false;
    // An empty packet counts as configuration too, since it holds no packet type of 1.
    return pPacket->size < 1 || pPacket->data[0] != 1;
}

}  // namespace

int RunCapture(const std::vector<std::string>& args, std::string* out, bool quietErrors) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The child's standard output becomes the pipe's write end. Both original descriptors are
    // closed in the child, so the parent's read sees end of file once the child exits.
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    // The child gets an empty standard input so it never waits on the terminal.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The tool's complaints about damaged input are not ours to show: its
    // exit status and output are the answer.
    if (quietErrors) posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must be closed, or read would never return 0.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        return -1;
    }
    // The whole output is read before waitpid, so a child that fills the pipe cannot block while
    // the parent waits on it.
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(fds[0], buffer, sizeof buffer);
        if (n > 0) {
            out->append(buffer, static_cast<size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    // A child killed by a signal answers 128 plus the signal number, as shells report it, so it is
    // never mistaken for exit status 0.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

FfmpegView ReadFfmpegView(const std::string& path) {
    FfmpegView view;
    FormatPtr format = OpenInput(path);
    if (!format) {
        view.error = "FFmpeg cannot open the file";
        return view;
    }
    const int videoIndex = FirstStream(format.get(), AVMEDIA_TYPE_VIDEO);
    const int audioIndex = FirstStream(format.get(), AVMEDIA_TYPE_AUDIO);
    view.bHasVideo = videoIndex >= 0;
    view.bHasAudio = audioIndex >= 0;
    if (format->duration != AV_NOPTS_VALUE) view.nContainerDuration = format->duration;
    if (view.bHasVideo) {
        const AVCodecID id = format->streams[videoIndex]->codecpar->codec_id;
        view.videoCodec = id == AV_CODEC_ID_NONE ? "none" : avcodec_get_name(id);
        view.nVideoDelay = format->streams[videoIndex]->codecpar->video_delay;
    }
    PacketPtr packet(av_packet_alloc());
    if (!packet) {
        view.error = "out of memory";
        return view;
    }
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        const int index = packet->stream_index;
        if (index == videoIndex || index == audioIndex) {
            const AVRational timeBase = format->streams[index]->time_base;
            const int64_t pts = Microseconds(packet->pts, timeBase);
            const int64_t dts = Microseconds(packet->dts, timeBase);
            // A packet with no PTS is placed by its DTS, and one with neither is left out of every
            // figure.
            const int64_t t = pts != AV_NOPTS_VALUE ? pts : dts;
            if (t != AV_NOPTS_VALUE) {
                const int64_t d = dts != AV_NOPTS_VALUE ? dts : t;
                // Decided only on the first packet with a time, before bHasPackets is set below.
                if (!view.bHasPackets) view.bAudioFirst = index == audioIndex;
                // Any video packet whose decode time is not its presentation time marks the stream
                // as reordered.
                if (index == videoIndex && d != t) view.bReordered = true;
                if (!view.bHasPackets || t < view.nFirstPts) view.nFirstPts = t;
                if (!view.bHasPackets || t > view.nLastPts) view.nLastPts = t;
                // The max also clamps a duration that maps to AV_NOPTS_VALUE or a negative one to
                // 0, so the end is never before the packet's time.
                const int64_t end = t + std::max<int64_t>(0, Microseconds(packet->duration, timeBase));
                if (!view.bHasPackets || end > view.nLastEnd) view.nLastEnd = end;
                if (!view.bHasPackets || d < view.nFirstDts) view.nFirstDts = d;
                if (!view.bHasPackets || d > view.nLastDts) view.nLastDts = d;
                view.bHasPackets = true;
                // HEVC configuration packets still count for the time bounds above but are kept
                // out of the packet list.
                if (index == videoIndex && !IsFlvHevcConfiguration(format->streams[index], packet.get())) {
                    view.video.push_back({t, (packet->flags & AV_PKT_FLAG_KEY) != 0, packet->size});
                }
            }
        }
        av_packet_unref(packet.get());
    }
    // The stable sort keeps packets with equal times in read order.
    std::stable_sort(view.video.begin(), view.video.end(),
                     [](const FfmpegPacket& a, const FfmpegPacket& b) { return a.nTime < b.nTime; });
    return view;
}

std::vector<int64_t> FfmpegKeyTimes(const FfmpegView& view) {
    std::vector<int64_t> times;
    for (const FfmpegPacket& p : view.video) {
        // Ascending because view.video is sorted. Key packets with no payload are left out.
        if (p.bKey && p.nSize > 0) times.push_back(p.nTime);
    }
    return times;
}

double FfmpegPacketRate(const FfmpegView& view) {
    if (view.video.size() < 2) return 0.0;
    const int64_t span = view.video.back().nTime - view.video.front().nTime;
    if (span <= 0) return 0.0;
    // Intervals per second: 31 packets spanning 1000000 us give 30 * 1e6 / 1e6 = 30.0.
    return static_cast<double>(view.video.size() - 1) * 1e6 / static_cast<double>(span);
}

bool FfmpegVideoBytes(const std::string& path, const std::string& codec, std::string* bytes, std::string* error) {
    std::string bsf, muxer;
    if (codec == "h264") {
        bsf = "h264_mp4toannexb";
        muxer = "h264";
    } else if (codec == "hevc") {
        bsf = "hevc_mp4toannexb";
        muxer = "hevc";
    } else if (codec == "mpeg4") {
        bsf = "mpeg4_unpack_bframes";
        muxer = "m4v";
    } else {
        *error = "no bit-stream form for " + codec;
        return false;
    }
    // -copyinkf keeps packets before the first key frame, and "-" sends the stream to standard
    // output, which RunCapture captures.
    const int status = RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-c:v", "copy",
                                   "-copyinkf", "-bsf:v", bsf, "-f", muxer, "-"},
                                  bytes);
    if (status != 0) {
        *error = "ffmpeg -bsf:v " + bsf + " answered " + std::to_string(status);
        return false;
    }
    return true;
}

long long FfmpegPictureCount(const std::string& path) {
    FormatPtr format = OpenInput(path);
    if (!format) return -1;
    const int index = FirstStream(format.get(), AVMEDIA_TYPE_VIDEO);
    if (index < 0) return -1;
    const AVCodec* codec = avcodec_find_decoder(format->streams[index]->codecpar->codec_id);
    if (!codec) return -1;
    CodecPtr context(avcodec_alloc_context3(codec));
    if (!context || avcodec_parameters_to_context(context.get(), format->streams[index]->codecpar) < 0 ||
        avcodec_open2(context.get(), codec, nullptr) < 0) {
        return -1;
    }
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return -1;
    long long pictures = 0;
    auto drain = [&] {
        while (avcodec_receive_frame(context.get(), frame.get()) == 0) {
            ++pictures;
            av_frame_unref(frame.get());
        }
    };
    while (av_read_frame(format.get(), packet.get()) >= 0) {
        if (packet->stream_index == index) {
            // Send errors are ignored; every picture ready after each packet is counted.
            avcodec_send_packet(context.get(), packet.get());
            drain();
        }
        av_packet_unref(packet.get());
    }
    // A null packet drains the decoder, so pictures held for reordering are counted too.
    avcodec_send_packet(context.get(), nullptr);
    drain();
    return pictures;
}

bool FfmpegPcmSamples(const std::string& path, long long* samples, std::string* error) {
    std::string pcm;
    const int status = RunCapture({"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a:0", "-ar", "8000",
                                   "-ac", "1", "-f", "s16le", "-"},
                                  &pcm);
    if (status != 0) {
        *error = "ffmpeg -ar 8000 -ac 1 answered " + std::to_string(status);
        return false;
    }
    *samples = static_cast<long long>(pcm.size() / 2);
    return true;
}
