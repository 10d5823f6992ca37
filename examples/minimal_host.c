/* minimal_host: what a player does with duruzuruz_ova, in the fewest lines.
 * It loads the library by name, opens one recording, reads its frames,
 * steps through its key frames and closes it, checking every answer.
 *
 *   minimal_host RECORDING.flv
 *
 * Linux: cc minimal_host.c -I/usr/include -ldl   (or $(pkg-config --cflags duruzuruz_ova))
 * Windows: x86_64-w64-mingw32-gcc minimal_host.c -Iinclude, beside duruzuruz_ova.dll */
#include <stdio.h>
#include <string.h>

#include "duruzuruz_ova.h"

#if defined(_WIN32)
#include <windows.h>
#define LIBRARY_NAME "duruzuruz_ova.dll"
#define OPEN_LIBRARY(name) ((void*)LoadLibraryA(name))
typedef FARPROC Found;
#define FIND(library, name) GetProcAddress((HMODULE)(library), name)
#else
#include <dlfcn.h>
#define LIBRARY_NAME "libduruzuruz_ova.so.1"
#define OPEN_LIBRARY(name) dlopen(name, RTLD_NOW)
typedef void* Found;
#define FIND(library, name) dlsym(library, name)
#endif

/* The exports this host calls, with the header's signatures. */
typedef int (*OpenFileFn)(const char*, int, uint64_t, int, int, ZAZAVO_HANDLE*);
typedef int (*HandleFn)(ZAZAVO_HANDLE);
typedef int (*FrameFn)(ZAZAVO_HANDLE, FrameInfo*, FrameInfo*);
typedef int (*FileInfoFn)(ZAZAVO_HANDLE, OpenFileInfo*);

/* Stores the export's address in *function (any function pointer). The
 * copy, rather than a cast, keeps to ISO C, which has no cast between data and function pointers. */
static int Find(void* library, const char* name, void* function) {
    Found found = FIND(library, name);
    if (found == NULL) {
        fprintf(stderr, "the library has no %s\n", name);
        return 0;
    }
    memcpy(function, &found, sizeof found);
    return 1;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: minimal_host RECORDING.flv\n");
        return 2;
    }
    void* library = OPEN_LIBRARY(LIBRARY_NAME);
    if (library == NULL) {
        fprintf(stderr, "cannot load %s\n", LIBRARY_NAME);
        return 1;
    }
    /* The exports have C linkage and undecorated names. */
    OpenFileFn openFile;
    HandleFn closeFile, seekBegin;
    FrameFn readFrame, forwardKey;
    FileInfoFn fileInfo;
    if (!Find(library, "ZAZAVO_FEOpenFile", &openFile) || !Find(library, "ZAZAVO_FECloseFile", &closeFile) ||
        !Find(library, "ZAZAVO_FESeekBegin", &seekBegin) || !Find(library, "ZAZAVO_FEReadFrame", &readFrame) ||
        !Find(library, "ZAZAVO_FEForwardIFrame", &forwardKey) || !Find(library, "ZAZAVO_FEGetFileInfo", &fileInfo)) {
        return 1;
    }

    ZAZAVO_HANDLE file = NULL;
    if (openFile(argv[1], 0, 0, 0, 0, &file) != 0 || file == NULL) {
        fprintf(stderr, "%s does not open as a recording\n", argv[1]);
        return 1;
    }
    OpenFileInfo info = {0};
    if (fileInfo(file, &info) != 0) {
        fprintf(stderr, "no file information\n");
        return 1;
    }
    printf("%s: channel %d, %d ms\n", argv[1], (int)info.nChn, (int)info.nDuration);

    /* Every frame, to the end of the file. Clear the record before each read:
     * fields that a frame does not set keep what was there. */
    unsigned video = 0, audio = 0, keys = 0;
    FrameInfo frame;
    for (frame = (FrameInfo){0}; readFrame(file, &frame, NULL) == 0; frame = (FrameInfo){0}) {
        if (frame.pData == NULL || frame.nDataLen == 0) {
            fprintf(stderr, "a frame without data\n");
            return 1;
        }
        if (frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY) ++keys;
        if (frame.nFrameType == ZAZAVO_FRAME_VIDEO_KEY || frame.nFrameType == ZAZAVO_FRAME_VIDEO) ++video;
        if (frame.nFrameType == ZAZAVO_FRAME_AUDIO) ++audio;
    }
    printf("read %u video frames (%u key frames) and %u audio frames\n", video, keys, audio);

    /* Back to the start, then from key frame to key frame, as a player's
     * fast-forward does. */
    if (seekBegin(file) != 0) {
        fprintf(stderr, "cannot go back to the start\n");
        return 1;
    }
    unsigned steps = 0;
    for (frame = (FrameInfo){0}; forwardKey(file, &frame, NULL) == 0; frame = (FrameInfo){0}) {
        if (frame.nFrameType != ZAZAVO_FRAME_VIDEO_KEY) {
            fprintf(stderr, "a step gave a frame of type %u\n", (unsigned)frame.nFrameType);
            return 1;
        }
        printf("key frame at %llu us\n", (unsigned long long)frame.nTimeStamp);
        ++steps;
    }
    printf("stepped through %u key frames\n", steps);

    if (closeFile(file) != 0) {
        fprintf(stderr, "the close failed\n");
        return 1;
    }
    /* The library stays loaded until the process ends, as in a player. */
    return keys > 0 && steps > 0 ? 0 : 1;
}
