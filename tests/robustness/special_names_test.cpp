// Names that lead to no regular file (FIFOs, sockets, folders, devices,
// links to nothing, empty files) and names that look like FFmpeg URLs
// ("pipe:", "concat:", "subfile,", "file:", "http://" ...) at every export
// that opens a recording. Each must answer within a second; a URL is never
// followed: the name is a local path whatever it looks like, so a local file
// of that name opens and nothing else does. A watchdog ends the program when
// an export does not answer in time.
extern "C" {
#include <libavutil/log.h>
}
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "common/host_process.h"
#include "common/recordings.h"
#include "common/special_files.h"
#include "common/temp_dir.h"
#include "duruzuruz_ova.h"
#include "reader/rec_file_cache.h"
#include "search/file_search_flv.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAnswerMs = 1000;
const std::string kRecName = "02_1_0_0_2023051710000000.flv";

// Answers of one export, timed and under the watchdog.
int Timed(const std::string& what, const std::function<int()>& call) {
    const auto start = std::chrono::steady_clock::now();
    int result = -1;
    {
        Watchdog watchdog(what, kAnswerMs);
        result = call();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(kAnswerMs)) << what;
    return result;
}

int OpenAnswer(const std::string& path) {
    ZAZAVO_HANDLE handle = &handle;
    const int result = ZAZAVO_FEOpenFile(path.c_str(), 1, 0, 0, 0, &handle);
    if (result == 0) {
        FrameInfo frame{};
        FrameInfo unused{};
        EXPECT_EQ(0, ZAZAVO_FEReadFrame(handle, &frame, &unused)) << path;
        EXPECT_EQ(0, ZAZAVO_FECloseFile(handle));
    } else {
        EXPECT_EQ(static_cast<void*>(&handle), handle) << "handle left alone: " << path;
    }
    return result;
}

int CheckFileAnswer(const std::string& path) {
    TerminalInfo terminal{};
    return ZAZAVO_CheckFile(path.c_str(), 0, 0, 1, &terminal, nullptr);
}

int CheckFolderAnswer(const std::string& folder) {
    return ZAZAVO_CheckFolder(folder.c_str(), 0, 0, 1, nullptr, nullptr);
}

int CountGroup(RecGroupInfo* pGroup, void* pUser) {
    EXPECT_GT(pGroup->nDuration, 0) << "reported with its file information";
    return ++*static_cast<int*>(pUser);
}

// A TCP listener on the loopback interface: a URL that named it and was
// followed would show as a connection waiting to be accepted.
class Listener {
public:
    Listener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof(address);
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || listen(fd_, 16) != 0 ||
            getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
    }
    ~Listener() {
        if (fd_ >= 0) close(fd_);
    }
    int port() const { return port_; }
    // Connections made to it so far.
    int Accepted() {
        int count = 0;
        for (int fd; (fd = accept(fd_, nullptr, nullptr)) >= 0; ++count) close(fd);
        return count;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Standard input replaced by a pipe that stays open and empty, as in a host
// started without a terminal: whatever reads it waits forever.
class IdleStandardInput {
public:
    IdleStandardInput() {
        saved_ = dup(0);
        if (pipe(pipe_) == 0) dup2(pipe_[0], 0);
    }
    ~IdleStandardInput() {
        if (saved_ >= 0) {
            dup2(saved_, 0);
            close(saved_);
        }
        for (int fd : pipe_) {
            if (fd >= 0) close(fd);
        }
    }

private:
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

// The working directory moved to a folder for as long as the object lives:
// URL-looking names are relative paths.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const std::string& path) : saved_(fs::current_path()) { fs::current_path(path); }
    ~WorkingDirectory() { fs::current_path(saved_); }

private:
    fs::path saved_;
};

const std::string& Recording() {
    av_log_set_level(AV_LOG_QUIET);
    static TempDir s_dir;
    static const std::string s_path = MakeRecording(s_dir / kRecName);
    return s_path;
}

// Names that FFmpeg would read as URLs, each ending in ".flv" so that the
// checks do not refuse it by its name alone. All relative.
std::vector<std::string> UrlLookingNames(int port) {
    const std::string real = Recording();
    const std::string local = "127.0.0.1:" + std::to_string(port);
    return {
        "pipe:0.flv",
        "pipe:/" + kRecName,
        "concat:" + real + "|" + real,
        "subfile,,start,0,end,0,,:" + real,
        "file:" + real,
        "cache:" + real,
        "async:file:" + real,
        "http://" + local + "/" + kRecName,
        "tcp://" + local + "/" + kRecName,
    };
}

// The folder part of a name ("" for none), ending in '/'.
std::string FolderOf(const std::string& name) {
    const size_t slash = name.rfind('/');
    return slash == std::string::npos ? "" : name.substr(0, slash + 1);
}

// Makes a local copy of the recording under a relative name.
void MakeLocalCopy(const std::string& name) {
    const fs::path target = fs::current_path() / name;
    fs::create_directories(target.parent_path());
    fs::copy_file(Recording(), target, fs::copy_options::overwrite_existing);
}

class SpecialNames : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(Recording().empty()) << "ffmpeg could not make the recording"; }
    void TearDown() override { EXPECT_EQ(0u, CRecFileCache::Instance().Size()) << "no reader left behind"; }
};

TEST_F(SpecialNames, SpecialFilesAreRefusedAtOnceByEveryOpeningExport) {
    TempDir dir;
    SpecialFiles special;
    for (const SpecialCase& c : SpecialCases()) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.MakeFolder(std::string("case") + std::to_string(static_cast<int>(c.kind)));
        const std::string path = folder + kRecName;
        ASSERT_TRUE(special.Make(c.kind, path));
        EXPECT_EQ(1, Timed(std::string("FEOpenFile of a ") + c.name, [&] { return OpenAnswer(path); }));
        EXPECT_EQ(1, Timed(std::string("CheckFile of a ") + c.name, [&] { return CheckFileAnswer(path); }));
        EXPECT_EQ(1, Timed(std::string("CheckFolder with a ") + c.name, [&] { return CheckFolderAnswer(folder); }));
    }
}

TEST_F(SpecialNames, UrlLookingNamesAreLocalPaths) {
    TempDir dir;
    Listener listener;
    ASSERT_NE(0, listener.port());
    IdleStandardInput idleInput;
    WorkingDirectory cwd(dir.path());
    for (const std::string& name : UrlLookingNames(listener.port())) {
        SCOPED_TRACE(name);
        // No such local file: nothing opens, and nothing is fetched or read
        // from standard input on the name's say.
        EXPECT_EQ(1, Timed("FEOpenFile of " + name, [&] { return OpenAnswer(name); }));
        EXPECT_EQ(1, Timed("CheckFile of " + name, [&] { return CheckFileAnswer(name); }));
        const std::string folder = FolderOf(name);
        if (!folder.empty()) {
            EXPECT_EQ(1, Timed("CheckFolder of " + folder, [&] { return CheckFolderAnswer(folder); }));
        }
        // A local file of that name is what the name names.
        MakeLocalCopy(name);
        EXPECT_EQ(0, Timed("FEOpenFile of local " + name, [&] { return OpenAnswer(name); }));
        EXPECT_EQ(0, Timed("CheckFile of local " + name, [&] { return CheckFileAnswer(name); }));
        if (!folder.empty()) {
            EXPECT_EQ(0, Timed("CheckFolder of local " + folder, [&] { return CheckFolderAnswer(folder); }));
        }
    }
    EXPECT_EQ(0, listener.Accepted()) << "no connection was made";
}

// The child's half, in a host whose "Player.ini" turns file information on:
// the searches open each group's files, and so meet the same names.
TEST(DISABLED_SpecialNamesChild, SearchesWithFileInformation) {
    ASSERT_NE(0u, CFileSearchFLV::GetInstance()->ReadFileInfoFlag());
    ASSERT_FALSE(Recording().empty());
    TempDir dir;
    SpecialFiles special;
    for (const SpecialCase& c : SpecialCases()) {
        SCOPED_TRACE(c.name);
        const std::string folder = dir.MakeFolder(std::string("case") + std::to_string(static_cast<int>(c.kind)));
        const std::string path = folder + kRecName;
        ASSERT_TRUE(special.Make(c.kind, path));
        int groups = 0;
        EXPECT_EQ(0, Timed(std::string("SearchFile with a ") + c.name,
                           [&] { return ZAZAVO_SearchFile(folder.c_str(), &groups, CountGroup); }));
        EXPECT_EQ(0, groups) << "a group none of whose files opens is not reported";
        EXPECT_EQ(1, Timed(std::string("SearchMatchFile of a ") + c.name,
                           [&] { return ZAZAVO_SearchMatchFile(path.c_str(), &groups, CountGroup); }));
        EXPECT_EQ(0, groups);
    }

    Listener listener;
    ASSERT_NE(0, listener.port());
    IdleStandardInput idleInput;
    WorkingDirectory cwd(dir.path());
    for (const std::string& name : UrlLookingNames(listener.port())) {
        SCOPED_TRACE(name);
        const std::string folder = FolderOf(name);
        int groups = 0;
        EXPECT_EQ(1, Timed("SearchMatchFile of " + name,
                           [&] { return ZAZAVO_SearchMatchFile(name.c_str(), &groups, CountGroup); }));
        EXPECT_EQ(0, groups);
        if (folder.empty()) continue;
        MakeLocalCopy(name);
        EXPECT_EQ(0, Timed("SearchFile of local " + folder,
                           [&] { return ZAZAVO_SearchFile(folder.c_str(), &groups, CountGroup); }));
        EXPECT_EQ(1, groups) << "the local file, read by its path";
        EXPECT_EQ(0, Timed("SearchMatchFile of local " + name,
                           [&] { return ZAZAVO_SearchMatchFile(name.c_str(), &groups, CountGroup); }));
        EXPECT_EQ(2, groups);
    }
    EXPECT_EQ(0, listener.Accepted()) << "no connection was made";
    EXPECT_EQ(0u, CRecFileCache::Instance().Size());
}

TEST(SpecialNamesSearch, SearchesWithFileInformationRefuseThemAtOnce) {
    TempDir host;
    std::ofstream(host / "Player.ini") << "[Config]\nIsReadFileInfo=1\n";
    EXPECT_EQ(0, RunTestInHostCopy(host.path(), "DISABLED_SpecialNamesChild.SearchesWithFileInformation"));
}

}  // namespace
