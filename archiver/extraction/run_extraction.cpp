/*
 * Picks a reader by the archive's first bytes and runs it on the calling thread. Before reading,
 * total is set to the archive's file size. After reading, folder directories are finished, and
 * done is raised to total unless the extraction was cancelled.
 */
#include "extraction/run_extraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "extraction/name_filter.h"
#include "libarchive/extract.h"
#include "sevenzip/extract.h"
#include "zip/extract.h"

namespace archiver {
namespace {

enum class Format { Other, SevenZip, Zip };

// Reads up to six leading bytes and records the file size through fstat. A file that cannot be
// opened sniffs as Other, so libarchive reports the failure.
Format Sniff(const std::string& path, std::uint64_t& size) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return Format::Other;
    unsigned char start[6] = {};
    const ssize_t got = ::pread(fd, start, sizeof start, 0);
    struct stat status;
    if (::fstat(fd, &status) == 0) size = static_cast<std::uint64_t>(status.st_size);
    ::close(fd);
    if (got == 6 && std::memcmp(start, "7z\xBC\xAF\x27\x1C", 6) == 0) return Format::SevenZip;
    if (got >= 4 && start[0] == 'P' && start[1] == 'K' &&
        ((start[2] == 3 && start[3] == 4) || (start[2] == 5 && start[3] == 6)))
        return Format::Zip;
    return Format::Other;
}

}  // namespace

void RunExtraction(Extraction& extraction) {
    // Holds the thread's UTF-8 locale for the whole run, so libarchive names come out as UTF-8.
    Utf8Names names;
    const NameFilter filter(extraction.command.includes, extraction.command.recursive);
    std::uint64_t size = 0;
    const Format format = Sniff(extraction.command.archive, size);
    // Never 0: an empty file or a failed fstat gives 1.
    extraction.total = size ? size : 1;
    // If the 7z reader answers false, control falls through to libarchive.
    if (format == Format::SevenZip && ExtractSevenZip(extraction, filter)) {
        // done
    } else if (format == Format::Zip) {
        ExtractZip(extraction, filter);
    } else {
        extraction.total = size ? size : 1;
        ExtractWithLibarchive(extraction, filter);
    }
    // Runs on every path, including errors and cancel.
    extraction.folder.FinishDirectories();
    if (!extraction.Stopped()) extraction.done = extraction.total.load();
}

}  // namespace archiver
