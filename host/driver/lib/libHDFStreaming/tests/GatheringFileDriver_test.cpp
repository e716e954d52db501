#include "libHDFStreaming/GatheringFileDriver.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "libHDFStreaming/ImpHDFStreaming.h"
#include "libHDFStreaming/tests/HdfTestFiles.h"

namespace {

// Chunks as large as a sample table's: 131040 bytes, so that chunks start and end inside pages.
constexpr hsize_t kChunkWords = 32760;

// One append: `words` words to dataset `set`, from memory laid out contiguously or, with `gaps`,
// in blocks of 1000 words each followed by 1000 words the write skips; or a flush of the file.
struct Step {
    int set;
    hsize_t words;
    bool gaps = false;
    bool flush = false;
};

struct DriverCase {
    const char* what;
    std::vector<Step> steps;
};

const DriverCase kCases[] = {
    {"whole chunks, a batch of eight after another",
     {{0, 8 * kChunkWords}, {0, 8 * kChunkWords}, {0, 8 * kChunkWords}}},
    {"batches that end inside a chunk", {{0, 40000}, {0, 25000}, {0, 1}, {0, 2 * kChunkWords + 5}, {0, 7}}},
    {"two datasets' batches in turn",
     {{0, 2 * kChunkWords}, {1, 2 * kChunkWords}, {0, 100}, {1, kChunkWords + 3}, {0, 3 * kChunkWords}}},
    {"memory with gaps between the parts written", {{0, 99000, true}, {0, 2 * kChunkWords}, {0, 5000, true}}},
    {"a flush between batches", {{0, 2 * kChunkWords}, {0, 0, false, true}, {0, 2 * kChunkWords + 9}, {1, 10}}},
};

// Closes an HDF5 identifier at the end of a scope.
struct Held {
    Held(hid_t held, herr_t (*closer)(hid_t)) : id(held), close(closer) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    hid_t id;
    herr_t (*close)(hid_t);
    ~Held()
    {
        if (id >= 0) close(id);
    }
};

// Writes the case's steps to a new file through the file access list `access`, each append in a
// gathering span when the driver is the gathering one; the memory's words differ per step and
// position, so a part written from or to the wrong place shows in the file.
void WriteCase(const std::string& path, hid_t access, const DriverCase& c)
{
    const Held file{H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access), H5Fclose};
    ASSERT_GE(file.id, 0);
    GatheringFile* gathering = GatheringFileOf(file.id);
    const hsize_t none = 0;
    const hsize_t unlimited = H5S_UNLIMITED;
    const Held space{H5Screate_simple(1, &none, &unlimited), H5Sclose};
    const Held create{H5Pcreate(H5P_DATASET_CREATE), H5Pclose};
    ASSERT_GE(H5Pset_chunk(create.id, 1, &kChunkWords), 0);
    ASSERT_GE(H5Pset_fill_time(create.id, H5D_FILL_TIME_NEVER), 0);
    // The datasets' headers keep no times: the two files are written a moment apart, and a second
    // passing between them is no difference of layout.
    ASSERT_GE(H5Pset_obj_track_times(create.id, false), 0);
    const Held sets[2] = {
        {H5Dcreate2(file.id, "a", H5T_STD_U32BE, space.id, H5P_DEFAULT, create.id, H5P_DEFAULT), H5Dclose},
        {H5Dcreate2(file.id, "b", H5T_STD_U32BE, space.id, H5P_DEFAULT, create.id, H5P_DEFAULT), H5Dclose}};
    ASSERT_GE(sets[0].id, 0);
    ASSERT_GE(sets[1].id, 0);
    hsize_t extent[2] = {0, 0};
    uint32_t seed = 0;
    for (const Step& step : c.steps) {
        ++seed;
        if (step.flush) {
            ASSERT_GE(H5Fflush(file.id, H5F_SCOPE_LOCAL), 0);
            continue;
        }
        const hid_t set = sets[step.set].id;
        const hsize_t start = extent[step.set];
        extent[step.set] += step.words;
        ASSERT_GE(H5Dset_extent(set, &extent[step.set]), 0);
        const Held fileSpace{H5Dget_space(set), H5Sclose};
        ASSERT_GE(H5Sselect_hyperslab(fileSpace.id, H5S_SELECT_SET, &start, nullptr, &step.words, nullptr), 0);
        const hsize_t memoryWords = step.gaps ? 2 * step.words : step.words;
        std::vector<uint32_t> memory(memoryWords);
        for (hsize_t i = 0; i < memoryWords; ++i) memory[i] = PacketBodyWord(seed, static_cast<uint32_t>(i));
        const Held memorySpace{H5Screate_simple(1, &memoryWords, nullptr), H5Sclose};
        if (step.gaps) {
            const hsize_t origin = 0, stride = 2000, block = 1000, count = step.words / 1000;
            ASSERT_EQ(step.words % 1000, 0u);
            ASSERT_GE(H5Sselect_hyperslab(memorySpace.id, H5S_SELECT_SET, &origin, &stride, &count, &block), 0);
        }
        GatheringSpan span(gathering);
        ASSERT_GE(H5Dwrite(set, H5T_STD_U32BE, memorySpace.id, fileSpace.id, H5P_DEFAULT, memory.data()), 0);
        ASSERT_TRUE(span.finish());
    }
}

// The file access list of a streaming file (no raw-data chunk cache), with the gathering driver
// or HDF5's default one.
hid_t MakeAccessList(bool gathering)
{
    const hid_t access = H5Pcreate(H5P_FILE_ACCESS);
    H5Pset_cache(access, 0, 0, 0, 0.75);
    if (gathering)
        H5Pset_driver(access, GatheringFileDriver(), nullptr);
    else
        H5Pset_fapl_sec2(access);
    return access;
}

std::string Contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class GatheringFileDriverTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DisableHdf5ErrorPrinting();
        ASSERT_TRUE(dir.valid());
    }
    TempDir dir;
};

// Readers and the file format rely on the layout: a file written through the gathering driver,
// however its writes were joined, is byte for byte the file HDF5's default driver writes.
TEST_F(GatheringFileDriverTest, WritesTheFileTheDefaultDriverWrites)
{
    for (size_t i = 0; i < std::size(kCases); ++i) {
        const DriverCase& c = kCases[i];
        SCOPED_TRACE(testing::Message() << "case " << i << ": " << c.what);
        const std::string plain = dir.file("plain.h5");
        const std::string gathered = dir.file("gathered.h5");
        const Held plainAccess{MakeAccessList(false), H5Pclose};
        const Held gatheringAccess{MakeAccessList(true), H5Pclose};
        WriteCase(plain, plainAccess.id, c);
        WriteCase(gathered, gatheringAccess.id, c);
        const std::string expected = Contents(plain);
        ASSERT_GT(expected.size(), 4 * kChunkWords);
        EXPECT_TRUE(Contents(gathered) == expected) << "the files differ";
    }
}

// A write held back until the span ends that the disk refuses fails the span, with the reason on
// the HDF5 error stack as for a write HDF5 makes itself; it is not reported as written.
TEST_F(GatheringFileDriverTest, AHeldWriteTheDiskRefusesFailsTheSpan)
{
    const std::string path = dir.file("limited.h5");
    const Held access{MakeAccessList(true), H5Pclose};
    const Held file{H5Fcreate(path.c_str(), H5F_ACC_TRUNC, H5P_DEFAULT, access.id), H5Fclose};
    ASSERT_GE(file.id, 0);
    GatheringFile* gathering = GatheringFileOf(file.id);
    ASSERT_NE(gathering, nullptr);
    const hsize_t words = 8 * kChunkWords;
    const Held space{H5Screate_simple(1, &words, nullptr), H5Sclose};
    const Held create{H5Pcreate(H5P_DATASET_CREATE), H5Pclose};
    ASSERT_GE(H5Pset_chunk(create.id, 1, &kChunkWords), 0);
    ASSERT_GE(H5Pset_fill_time(create.id, H5D_FILL_TIME_NEVER), 0);
    const Held set{H5Dcreate2(file.id, "a", H5T_STD_U32BE, space.id, H5P_DEFAULT, create.id, H5P_DEFAULT), H5Dclose};
    ASSERT_GE(set.id, 0);
    std::vector<uint32_t> memory(words, 7);

    // A file-size limit stands for a full disk: the batch's chunks lie past it.
    herr_t written = -1;
    bool finished = false;
    hid_t minor = -1;
    {
        const FileSizeLimit limit(256 * 1024);
        ASSERT_TRUE(limit.valid());
        GatheringSpan span(gathering);
        written = H5Dwrite(set.id, H5T_STD_U32BE, H5S_ALL, H5S_ALL, H5P_DEFAULT, memory.data());
        finished = written >= 0 && span.finish();
        minor = GetH5MinorError();
    }

    EXPECT_GE(written, 0) << "the chunks are held back, not written, during the span";
    EXPECT_FALSE(finished);
    EXPECT_EQ(minor, H5E_WRITEERROR);
}

} // namespace
