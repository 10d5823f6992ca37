// The pictures of zazavo report: the shrinking of decoded pictures (range,
// chroma layouts, sizes), the JPEG made of a coded frame, and the names that
// lead the page to its picture folder.
#include <gtest/gtest.h>

#include "zazavo/picture_scaler.h"
#include "zazavo/report_pictures.h"
#include "zazavo/thumbnail.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
}

namespace {

// Lets unique_ptr release frames: av_frame_free needs the address of a pointer, so the deleter
// takes its own copy by value and frees through that.
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameCloser>;

// A picture of one flat colour.
FramePtr FlatPicture(AVPixelFormat format, int width, int height, uint8_t y, uint8_t u, uint8_t v, bool fullRange) {
    FramePtr frame(av_frame_alloc());
    frame->format = format;
    frame->width = width;
    frame->height = height;
    // The expected values hang on this field: a limited-range luma of 16 must come out as 0, while
    // a full-range 7 must stay 7.
    frame->color_range = fullRange ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    EXPECT_EQ(0, av_frame_get_buffer(frame.get(), 0));
    const uint8_t values[3] = {y, u, v};
    // The loop stops at the first absent plane, so a format with fewer than three planes is filled
    // only as far as it has planes.
    for (int plane = 0; plane < 3 && frame->data[plane] != nullptr; ++plane) {
        // Chroma rows round up: 4:2:0 at 97 rows gives 49 chroma rows, while 4:2:2 and 4:4:4 have
        // a log2_chroma_h of 0 and keep the full height.
        const int rows = plane == 0 ? height : AV_CEIL_RSHIFT(height, av_pix_fmt_desc_get(format)->log2_chroma_h);
        // Writing linesize bytes per row fills the row padding too, so every byte the scaler may
        // read holds the flat colour.
        std::fill_n(frame->data[plane], static_cast<size_t>(frame->linesize[plane]) * rows, values[plane]);
    }
    return frame;
}

TEST(PictureScaler, ShrinksEveryRecorderLayoutToFullRangeAtTheWidth) {
    const struct {
        const char* what;
        AVPixelFormat format;
        int width, height;
        bool fullRange;
        uint8_t y, u, v;                    // the source's flat colour
        // The height keeps the aspect at 160 across, and these cases drop the fraction:
        // 288*160/352 is 130.9, expected 130, and 97*160/175 is 88.7, expected 88.
        int scaledHeight;                   // at 160 across
        // Limited range is stretched to full: luma 16 and 235 become 0 and 255, luma 126 becomes
        // (126-16)*255/219 = 128, and chroma 240 and 16 become 255 and 0; full-range sources keep
        // their values.
        uint8_t scaledY, scaledU, scaledV;  // full range
    } cases[] = {
        {"CIF video, black", AV_PIX_FMT_YUV420P, 352, 288, false, 16, 128, 128, 130, 0, 128, 128},
        {"CIF video, white", AV_PIX_FMT_YUV420P, 352, 288, false, 235, 128, 128, 130, 255, 128, 128},
        {"video, full colour", AV_PIX_FMT_YUV420P, 1280, 720, false, 126, 240, 16, 90, 128, 255, 0},
        {"odd size", AV_PIX_FMT_YUV420P, 175, 97, false, 126, 128, 128, 88, 128, 128, 128},
        {"JPEG snapshot 4:2:2", AV_PIX_FMT_YUVJ422P, 640, 480, true, 200, 30, 220, 120, 200, 30, 220},
        {"4:4:4 full range", AV_PIX_FMT_YUV444P, 320, 240, true, 7, 99, 201, 120, 7, 99, 201},
        {"narrower than the width", AV_PIX_FMT_YUVJ420P, 80, 60, true, 50, 60, 70, 120, 50, 60, 70},
    };
    for (const auto& row : cases) {
        const FramePtr source = FlatPicture(row.format, row.width, row.height, row.y, row.u, row.v, row.fullRange);
        FramePtr scaled(av_frame_alloc());
        ASSERT_TRUE(ScalePicture(*source, 160, scaled.get())) << row.what;
        EXPECT_EQ(AV_PIX_FMT_YUVJ420P, scaled->format) << row.what;
        // Even the 80-wide source comes out 160 wide, so the width is the output's size, not only
        // an upper limit.
        EXPECT_EQ(160, scaled->width) << row.what;
        EXPECT_EQ(row.scaledHeight, scaled->height) << row.what;
        // A flat source must give a flat result, so samples at the edges (luma column 159, chroma
        // column 79 of the half-width plane, the last rows) check that the scaler filled the
        // borders too.
        const int last = scaled->height - 1;
        EXPECT_EQ(row.scaledY, scaled->data[0][last * scaled->linesize[0] + 159]) << row.what;
        EXPECT_EQ(row.scaledU, scaled->data[1][last / 2 * scaled->linesize[1] + 79]) << row.what;
        EXPECT_EQ(row.scaledV, scaled->data[2][0]) << row.what;
    }
}

// Each format lacks something the scaler takes: RGB24 and GRAY8 are not three-plane YUV, NV12
// interleaves its chroma, and YUV420P10LE has 10-bit samples.
TEST(PictureScaler, RefusesWhatIsNotEightBitPlanarYuv) {
    for (const AVPixelFormat format : {AV_PIX_FMT_RGB24, AV_PIX_FMT_NV12, AV_PIX_FMT_YUV420P10LE, AV_PIX_FMT_GRAY8}) {
        FramePtr source(av_frame_alloc());
        source->format = format;
        source->width = 64;
        source->height = 48;
        ASSERT_EQ(0, av_frame_get_buffer(source.get(), 0));
        FramePtr scaled(av_frame_alloc());
        EXPECT_FALSE(ScalePicture(*source, 160, scaled.get())) << av_get_pix_fmt_name(format);
    }
}

// Every case must fail the same way, whether the data is empty, does not decode or names a codec
// the library lacks: false, no JPEG bytes, and a reason in error.
TEST(Thumbnail, AFrameThatDoesNotDecodeGivesNoPictureAndSaysWhy) {
    const uint8_t noise[] = {0, 0, 0, 1, 0x65, 0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde};
    const struct {
        const char* codec;
        const uint8_t* data;
        size_t size;
    } cases[] = {
        {"h264", noise, sizeof noise},  // a slice with no parameter sets before it
        {"h264", noise, 0},
        {"h265", noise, sizeof noise},
        {"", noise, sizeof noise},  // a codec the library does not name
        {"vp6", noise, sizeof noise},
    };
    for (const auto& row : cases) {
        Thumbnail thumbnail;
        std::string error;
        EXPECT_FALSE(ThumbnailOfFrame(row.codec, row.data, row.size, 160, &thumbnail, &error)) << row.codec;
        EXPECT_TRUE(thumbnail.jpeg.empty()) << row.codec;
        EXPECT_FALSE(error.empty()) << row.codec;
    }
}

TEST(ReportPictures, TheFolderSitsBesideThePageAndItsNameIsAUrlSegment) {
    const struct {
        std::string page, folder;
    } folders[] = {
        {"disk.html", "disk_files"},
        {"out/disk.html", "out/disk_files"},
        {"out.d/report", "out.d/report_files"},
        {"C:\\reports\\disk.htm", "C:\\reports\\disk_files"},
        {".hidden", ".hidden_files"},
    };
    // The page's extension is replaced by _files; a dot inside a folder name (out.d) or at the
    // start of the name (.hidden) is not taken as an extension, and backslash paths keep their
    // separators.
    for (const auto& row : folders) EXPECT_EQ(row.folder, PictureFolderOf(row.page)) << row.page;
    const struct {
        std::string name, segment;
    } segments[] = {
        {"disk_files", "disk_files"},
        {"my disk#1_files", "my%20disk%231_files"},
        {"caf\xe9?_files", "caf%E9%3F_files"},
        {"a/b%", "a%2Fb%25"},
    };
    // Bytes other than letters, digits and underscore in these cases are percent-encoded byte by
    // byte with upper-case hex, so the byte 0xE9 becomes %E9 and the separator / becomes %2F.
    for (const auto& row : segments) EXPECT_EQ(row.segment, UrlSegment(row.name)) << row.name;
}

}  // namespace
