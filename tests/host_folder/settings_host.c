/* settings_host: an ANSI Windows host as players are built, for the test of
 * a host installed in a folder whose name the ANSI code page cannot hold.
 * It loads the library by name with LoadLibraryA, searches one day folder and
 * prints what decides whether the library read the settings beside it:
 *
 *   settings_host DAY_FOLDER
 *   code page: 1252
 *   groups: 2, with durations read: 2
 *
 * A group's duration is read from its files only when Player.ini says
 * IsReadFileInfo=1 (0 otherwise). Whether LOG.INI was read shows in the log
 * folder beside the host, which scripts/test-windows.sh looks at. */
#include <stdio.h>
#include <string.h>
#include <windows.h>

#include "duruzuruz_ova.h"

typedef int (*SearchFileFn)(const char*, void*, SearchFileCallback);

struct Counts {
    unsigned groups;
    unsigned read;
};

static int CountGroup(RecGroupInfo* pInfo, void* pUser) {
    struct Counts* counts = (struct Counts*)pUser;
    ++counts->groups;
    if (pInfo->nDuration > 0) ++counts->read;
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: settings_host DAY_FOLDER\n");
        return 2;
    }
    printf("code page: %u\n", GetACP());
    HMODULE library = LoadLibraryA("duruzuruz_ova.dll");
    if (library == NULL) {
        fprintf(stderr, "cannot load duruzuruz_ova.dll\n");
        return 1;
    }
    /* The copy, rather than a cast, keeps to ISO C. */
    FARPROC found = GetProcAddress(library, "ZAZAVO_SearchFile");
    if (found == NULL) {
        fprintf(stderr, "the library has no ZAZAVO_SearchFile\n");
        return 1;
    }
    SearchFileFn searchFile;
    memcpy(&searchFile, &found, sizeof found);

    struct Counts counts = {0, 0};
    if (searchFile(argv[1], &counts, CountGroup) != 0) {
        fprintf(stderr, "the search failed\n");
        return 1;
    }
    printf("groups: %u, with durations read: %u\n", counts.groups, counts.read);
    return 0;
}
