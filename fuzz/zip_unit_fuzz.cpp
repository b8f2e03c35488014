// The zip unit unpacks the engine archive the program carries. Any archive
// must unpack or fail, and nothing may be written outside the folder it
// unpacks into, whatever the entries' names.
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "base/text.h"
#include "fuzz_check.h"
#include "platform/zip_unit.h"
#include "scratch_folder.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Sandbox() {
    static const ScratchFolder folder("qinglan-zip-fuzz");
    return folder.path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    const fs::path archive = Sandbox() / "archive.zip";
    const fs::path target = Sandbox() / "out" / "folder";
    {
        std::ofstream file(archive, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    qinglan::platform::UnpackZip(archive.string(), target.string());

    // The sandbox holds the archive and the folder's parents, nothing else.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Sandbox(), error))
        FUZZ_CHECK(entry.path() == archive || entry.path() == Sandbox() / "out");
    for (const fs::directory_entry& entry : fs::directory_iterator(Sandbox() / "out", error))
        FUZZ_CHECK(entry.path() == target);
    fs::remove_all(Sandbox() / "out", error);
    return 0;
}
