/*
 * Decodes one zip entry's packed data from the archive file and passes it to a sink, checking it
 * against the directory's size and CRC. ArchiveWindow buffers positioned reads of the file, and
 * every decoder draws its input through it. EntryDataReader::Read picks a path by method: stored
 * data is copied, Deflate and most LZMA run through ReadCoded's push loop, and Deflate64 and wide
 * LZMA pull their input through EntryInput. Decoded bytes go through HandOn, which bounds them by
 * the entry's size and carries the CRC on, and Ended checks both at the stream's end. One reader
 * keeps its zlib stream, LZMA stream and output buffer across calls.
 */
#include "zip/entry_data.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "codecs/lzma/liblzma_decoding.h"
#include "common/positioned_io.h"

namespace archiver {
namespace {

// Relaxed ordering is enough here: the flag is only polled between steps, and nothing else is read
// because of it.
bool Cancelled(const std::atomic<bool>& cancelled) { return cancelled.load(std::memory_order_relaxed); }

// Zip's method numbers beside stored and Deflate.
constexpr std::uint16_t kDeflate64 = 9, kLzma = 14;
// An LZMA entry's data begins with the version of the LZMA library that
// packed it (two bytes), the size of the properties that follow (two bytes)
// and LZMA's five property bytes.
constexpr size_t kLzmaHeaderSize = 9;

// What a decode step tells ReadCoded: More loops again, End leads to the size and CRC check, and
// Damaged stops.
enum class Step { More, End, Damaged };

// Hands on `size` decoded bytes: Whole to go on, Damaged when they run past
// the entry's size, SinkFailed when the sink stops.
EntryDataResult HandOn(const ZipEntry& entry, const char* data, size_t size, std::uint64_t& produced,
                       std::uint32_t& crc, EntrySink& sink, std::string& problem) {
    // This compares against the room left rather than adding to produced. produced never passes
    // entry.size, so the subtraction cannot wrap. With a size of 100, 90 produced and 20 new
    // bytes, 20 > 10, so the bytes are refused before the sink sees them.
    if (size > entry.size - produced) {
        problem = "Data Error : the data is longer than the entry's size";
        return EntryDataResult::Damaged;
    }
    // A step may take input and make no output; such a step changes neither the CRC nor the sink.
    if (size == 0) return EntryDataResult::Whole;
    // The CRC is continued piece by piece, so at the end it is the CRC of all the data.
    crc = ZipCrc32(std::string_view(data, size), crc);
    produced += size;
    return sink.Write(data, size) ? EntryDataResult::Whole : EntryDataResult::SinkFailed;
}

// The end of an entry's decoded data: all of it, with its CRC.
EntryDataResult Ended(const ZipEntry& entry, std::uint64_t produced, std::uint32_t crc, std::string& problem) {
    // Length is checked before the CRC, so a short stream is reported as short rather than as a
    // CRC failure.
    if (produced != entry.size) {
        problem = "Data Error : the data is shorter than the entry's size";
        return EntryDataResult::Damaged;
    }
    if (crc != entry.crc) {
        problem = "CRC Failed";
        return EntryDataResult::Damaged;
    }
    return EntryDataResult::Whole;
}

// An entry's packed data, run by run, for a decoder that asks for its input.
class EntryInput final : public ByteSource {
public:
    EntryInput(ArchiveWindow& window, std::uint64_t offset, std::uint64_t size)
        : window_(window), next_(offset), left_(size) {}
    // Each call gives up to ArchiveWindow::kSize bytes. They stay valid until the window is next
    // refilled. The result is false both at the stated size's end (Cut stays false) and when the
    // file ends or a read fails (Cut is set).
    bool Next(const std::uint8_t*& begin, const std::uint8_t*& end) override {
        if (left_ == 0) return false;
        std::string_view run;
        // Get refuses requests larger than kSize, so the want is capped.
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(left_, ArchiveWindow::kSize));
        // Get returns an empty run with success past the file's end, so an empty run also counts
        // as cut.
        if (!window_.Get(next_, want, run) || run.empty()) {
            cut_ = true;
            return false;
        }
        next_ += run.size();
        left_ -= run.size();
        begin = reinterpret_cast<const std::uint8_t*>(run.data());
        end = begin + run.size();
        return true;
    }
    // The data ended before its stated size (the archive is cut short).
    bool Cut() const { return cut_; }

private:
    ArchiveWindow& window_;
    std::uint64_t next_, left_;
    bool cut_ = false;
};

}  // namespace

// The buffer is allocated once at kSize bytes. If that allocation fails, every Get returns false.
ArchiveWindow::ArchiveWindow(int fd, std::uint64_t fileSize)
    : fd_(fd), fileSize_(fileSize), buffer_(static_cast<char*>(std::malloc(kSize))) {}

ArchiveWindow::~ArchiveWindow() { std::free(buffer_); }

// A range that lies inside the buffer is served from it; otherwise the buffer is refilled with up
// to kSize bytes from offset. Past the file's end the view is empty but the result is true. Near
// the end the view is short: for a 1000-byte file, offset 900 and size 500 give 100 bytes.
bool ArchiveWindow::Get(std::uint64_t offset, size_t size, std::string_view& bytes) {
    if (!buffer_ || size > kSize) return false;
    if (offset >= fileSize_) {
        bytes = {};
        return true;
    }
    const size_t available = static_cast<size_t>(std::min<std::uint64_t>(size, fileSize_ - offset));
    // The test uses available, not size, so a request that runs past the file's end can still be
    // served from the buffer.
    if (offset < start_ || offset + available > start_ + length_) {
        length_ = static_cast<size_t>(std::min<std::uint64_t>(kSize, fileSize_ - offset));
        start_ = offset;
        // Length is cleared so that a later call refills the buffer instead of serving bytes from
        // a failed read.
        if (!ReadAt(fd_, buffer_, length_, offset)) {
            length_ = 0;
            return false;
        }
    }
    bytes = std::string_view(buffer_ + (offset - start_), available);
    return true;
}

// ready_ is false when the buffer or zlib's setup fails; Read then reports no memory.
EntryDataReader::EntryDataReader() {
    output_ = static_cast<char*>(std::malloc(kOutputSize));
    // Zip entries hold raw deflate streams, without zlib's header.
    ready_ = output_ && ::inflateInit2(&stream_, -MAX_WBITS) == Z_OK;
}

EntryDataReader::~EntryDataReader() {
    // inflateEnd is paired only with a successful inflateInit2.
    if (ready_) ::inflateEnd(&stream_);
    ::lzma_end(&lzma_);
    std::free(output_);
}

// Read sends every method not named here to the Deflate path, so this is the list to check a
// method against before calling Read.
bool EntryDataReader::Decodes(std::uint16_t method) {
    return method == kZipStored || method == kZipDeflated || method == kDeflate64 || method == kLzma;
}

EntryDataResult EntryDataReader::Read(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                      const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem) {
    if (!ready_) {
        problem = "Not enough memory";
        return EntryDataResult::Damaged;
    }
    switch (entry.method) {
        case kZipStored:
            return ReadStored(window, entry, dataOffset, cancelled, sink, problem);
        case kDeflate64:
            return ReadDeflate64(window, entry, dataOffset, cancelled, sink, problem);
        case kLzma:
            return ReadLzma(window, entry, dataOffset, cancelled, sink, problem);
        default:
            return ReadDeflated(window, entry, dataOffset, cancelled, sink, problem);
    }
}

// Copies entry.size bytes straight from the window. It bypasses HandOn because the loop itself
// stops at the entry's size.
EntryDataResult EntryDataReader::ReadStored(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                            const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem) {
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < entry.size;) {
        if (Cancelled(cancelled)) return EntryDataResult::Cancelled;
        std::string_view block;
        const size_t want = static_cast<size_t>(std::min<std::uint64_t>(entry.size - done, ArchiveWindow::kSize));
        // An empty block means the file ended before the entry's size.
        if (!window.Get(dataOffset + done, want, block) || block.empty()) {
            problem = "Data Error : unexpected end of data";
            return EntryDataResult::Damaged;
        }
        crc = ZipCrc32(block, crc);
        if (!sink.Write(block.data(), block.size())) return EntryDataResult::SinkFailed;
        done += block.size();
    }
    if (crc != entry.crc) {
        problem = "CRC Failed";
        return EntryDataResult::Damaged;
    }
    return EntryDataResult::Whole;
}

// Runs a decoder that takes its input as it is given (zlib's, liblzma's):
// `step` decodes from `in` (taking what it uses) into the output buffer and
// says whether the stream goes on, has ended or is damaged.
template <typename DecodeStep>
EntryDataResult EntryDataReader::ReadCoded(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                           std::uint64_t dataSize, const std::atomic<bool>& cancelled, EntrySink& sink,
                                           std::string& problem, DecodeStep step) {
    // Input a step leaves unused carries over to the next step; a new block is fetched only once a
    // step has used all of it.
    const std::uint8_t* in = nullptr;
    size_t inSize = 0;
    std::uint64_t consumed = 0, produced = 0;
    std::uint32_t crc = 0;
    for (;;) {
        if (Cancelled(cancelled)) return EntryDataResult::Cancelled;
        // Once every block is fetched, steps go on with no input so the decoder can drain its
        // remaining output.
        if (inSize == 0 && consumed < dataSize) {
            std::string_view block;
            const size_t want = static_cast<size_t>(std::min<std::uint64_t>(dataSize - consumed, ArchiveWindow::kSize));
            if (!window.Get(dataOffset + consumed, want, block) || block.empty()) {
                problem = "Data Error : unexpected end of data";
                return EntryDataResult::Damaged;
            }
            in = reinterpret_cast<const std::uint8_t*>(block.data());
            inSize = block.size();
            consumed += block.size();
        }
        size_t made = 0;
        // inputEnded turns true as soon as the last block is fetched, even while it still holds
        // bytes. The LZMA step then asks to finish the stream.
        const Step result = step(in, inSize, consumed == dataSize, reinterpret_cast<std::uint8_t*>(output_), made);
        // A step's output is handed on before its result is looked at, so the bytes made by the
        // final step are counted and checked.
        const EntryDataResult handed = HandOn(entry, output_, made, produced, crc, sink, problem);
        if (handed != EntryDataResult::Whole) return handed;
        if (result == Step::End) return Ended(entry, produced, crc, problem);
        if (result == Step::Damaged) {
            problem = inSize == 0 && consumed == dataSize ? "Data Error : unexpected end of data" : "Data Error";
            return EntryDataResult::Damaged;
        }
    }
}

// The inflate stream is reset rather than set up again, clearing any state left from the previous
// entry.
EntryDataResult EntryDataReader::ReadDeflated(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                              const std::atomic<bool>& cancelled, EntrySink& sink,
                                              std::string& problem) {
    ::inflateReset(&stream_);
    return ReadCoded(window, entry, dataOffset, entry.compressedSize, cancelled, sink, problem,
                     [&](const std::uint8_t*& in, size_t& inSize, bool inputEnded, std::uint8_t* out, size_t& made) {
                         stream_.next_in = const_cast<Bytef*>(in);
                         stream_.avail_in = static_cast<uInt>(inSize);
                         stream_.next_out = out;
                         stream_.avail_out = static_cast<uInt>(kOutputSize);
                         const int status = ::inflate(&stream_, Z_NO_FLUSH);
                         made = kOutputSize - stream_.avail_out;
                         in = stream_.next_in;
                         inSize = stream_.avail_in;
                         if (status == Z_STREAM_END) return Step::End;
                         // Z_BUF_ERROR only means no progress. That is fine while more input can
                         // come, but with all input used and no stream end, the data is cut short.
                         const bool starved = status == Z_BUF_ERROR && inSize == 0 && inputEnded;
                         return (status == Z_OK || status == Z_BUF_ERROR) && !starved ? Step::More : Step::Damaged;
                     });
}

EntryDataResult EntryDataReader::ReadDeflate64(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                               const std::atomic<bool>& cancelled, EntrySink& sink,
                                               std::string& problem) {
    // A failed allocation is reported the same way as a failed setup in the constructor.
    if (!inflater_.Allocate()) {
        problem = "Not enough memory";
        return EntryDataResult::Damaged;
    }
    EntryInput input(window, dataOffset, entry.compressedSize);
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    EntryDataResult handed = EntryDataResult::Whole;
    const Inflater::Result result =
        inflater_.Inflate(input, InflateVariant::Deflate64, [&](const std::uint8_t* data, size_t size) {
            // Cancellation is checked as output arrives. handed records why the callback stopped
            // and is checked before the inflater's result, so a sink failure or a cancel is not
            // reported as damaged data.
            handed = Cancelled(cancelled)
                         ? EntryDataResult::Cancelled
                         : HandOn(entry, reinterpret_cast<const char*>(data), size, produced, crc, sink, problem);
            return handed == EntryDataResult::Whole;
        });
    if (handed != EntryDataResult::Whole) return handed;
    if (result != Inflater::Result::End) {
        problem = input.Cut() ? "Data Error : unexpected end of data" : "Data Error";
        return EntryDataResult::Damaged;
    }
    return Ended(entry, produced, crc, problem);
}

EntryDataResult EntryDataReader::ReadLzma(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                          const std::atomic<bool>& cancelled, EntrySink& sink, std::string& problem) {
    std::string_view header;
    // Bytes 2 and 3 hold the size of the properties, little-endian, and must say 5. The
    // compressedSize test keeps the later subtraction of the header from wrapping.
    if (entry.compressedSize < kLzmaHeaderSize || !window.Get(dataOffset, kLzmaHeaderSize, header) ||
        header.size() < kLzmaHeaderSize || header[2] != 5 || header[3] != 0) {
        problem = "Data Error : the LZMA properties are damaged";
        return EntryDataResult::Damaged;
    }
    SevenZipCoder coder;
    coder.id = 0x030101;
    coder.idSize = 3;
    coder.propertiesSize = 5;
    std::memcpy(coder.properties, header.data() + 4, 5);
    // Whether an end mark follows the data (flag 1) or not, the entry's size
    // says where it ends.
    if (WideLzma(coder)) return ReadWideLzma(window, entry, dataOffset, coder, cancelled, sink, problem);
    if (StartCoderDecoder(lzma_, coder, entry.size, entry.size) != DecodeResult::Ok) {
        problem = "Data Error : the LZMA properties are damaged";
        return EntryDataResult::Damaged;
    }
    // The LZMA stream starts after the 9-byte header, so both its offset and its length skip it.
    return ReadCoded(window, entry, dataOffset + kLzmaHeaderSize, entry.compressedSize - kLzmaHeaderSize, cancelled,
                     sink, problem,
                     [&](const std::uint8_t*& in, size_t& inSize, bool inputEnded, std::uint8_t* out, size_t& made) {
                         lzma_.next_in = in;
                         lzma_.avail_in = inSize;
                         lzma_.next_out = out;
                         lzma_.avail_out = kOutputSize;
                         const lzma_ret status = ::lzma_code(&lzma_, inputEnded ? LZMA_FINISH : LZMA_RUN);
                         made = kOutputSize - lzma_.avail_out;
                         in = lzma_.next_in;
                         inSize = lzma_.avail_in;
                         if (status == LZMA_STREAM_END) return Step::End;
                         // Any status other than LZMA_OK or the stream's end counts as damage,
                         // including a lack of progress.
                         return status == LZMA_OK ? Step::More : Step::Damaged;
                     });
}

EntryDataResult EntryDataReader::ReadWideLzma(ArchiveWindow& window, const ZipEntry& entry, std::uint64_t dataOffset,
                                              const SevenZipCoder& coder, const std::atomic<bool>& cancelled,
                                              EntrySink& sink, std::string& problem) {
    lzma::Properties properties;
    const std::uint64_t dictionary = CoderDictionary(coder, entry.size);
    // A dictionary size of zero is refused with the damaged properties.
    if (!LzmaCoderProperties(coder, properties) || !dictionary) {
        problem = "Data Error : the LZMA properties are damaged";
        return EntryDataResult::Damaged;
    }
    if (!wideLzma_.Allocate(dictionary, properties)) {
        problem = "Not enough memory";
        return EntryDataResult::Damaged;
    }
    EntryInput input(window, dataOffset + kLzmaHeaderSize, entry.compressedSize - kLzmaHeaderSize);
    wideLzma_.Begin(input, entry.size);
    std::uint64_t produced = 0;
    std::uint32_t crc = 0;
    // Each pass yields one decoded run; cancellation is checked once per run.
    for (const std::uint8_t *begin = nullptr, *end = nullptr; wideLzma_.Next(begin, end);) {
        if (Cancelled(cancelled)) return EntryDataResult::Cancelled;
        const EntryDataResult handed = HandOn(entry, reinterpret_cast<const char*>(begin),
                                              static_cast<size_t>(end - begin), produced, crc, sink, problem);
        if (handed != EntryDataResult::Whole) return handed;
    }
    // Running out of runs without a whole stream is damage; Cut tells a truncated archive apart
    // from bad data.
    if (!wideLzma_.EndedWhole()) {
        problem = input.Cut() ? "Data Error : unexpected end of data" : "Data Error";
        return EntryDataResult::Damaged;
    }
    return Ended(entry, produced, crc, problem);
}

}  // namespace archiver
