// Program records: a program's entry names and descriptors, its cancel
// entry, its storage and whether that storage has been set up.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>

namespace rts {

// One named entry of a program. A null descriptor means the entry declares no
// parameter list and calls to it are not checked.
struct EntryDeclaration {
    const char* name;
    const uint8_t* descriptor;
};

class ProgramRecord {
public:
    using InitialValues = void (*)(void* storage);
    using CancelEntry = int32_t (*)();

    constexpr ProgramRecord(const char* name, std::span<const EntryDeclaration> entries,
                            CancelEntry cancel, void* storage, size_t storage_size,
                            InitialValues initial_values)
        : name_(name), entries_(entries), cancel_(cancel), storage_(storage),
          storage_size_(storage_size), initial_values_(initial_values) {}
    ProgramRecord(const ProgramRecord&) = delete;
    ProgramRecord& operator=(const ProgramRecord&) = delete;

    const char* name() const { return name_; }
    std::span<const EntryDeclaration> entries() const { return entries_; }
    CancelEntry cancel_entry() const { return cancel_; }

    // The program's storage. The first call from any thread fills it with
    // spaces and then gives it its initial values, once per process; other
    // threads wait until that is done.
    void* storage();
    bool is_set_up() const { return set_up_.load(std::memory_order_acquire); }

    // The program lock of CBL_THREAD_PROG_LOCK.
    std::mutex& lock() { return lock_; }

private:
    const char* name_;
    std::span<const EntryDeclaration> entries_;
    CancelEntry cancel_;
    void* storage_;
    size_t storage_size_;
    InitialValues initial_values_;
    std::mutex set_up_lock_;
    std::atomic<bool> set_up_{false};
    std::mutex lock_;
};

// A program whose storage is the plain struct T. T provides
//   static void set_initial_values(T&);
// which runs once, on storage already filled with spaces.
template <class T>
class Program : public ProgramRecord {
public:
    Program(const char* name, std::span<const EntryDeclaration> entries, CancelEntry cancel)
        : ProgramRecord(name, entries, cancel, bytes_, sizeof(T),
                        [](void* p) { T::set_initial_values(*static_cast<T*>(p)); }) {}

    T& data() { return *static_cast<T*>(storage()); }

private:
    alignas(T) unsigned char bytes_[sizeof(T)];
};

}  // namespace rts
