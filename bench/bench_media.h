// What the benchmarks run on: recordings made with the ffmpeg tool and day
// folders of recordings and snapshots, kept in a media folder for reuse.
#pragma once

#include <string>
#include <vector>

struct BenchSizes {
    double seconds;  // length of the recordings
    int width;
    int height;
    std::vector<int> searchFiles;  // recordings per searched folder
};

// A 25 fps H.264 recording with a key frame every 2 s, with AAC or without
// audio; made on first use. "" when ffmpeg failed.
std::string StepRecording(const std::string& media, const BenchSizes& sizes, bool audio);

// The same recording remuxed without the container's duration.
std::string WithoutDuration(const std::string& media, const std::string& recording);

// A day folder of nFiles recordings (four channels every 30 s; files never
// opened, so only their names and sizes are real) and as many snapshots.
// "" when it could not be made.
std::string DayFolder(const std::string& media, int nFiles);

// A day folder of nFolders sub-folders whose names end in ".flv" (as copies
// of a disk and recovery tools make them), each holding nFilesEach
// recordings of its own times and no snapshots. "" when it could not be made.
std::string NestedDayFolder(const std::string& media, int nFolders, int nFilesEach);

// A folder of nFiles one-channel recordings 4 s apart (20,000 a day, so no
// two share a group), without snapshots: as many groups as recordings.
// Answers the folder and, in firstFile, the path of its first recording;
// "" when it could not be made.
std::string OneChannelFolder(const std::string& media, int nFiles, std::string& firstFile);

// A day folder of nGroups four-channel groups, one a minute, each file a
// hard link to recording (so that the search's file information opens real
// recordings) or, with bCopies, a copy of it (distinct files, whose pages
// the page cache holds each on its own), with its snapshot. "" when it could
// not be made.
std::string LinkedDayFolder(const std::string& media, const std::string& recording, int nGroups, bool bCopies = false);

// Drops the pages of every file of the folder from the page cache, so that
// the next reads of them go to the disk (no privileges needed).
void DropCachedPages(const std::string& folder);

// A folder of nFiles files named like recordings that hold nBytes of noise
// each. "" when it could not be made.
std::string NoiseFolder(const std::string& media, int nFiles, int nBytes);

// nCount hard links to recording under recorder names not used before in
// this process: a reader table that shares readers by name never shares
// one of these.
std::vector<std::string> FreshNames(const std::string& media, const std::string& recording, int nCount);
void RemoveFiles(const std::vector<std::string>& paths);
