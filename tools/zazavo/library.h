// Loads the library the way a player does: by path, at run time, finding
// every export it calls by name.
#pragma once

#include <memory>
#include <string>

#include "duruzuruz_ova.h"

// The exports that zazavo calls, as function pointers found in the library.
struct ZazavoApi {
    decltype(&ZAZAVO_FEOpenFile) FEOpenFile = nullptr;
    decltype(&ZAZAVO_FECloseFile) FECloseFile = nullptr;
    decltype(&ZAZAVO_FESeekBegin) FESeekBegin = nullptr;
    decltype(&ZAZAVO_FEReadFrame) FEReadFrame = nullptr;
    decltype(&ZAZAVO_FESeekIFrame) FESeekIFrame = nullptr;
    decltype(&ZAZAVO_FEBackwardIFrame) FEBackwardIFrame = nullptr;
    decltype(&ZAZAVO_FEForwardIFrame) FEForwardIFrame = nullptr;
    decltype(&ZAZAVO_FEGetVideoParam) FEGetVideoParam = nullptr;
    decltype(&ZAZAVO_FEGetAudioParam) FEGetAudioParam = nullptr;
    decltype(&ZAZAVO_FEGetWaveFormat) FEGetWaveFormat = nullptr;
    decltype(&ZAZAVO_FEGetFileInfo) FEGetFileInfo = nullptr;
    decltype(&ZAZAVO_FEGetEncryptInfo) FEGetEncryptInfo = nullptr;
    decltype(&ZAZAVO_HasGPS) HasGPS = nullptr;
    decltype(&ZAZAVO_HasWaterMark) HasWaterMark = nullptr;
    decltype(&ZAZAVO_SearchDay) SearchDay = nullptr;
    decltype(&ZAZAVO_SearchFile) SearchFile = nullptr;
    decltype(&ZAZAVO_SearchEvent) SearchEvent = nullptr;
    decltype(&ZAZAVO_SearchMatchFile) SearchMatchFile = nullptr;
    decltype(&ZAZAVO_CheckFileName) CheckFileName = nullptr;
    decltype(&ZAZAVO_CheckFolder) CheckFolder = nullptr;
    decltype(&ZAZAVO_CheckFile) CheckFile = nullptr;
};

class Library {
public:
    ~Library();
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    // Loads the library at path and finds every export of ZazavoApi. On
    // failure answers null and sets error to a message that says what is
    // missing and what to do.
    static std::unique_ptr<Library> Load(const std::string& path, std::string* error);

    // The library to load when none is named: the one beside this
    // executable, else the one the build tree puts beside the folder of this
    // executable, else the installed one.
    static std::string DefaultPath();

    const ZazavoApi& api() const { return api_; }
    const std::string& path() const { return path_; }

private:
    // The loaded library's handle is not kept: it is never closed (see the
    // destructor).
    explicit Library(std::string path) : path_(std::move(path)) {}

    std::string path_;
    ZazavoApi api_;
};
