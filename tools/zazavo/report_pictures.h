// The pictures of zazavo report: one small JPEG per recording in a folder
// beside the page, from the recorder's snapshot of it when the group names
// one, else from its first key frame.
#pragma once

#include <string>

#include "zazavo/disk_survey.h"

// The width of every picture, in pixels.
constexpr int kPictureWidth = 160;

class ReportPictures {
public:
    // folder: where the pictures go; it must exist.
    ReportPictures(const ZazavoApi& api, std::string folder) : api_(api), folder_(std::move(folder)) {}

    // Makes the picture of one recording (handle null when it does not
    // open) and notes it, or why there is none, in file. Any thread.
    void Make(ZAZAVO_HANDLE handle, SurveyFile* file) const;

private:
    bool FromKeyFrame(ZAZAVO_HANDLE handle, struct Thumbnail* thumbnail, std::string* error) const;
    bool Write(const Thumbnail& thumbnail, SurveyFile* file) const;

    const ZazavoApi& api_;
    std::string folder_;
};

// The folder of a page's pictures: the page's name without its extension,
// then "_files", beside it ("disk.html" -> "disk_files").
std::string PictureFolderOf(const std::string& page);

// A name as one segment of a relative URL: bytes other than letters, digits
// and "-._~" percent-encoded.
std::string UrlSegment(const std::string& name);
