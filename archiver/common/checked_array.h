// Arrays whose length comes from an archive. The library has no exceptions,
// so a standard container that cannot get its memory ends the program; these
// ask for their memory without throwing and say when it is refused. Callers
// first bound the length by what the archive's bytes can hold.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <type_traits>

namespace archiver {

template <typename T>
class CheckedArray {
public:
    CheckedArray() = default;
    CheckedArray(CheckedArray&&) noexcept = default;
    CheckedArray& operator=(CheckedArray&&) noexcept = default;

    // `count` value-initialised elements, replacing what was held; false (and
    // empty) when the count is absurd or the memory is refused.
    [[nodiscard]] bool Allocate(std::uint64_t count) {
        Release();
        if (count == 0) return true;
        if (count > SIZE_MAX / sizeof(T)) return false;
        items_.reset(new (std::nothrow) T[static_cast<size_t>(count)]());
        if (!items_) return false;
        size_ = capacity_ = static_cast<size_t>(count);
        return true;
    }
    // `count` elements left as they come, for plain values that are written
    // before they are read: the memory is only touched as it is filled.
    [[nodiscard]] bool AllocateUnfilled(std::uint64_t count) {
        static_assert(std::is_trivially_default_constructible_v<T>);
        Release();
        if (count == 0) return true;
        if (count > SIZE_MAX / sizeof(T)) return false;
        items_.reset(new (std::nothrow) T[static_cast<size_t>(count)]);
        if (!items_) return false;
        size_ = capacity_ = static_cast<size_t>(count);
        return true;
    }
    // Room for `count` elements that Push then fills, none held yet.
    [[nodiscard]] bool Reserve(std::uint64_t count) {
        if (!Allocate(count)) return false;
        size_ = 0;
        return true;
    }
    // False when the room is used up.
    [[nodiscard]] bool Push(const T& item) {
        if (size_ == capacity_) return false;
        items_[size_++] = item;
        return true;
    }
    // Keeps the first `count` elements (never more than held).
    void Shrink(size_t count) {
        if (count < size_) size_ = count;
    }
    void Release() {
        items_.reset();
        size_ = capacity_ = 0;
    }

    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    T* data() { return items_.get(); }
    const T* data() const { return items_.get(); }
    T& operator[](size_t i) { return items_[i]; }
    const T& operator[](size_t i) const { return items_[i]; }
    T& back() { return items_[size_ - 1]; }
    T* begin() { return items_.get(); }
    T* end() { return items_.get() + size_; }
    const T* begin() const { return items_.get(); }
    const T* end() const { return items_.get() + size_; }

private:
    std::unique_ptr<T[]> items_;
    size_t size_ = 0;
    size_t capacity_ = 0;
};

}  // namespace archiver
