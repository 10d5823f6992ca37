// What zazavo report shows of a recorder disk, gathered through the
// library's exports only: the day search, the file search of each day, the
// event search of the alarm tree, and every recording opened and checked.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "zazavo/library.h"

struct SurveyFile {
    std::string path;
    int channel = 0;
    int durationMs = 0;      // from the opened file; 0 when it does not open
    bool opens = false;      // opens as a recording (else the check with opening failed)
    bool encrypted = false;  // bit 7 of the first byte of its encryption information
    std::string snapshot;    // the recorder's picture of it that the group names, if any
    std::string id;          // unique on the disk: the day, the group's and the file's places
    // Its picture, a file of the report's picture folder, when one was made.
    std::string picture;
    int pictureWidth = 0, pictureHeight = 0;
    bool pictureIsSnapshot = false;  // else it is the first key frame
    std::string pictureProblem;      // why there is no picture, when there is none
};

struct SurveyGroup {
    int startSecond = 0;  // seconds after the day's midnight, from the group's start time
    int durationMs = 0;   // the longest of its files
    std::vector<SurveyFile> files;
};

struct SurveyEvent {
    int startSecond = 0;
    unsigned alarmMask = 0;
};

struct SurveyDay {
    int year = 0, month = 0, day = 0;
    std::string path;
    std::vector<SurveyGroup> groups;  // in start order
    std::vector<SurveyEvent> events;
};

struct DiskSurvey {
    std::string root;
    // False when no recording was opened (zazavo report --quick): durations,
    // encryption and the check with opening are then unknown.
    bool filesOpened = true;
    // How the page reaches the folder of the recordings' pictures ("disk_files/");
    // empty when no pictures were made.
    std::string pictureHref;
    std::vector<SurveyDay> days;  // in date order
};

// Called after each day is surveyed, with its index and the number of days.
using SurveyProgress = std::function<void(const SurveyDay& day, size_t index, size_t count)>;

// Called on a worker thread for each recording while it is open (handle
// null when it does not open), before it is closed.
using SurveyVisitor = std::function<void(ZAZAVO_HANDLE handle, SurveyFile* file)>;

// Surveys the disk at root (ending in a separator). Files are opened on up to
// `threads` threads at once (the library serves different files in
// parallel); with no threads, no recording is opened and only the searches run.
DiskSurvey SurveyDisk(const ZazavoApi& api, const std::string& root, unsigned threads, const SurveyProgress& progress,
                      const SurveyVisitor& visit = nullptr);
