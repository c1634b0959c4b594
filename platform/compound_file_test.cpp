/*
 * Checks the compound-file writer by writing files through its storage and stream calls and
 * reading them back with independent readers. The usual path is StgCreateDocfile, CreateStream,
 * Write, release of the stream, Commit, release of the storage; CompoundFileReader then parses the
 * result. When gsf and olefile are installed, they serve as a second opinion, and their absence
 * only skips those checks. Files go into the fixture's temporary folder, and some tests count that
 * folder's entries to prove that no temporary file stays behind.
 */
#include "compound_file.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "testing/compound_file_reader.h"
#include "testing/outside_tool.h"
#include "testing/scoped_machine_root.h"

namespace qv::platform {
namespace {

using qv::testing::CompoundFileReader;
using qv::testing::RunTool;

// Widens byte by byte, which is right for ASCII only: each char becomes one UTF-16 unit.
std::u16string Wide(const std::string& ascii) {
    return std::u16string(ascii.begin(), ascii.end());
}

// Bytes that differ from sector to sector, so a misplaced sector shows.
std::string Pattern(size_t size, unsigned seed) {
    std::string out(size, '\0');
    // The i * 131 term repeats every 256 bytes, so alone it would make all sectors equal. The i /
    // 512 * 7 term shifts each sector by 7: with seed 0, sector 0 starts with byte 0, sector 1
    // with 7 and sector 2 with 14.
    for (size_t i = 0; i < size; ++i)
        out[i] = static_cast<char>((i * 131 + i / 512 * 7 + seed) & 0xFF);
    return out;
}

struct StreamSpec {
    std::string name;
    std::string data;
};

// Writes the streams in chunks of `chunk` bytes, commits and releases.
HRESULT WriteFile(const std::string& path, const std::vector<StreamSpec>& specs, size_t chunk = 1000) {
    // The default chunk of 1000 is a multiple of neither 512 nor 64, so later writes start inside
    // a sector: the second one begins 488 bytes into sector 1 of the stream.
    IStorage* storage = nullptr;
    std::u16string name = Wide(path);
    HRESULT hr = StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage);
    if (FAILED(hr))
        return hr;
    for (const StreamSpec& spec : specs) {
        IStream* stream = nullptr;
        hr = storage->CreateStream(Wide(spec.name).c_str(), STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_WRITE, 0, 0,
                                   &stream);
        // Empty data skips the loop, yet the stream has been created, which is how the zero-length
        // case is made. With 13110 bytes and a chunk of 4000 the writes are 4000, 4000, 4000 and
        // 1110 bytes.
        for (size_t at = 0; SUCCEEDED(hr) && at < spec.data.size(); at += chunk) {
            uint32_t n = static_cast<uint32_t>(std::min(chunk, spec.data.size() - at)), written = 0;
            hr = stream->Write(spec.data.data() + at, n, &written);
            // A short write that still reports success is turned into a failure, so the caller's
            // S_OK check also covers the byte counts.
            if (SUCCEEDED(hr) && written != n)
                hr = STG_E_WRITEFAULT;
        }
        // The stream stays null when CreateStream failed. After a failed Write it is set and must
        // still be released before the loop is left.
        if (stream != nullptr)
            stream->Release();
        if (FAILED(hr))
            break;
    }
    // After an error there is no commit, so the release below discards the unfinished file instead
    // of giving it its name.
    if (SUCCEEDED(hr))
        hr = storage->Commit(STGC_DEFAULT);
    storage->Release();
    return hr;
}

// The streams olefile lists in each file, as "<file number> <name> <size> <bytes read>" lines; each
// stream's bytes are saved as <folder>/<file number>-<name>.bin. One run serves many files, since
// starting python is the slow part.
std::string OlefileListing(const std::vector<std::string>& paths, const std::string& folder) {
    // With -c, sys.argv[0] is "-c" itself, so the folder is argv[1] and the compound files start
    // at argv[2]. Numbering starts at 0 and follows the order of the paths.
    static const char* kScript = "import olefile, sys\n"
                                 "for number, path in enumerate(sys.argv[2:]):\n"
                                 "    ole = olefile.OleFileIO(path)\n"
                                 "    for entry in ole.listdir(streams=True, storages=True):\n"
                                 "        name = '/'.join(entry)\n"
                                 "        data = ole.openstream(entry).read()\n"
                                 "        open('%s/%d-%s.bin' % (sys.argv[1], number, name), 'wb').write(data)\n"
                                 "        print(number, name, ole.get_size(entry), len(data))\n";
    std::vector<std::string> argv = {qv::testing::kPython, "-c", kScript, folder};
    argv.insert(argv.end(), paths.begin(), paths.end());
    qv::testing::ToolResult r = RunTool(argv);
    // A failed run returns its output as text, so the caller's comparison fails and shows the
    // reason.
    return r.status == 0 ? r.out : "olefile failed: " + r.out + r.err;
}

class CompoundFileTest : public qv::testing::MachineRootTest {
protected:
    // GoogleTest builds a new fixture object for each test, so the folder starts out without files
    // of other tests and entry counts can be exact.
    qv::testing::TempDir dir_;
};

TEST_F(CompoundFileTest, StreamsOfEverySizeReadBackThroughFatMiniFatAndDifat) {
    struct Case {
        size_t size;
        bool mini;
        bool difat; // more FAT sectors than the header's 109 entries list
    };
    // The sizes sit on the format's edges. 4095 is the last mini stream size and 4096 the first in
    // ordinary sectors; 0 needs neither. 13110 bytes end partway into a 26th sector. The header's
    // 109 FAT sectors map 109 * 128 = 13952 sectors, while 7300000 bytes need 14258, so a DIFAT
    // sector is required.
    const Case cases[] = {
        {0, false, false},    {1, true, false},      {100, true, false},     {4095, true, false},
        {4096, false, false}, {13110, false, false}, {7300000, false, true},
    };
    const bool have_gsf = qv::testing::HaveProgram("gsf");
    std::vector<std::string> paths;
    std::vector<std::string> datas;
    std::string want_listing;
    for (const Case& c : cases) {
        SCOPED_TRACE("size " + std::to_string(c.size));
        std::string path = dir_.Path("book" + std::to_string(c.size) + ".xls");
        std::string data = Pattern(c.size, static_cast<unsigned>(c.size));
        // Chunks of 4000 make the second write decide the kind of storage: 4000 + 95 stays below
        // the cutoff, 4000 + 96 reaches it.
        ASSERT_EQ(WriteFile(path, {{"Workbook", data}}, 4000), S_OK);

        CompoundFileReader reader(path);
        ASSERT_EQ(reader.error, "");
        ASSERT_EQ(reader.streams.size(), 1u);
        ASSERT_EQ(reader.streams.count(u"Workbook"), 1u);
        // Comparing inside EXPECT_TRUE keeps up to 7300000 bytes of data out of the failure
        // message.
        EXPECT_TRUE(reader.streams[u"Workbook"] == data);
        ASSERT_EQ(reader.entries.size(), 2u);
        EXPECT_EQ(reader.entries[0].name, u"Root Entry");
        const auto& entry = reader.entries[1];
        // A lone stream is the root of the directory tree, so it must be black and have no
        // neighbours on either side.
        EXPECT_EQ(entry.colour, cfb::kColourBlack);
        EXPECT_EQ(entry.left, cfb::kNoStream);
        EXPECT_EQ(entry.right, cfb::kNoStream);
        EXPECT_EQ(reader.mini_fat_sectors > 0, c.mini);
        EXPECT_EQ(reader.difat_sectors > 0, c.difat);
        if (have_gsf) {
            qv::testing::ToolResult r = RunTool({"gsf", "list", path});
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_NE(r.out.find("Workbook"), std::string::npos) << r.out << r.err;
            EXPECT_NE(r.out.find(std::to_string(c.size)), std::string::npos) << r.out << r.err;
        }
        std::string size = std::to_string(c.size);
        // The line is built before the path is pushed, so paths.size() is still this file's
        // zero-based number in the olefile run.
        want_listing += std::to_string(paths.size()) + " Workbook " + size + " " + size + "\n";
        paths.push_back(path);
        datas.push_back(std::move(data));
    }
    if (!have_gsf)
        std::cout << "gsf check skipped: libgsf-bin is not installed\n";
    if (!qv::testing::HavePythonModule("olefile")) {
        std::cout << "olefile check skipped: python3-olefile is not installed\n";
        return;
    }
    // The extracted copies share the folder with the books; names such as 0-Workbook.bin cannot
    // clash with book0.xls.
    EXPECT_EQ(OlefileListing(paths, dir_.path()), want_listing);
    for (size_t i = 0; i < datas.size(); ++i)
        EXPECT_TRUE(qv::testing::ReadFile(dir_.Path(std::to_string(i) + "-Workbook.bin")) == datas[i]) << i;
}

TEST_F(CompoundFileTest, SeveralStreamsFormOneSortedTreeAndCreateReplacesByName) {
    std::string path = dir_.Path("many.cfb");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage),
              S_OK);
    // The names differ in length and case and are not created in directory order, which puts
    // shorter names first and then compares them in upper case. The sizes mix mini streams with
    // ordinary ones.
    const std::vector<StreamSpec> specs = {
        {"Workbook", Pattern(9000, 1)}, {"b", "bb"}, {"Ccc", Pattern(700, 2)}, {"dd", Pattern(5000, 3)}};
    for (const StreamSpec& spec : specs) {
        IStream* stream = nullptr;
        ASSERT_EQ(storage->CreateStream(Wide(spec.name).c_str(), STGM_CREATE | STGM_WRITE, 0, 0, &stream), S_OK);
        ASSERT_EQ(stream->Write(spec.data.data(), static_cast<uint32_t>(spec.data.size()), nullptr), S_OK);
        stream->Release();
    }
    IStream* again = nullptr;
    // "DD" must collide with the existing "dd", since names are compared without regard to case.
    EXPECT_EQ(storage->CreateStream(u"DD", STGM_WRITE, 0, 0, &again), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(again, nullptr);
    // Replacing takes over the new spelling and drops the old data: 5000 bytes in ordinary sectors
    // give way to 3 bytes in the mini stream.
    ASSERT_EQ(storage->CreateStream(u"DD", STGM_CREATE | STGM_WRITE, 0, 0, &again), S_OK);
    ASSERT_EQ(again->Write("new", 3, nullptr), S_OK);
    again->Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();

    CompoundFileReader reader(path);
    ASSERT_EQ(reader.error, "");
    std::map<std::u16string, std::string> want = {
        {u"Workbook", specs[0].data}, {u"b", "bb"}, {u"Ccc", specs[2].data}, {u"DD", "new"}};
    // Comparing whole maps also proves that "dd" is gone and that no extra stream is listed.
    EXPECT_TRUE(reader.streams == want);
    if (qv::testing::HavePythonModule("olefile")) {
        std::string listing = OlefileListing({path}, dir_.path());
        for (const char* line : {"0 b 2 2\n", "0 Ccc 700 700\n", "0 DD 3 3\n", "0 Workbook 9000 9000\n"})
            EXPECT_NE(listing.find(line), std::string::npos) << listing;
    }
}

// Every count of streams gives a directory tree that readers can walk as a red-black tree.
TEST_F(CompoundFileTest, DirectoryTreeIsRedBlackForAnyStreamCount) {
    // The counts 1, 3 and 7 can fill a binary tree completely; the others leave its last level
    // partly filled, where colouring matters.
    for (int count = 1; count <= 9; ++count) {
        SCOPED_TRACE(std::to_string(count) + " streams");
        std::vector<StreamSpec> specs;
        for (int i = 0; i < count; ++i)
            specs.push_back({"s" + std::to_string(i), std::string(i + 1, 'x')});
        std::string path = dir_.Path("tree" + std::to_string(count) + ".cfb");
        ASSERT_EQ(WriteFile(path, specs), S_OK);
        CompoundFileReader reader(path);
        EXPECT_EQ(reader.error, "");
        EXPECT_EQ(reader.streams.size(), static_cast<size_t>(count));
    }
}

TEST_F(CompoundFileTest, SeekBackOverwritesAndAGapReadsAsZeros) {
    std::string path = dir_.Path("patched.cfb");
    IStorage* storage = nullptr;
    ASSERT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(u"Workbook", STGM_CREATE | STGM_WRITE, 0, 0, &stream), S_OK);
    std::string want = Pattern(6000, 9);
    ASSERT_EQ(stream->Write(want.data(), 6000, nullptr), S_OK);
    uint64_t pos = 0;
    // Bytes 510 to 513 are replaced, two on each side of the boundary at 512.
    ASSERT_EQ(stream->Seek(510, STREAM_SEEK_SET, &pos), S_OK); // across a sector boundary
    EXPECT_EQ(pos, 510u);
    ASSERT_EQ(stream->Write("ABCD", 4, nullptr), S_OK);
    want.replace(510, 4, "ABCD");
    ASSERT_EQ(stream->Seek(0, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 6000u);
    // From the end at 6000 the position moves to 7000, so the one byte written there makes the
    // stream 7001 bytes long with 1000 zeros between.
    ASSERT_EQ(stream->Seek(1000, STREAM_SEEK_CUR, &pos), S_OK);
    ASSERT_EQ(stream->Write("Z", 1, nullptr), S_OK);
    want += std::string(1000, '\0') + "Z";
    EXPECT_EQ(stream->Seek(-1, STREAM_SEEK_SET, &pos), STG_E_INVALIDFUNCTION);
    stream->Release();
    ASSERT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();
    CompoundFileReader reader(path);
    ASSERT_EQ(reader.error, "");
    EXPECT_TRUE(reader.streams[u"Workbook"] == want);
}

TEST_F(CompoundFileTest, CreateModeDecidesAboutAnExistingFileAndAnUncommittedFileLeavesNothing) {
    std::string path = dir_.Path("old.xls");
    // The temporary ofstream closes at the end of the statement, so the contents are on file
    // before the storage call looks at the path.
    std::ofstream(path) << "old contents";
    IStorage* storage = nullptr;
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_READWRITE, 0, &storage), STG_E_FILEALREADYEXISTS);
    EXPECT_EQ(storage, nullptr);

    // Released without a commit: the old file stays as it was and no temporary file is left.
    ASSERT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
    storage->Release();
    EXPECT_EQ(qv::testing::ReadFile(path), "old contents");
    // One entry means only old.xls is there; a leftover temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);

    ASSERT_EQ(WriteFile(path, {{"Workbook", "x"}}), S_OK);
    CompoundFileReader reader(path);
    EXPECT_EQ(reader.error, "");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 1);

    std::string fresh = dir_.Path("never.xls");
    ASSERT_EQ(StgCreateDocfile(Wide(fresh).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
    IStream* stream = nullptr;
    ASSERT_EQ(storage->CreateStream(u"Workbook", STGM_CREATE | STGM_WRITE, 0, 0, &stream), S_OK);
    // The storage goes first on purpose: the stream object must outlive it, refuse the write and
    // still accept its own release.
    storage->Release();
    EXPECT_EQ(stream->Write("x", 1, nullptr), STG_E_REVERTED);
    stream->Release();
    EXPECT_FALSE(std::filesystem::exists(fresh));

    // A nameless file works and goes with its release.
    ASSERT_EQ(StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
    ASSERT_EQ(storage->CreateStream(u"Workbook", STGM_CREATE | STGM_WRITE, 0, 0, &stream), S_OK);
    EXPECT_EQ(stream->Write("x", 1, nullptr), S_OK);
    stream->Release();
    EXPECT_EQ(storage->Commit(STGC_DEFAULT), S_OK);
    storage->Release();
}

TEST_F(CompoundFileTest, RefusesBadArguments) {
    std::string path = dir_.Path("args.cfb");
    IStorage* storage = nullptr;
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_READ, 0, &storage), STG_E_INVALIDFLAG);
    EXPECT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE, 1, &storage), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(
        StgCreateDocfile(Wide(dir_.Path("no/such/folder.cfb")).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage),
        STG_E_FILENOTFOUND);
    EXPECT_EQ(StgCreateDocfile(Wide(dir_.path()).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage),
              STG_E_ACCESSDENIED);
    ASSERT_EQ(StgCreateDocfile(Wide(path).c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage), S_OK);
    // The 32-unit name is one past the limit, and the 31-unit name created below is the longest
    // allowed.
    const std::u16string bad_names[] = {u"", std::u16string(32, u'a'), u"a/b", u"a\\b", u"a:b", u"a!b"};
    for (const std::u16string& name : bad_names) {
        IStream* stream = nullptr;
        EXPECT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_WRITE, 0, 0, &stream), STG_E_INVALIDNAME);
        EXPECT_EQ(stream, nullptr);
    }
    IStream* stream = nullptr;
    EXPECT_EQ(storage->CreateStream(std::u16string(31, u'a').c_str(), STGM_CREATE | STGM_WRITE, 0, 0, &stream), S_OK);
    stream->Release();
    EXPECT_EQ(storage->CreateStream(u"x", STGM_CREATE | STGM_WRITE, 1, 0, &stream), STG_E_INVALIDPARAMETER);
    EXPECT_EQ(storage->CreateStream(u"x", STGM_CREATE | STGM_READ, 0, 0, &stream), STG_E_INVALIDFLAG);
    storage->Release();
    EXPECT_EQ(GetDriveTypeA("/"), DRIVE_FIXED);
}

// A file-size limit makes the disk refuse writes with EFBIG, as a full disk would.
TEST_F(CompoundFileTest, AFailedDiskWriteIsReportedAndLeavesNoFile) {
    std::string path = dir_.Path("limited.xls");
    // The limit is set in a child process because it would otherwise hold for the rest of the test
    // run.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // SIGXFSZ ends the process by default; when ignored, the write returns EFBIG instead and
        // the error path can run.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {20000, 20000};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(2);
        std::u16string name = Wide(path);
        IStorage* storage = nullptr;
        if (StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE, 0, &storage) != S_OK)
            _exit(3);
        IStream* stream = nullptr;
        if (storage->CreateStream(u"Workbook", STGM_CREATE | STGM_WRITE, 0, 0, &stream) != S_OK)
            _exit(4);
        std::string block(4096, 'x');
        HRESULT hr = S_OK;
        uint32_t written = 0;
        // Four blocks take 16384 bytes, and a fifth would end at 20480, past the limit of 20000
        // even without the header. The loop stops at the first failure, so hr and written belong
        // to that call.
        for (int i = 0; i < 10 && SUCCEEDED(hr); ++i)
            hr = stream->Write(block.data(), 4096, &written);
        stream->Release();
        storage->Release();
        // The last good write left 4096 in written, so the failing call must have stored a smaller
        // count. Codes 2 to 5 tell the parent which step failed, and _exit keeps the child from
        // running the exit handlers it inherited.
        _exit(hr == STG_E_MEDIUMFULL && written < 4096 ? 0 : 5);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // This fails if a signal killed the child, in which case there is no exit code to read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_.path()), {}), 0);
}

} // namespace
} // namespace qv::platform
