/*
 * Makes one JPEG thumbnail per recording and records the outcome in its SurveyFile. Make tries the
 * recorder's snapshot first and falls back to decoding the first video key frame read through the
 * library handle. Write saves the result as <id>.jpg in folder_ and fills the picture fields; any
 * failure leaves only pictureProblem set. PictureFolderOf and UrlSegment give the folder's name
 * and escape the names the page links with.
 */
#include "zazavo/report_pictures.h"

#include <fstream>

#include "zazavo/thumbnail.h"

namespace {

// How far into a recording its first key frame is looked for: the sound
// and other packets before it, and a few frames that are not key frames.
constexpr int kFramesBeforeKey = 256;

}  // namespace

void ReportPictures::Make(ZAZAVO_HANDLE handle, SurveyFile* file) const {
    Thumbnail thumbnail;
    std::string error;
    bool made = false;
    if (!file->snapshot.empty()) made = ThumbnailOfJpegFile(file->snapshot, kPictureWidth, &thumbnail, &error);
    // Set before any fallback, so it stays false when the key frame supplies the picture or when
    // nothing does.
    file->pictureIsSnapshot = made;
    if (!made && handle == nullptr) {
        // error is empty only when no snapshot was named; otherwise the snapshot's own failure is
        // kept.
        file->pictureProblem = error.empty() ? "the recording does not open" : error;
        return;
    }
    if (!made && !FromKeyFrame(handle, &thumbnail, &error)) {
        file->pictureProblem = error;
        return;
    }
    Write(thumbnail, file);
}

bool ReportPictures::FromKeyFrame(ZAZAVO_HANDLE handle, Thumbnail* thumbnail, std::string* error) const {
    VideoParam video{};
    api_.FEGetVideoParam(handle, &video);
    // Forces a terminator, so a name that fills the whole buffer still reads as a C string.
    video.szCodec[sizeof video.szCodec - 1] = '\0';
    if (video.szCodec[0] == '\0') {
        *error = "its video is of a codec that the library does not name";
        return false;
    }
    for (int i = 0; i < kFramesBeforeKey; ++i) {
        FrameInfo frame{};
        FrameInfo second{};
        if (api_.FEReadFrame(handle, &frame, &second) != 0) break;
        // Only the first video key frame with data is tried; if it fails to decode, later key
        // frames are not looked for.
        if (frame.nFrameType != ZAZAVO_FRAME_VIDEO_KEY || frame.pData == nullptr) continue;
        if (ThumbnailOfFrame(video.szCodec, frame.pData, frame.nDataLen, kPictureWidth, thumbnail, error)) {
            return true;
        }
        *error = "the first key frame does not decode (" + *error + ")";
        return false;
    }
    *error = "no key frame near the start";
    return false;
}

bool ReportPictures::Write(const Thumbnail& thumbnail, SurveyFile* file) const {
    const std::string name = file->id + ".jpg";
    std::ofstream out(folder_ + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(thumbnail.jpeg.data()),
              static_cast<std::streamsize>(thumbnail.jpeg.size()));
    out.close();
    // Checked after close, so a failed flush is caught too; the picture fields are set only on
    // success.
    if (!out) {
        file->pictureProblem = "cannot write " + folder_ + "/" + name;
        return false;
    }
    file->picture = name;
    file->pictureWidth = thumbnail.width;
    file->pictureHeight = thumbnail.height;
    return true;
}

std::string PictureFolderOf(const std::string& page) {
    const size_t slash = page.find_last_of("/\\");
    const size_t nameAt = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = page.rfind('.');
    // A dot at or before the name's start is not an extension: "out/disk.html" gives
    // "out/disk_files", "a.b/page" gives "a.b/page_files", ".page" gives ".page_files".
    const size_t end = dot == std::string::npos || dot <= nameAt ? page.size() : dot;
    return page.substr(0, end) + "_files";
}

std::string UrlSegment(const std::string& name) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string segment;
    for (const char c : name) {
        const bool letterOrDigit = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (letterOrDigit || c == '-' || c == '.' || c == '_' || c == '~') {
            segment += c;
        } else {
            segment += '%';
            // The cast makes bytes above 0x7F give two hex digits rather than a sign-extended
            // value: a space becomes "%20", the byte 0xC3 "%C3".
            const auto byte = static_cast<unsigned char>(c);
            segment += kHex[byte >> 4];
            segment += kHex[byte & 0xF];
        }
    }
    return segment;
}
