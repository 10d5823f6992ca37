// make_hevc_flv OUTPUT SECONDS WIDTH HEIGHT: writes an H.265 recording in FLV
// tags of codec id 12 with the test writer (for the reader fuzzer's seeds).
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/temp_dir.h"
#include "hevc_flv_writer.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_hevc_flv OUTPUT SECONDS WIDTH HEIGHT\n");
        return 2;
    }
    TempDir scratch;
    HevcFlvSource source;
    if (!EncodeHevcSource(scratch.path(), std::atoi(argv[2]), &source, std::atoi(argv[3]), std::atoi(argv[4]))) {
        std::fprintf(stderr, "make_hevc_flv: encoding failed\n");
        return 1;
    }
    return WriteBytes(argv[1], SerializeFlv(source)) ? 0 : 1;
}
