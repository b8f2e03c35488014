#include "extraction/extraction.h"

#include "parallel/mutex_lock.h"

namespace archiver {
namespace {

// The report keeps the first errors in full; a damaged archive can produce one
// per entry, and the caller's buffer is small.
constexpr size_t kMaxErrorLines = 50;

}  // namespace

void Extraction::Error(const std::string& what, const std::string& name) {
    MutexLock lock(mutex_);
    ++errorCount_;
    if (errors_.size() < kMaxErrorLines) errors_.push_back("Error: " + what + (name.empty() ? "" : " : " + name));
}

int Extraction::ErrorCount() {
    MutexLock lock(mutex_);
    return errorCount_;
}

void Extraction::SetCurrentItem(const std::string& name) {
    MutexLock lock(mutex_);
    currentItem_ = name;
}

std::string Extraction::CurrentItem() {
    MutexLock lock(mutex_);
    return currentItem_;
}

std::string Extraction::Report() {
    MutexLock lock(mutex_);
    // The verdict comes first, so that a short buffer still holds it. No path
    // or name appears in a report without an error, so that nothing in a
    // name can read as a failure.
    std::string text;
    if (cancelled) text += "Operation aborted\n";
    for (const std::string& line : errors_) text += line + "\n";
    if (errorCount_ > static_cast<int>(errors_.size()))
        text += "Error: " + std::to_string(errorCount_ - errors_.size()) + " more errors\n";
    if (!cancelled && errorCount_ == 0) text += "Everything is Ok\n";
    if (errorCount_) text += "Sub items Errors: " + std::to_string(errorCount_) + "\n";
    text += "Files: " + std::to_string(files.load()) + "\n";
    text += "Size: " + std::to_string(written.load()) + "\n";
    return text;
}

}  // namespace archiver
