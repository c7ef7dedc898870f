// The entry registry: writing tables, the hand-over, and look-up by name.
#include "registry_table.h"
#include "search_path.h"

#include <rts/rts.h>

#include <atomic>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace rts {

namespace {

// The registry after the hand-over. Built once, never changed or freed: calls
// read it from any thread without a lock.
struct Registry {
    // The code pointers in names point into this vector, so it must not reallocate once they are
    // taken.
    std::vector<Target> targets;
    // The keys are views into the table given to hand_over_registry, so its bytes must stay in
    // place as long as the registry does.
    std::unordered_map<std::string_view, RegisteredName> names;
};

// Null until the hand-over. The exchange that sets it releases and the loads acquire, so a reader
// that sees the pointer also sees the finished registry.
std::atomic<const Registry*> handed_over{nullptr};

// "W32ENUM@12" -> "W32ENUM"; a name without a decoration stays as it is.
std::string_view undecorated(std::string_view name) {
    size_t at = name.rfind('@');
    // Names such as "@12" and "F@" stay whole, as one side of the "@" is empty.
    if (at == std::string_view::npos || at == 0 || at + 1 == name.size()) return name;
    for (char c : name.substr(at + 1))
        if (c < '0' || c > '9') return name;
    return name.substr(0, at);
}

struct Record {
    uint8_t kind;
    void* address;
    std::string_view name;  // without the leading underscore
};

// The records of `table`, or nothing when it is malformed.
std::optional<std::vector<Record>> parse(const uint8_t* table) {
    std::vector<Record> records;
    const uint8_t* p = table;
    // The table carries no length: only the end byte stops the walk, so it must be there.
    while (*p != entry_kind::end) {
        Record r{*p, nullptr, {}};
        if (r.kind != entry_kind::code && r.kind != entry_kind::data) return std::nullopt;
        // The address follows a single byte and may be unaligned, so it is copied out instead of
        // read through a pointer.
        std::memcpy(&r.address, p + 1, sizeof(void*));
        const char* name = reinterpret_cast<const char*>(p + 1 + sizeof(void*));
        size_t length = std::strlen(name);
        // A name needs its underscore and at least one character after it.
        if (length < 2 || name[0] != '_') return std::nullopt;
        r.name = std::string_view(name + 1, length - 1);
        records.push_back(r);
        // Kind, address, name and terminator: with 8-byte pointers "_PAY" takes 1 + 8 + 4 + 1 = 14
        // bytes.
        p += 1 + sizeof(void*) + length + 1;
    }
    return records;
}

// Gives the registered entries of `program` their record and descriptor.
bool attach_program(Registry& registry, ProgramRecord* program) {
    for (const EntryDeclaration& declaration : program->entries()) {
        std::string_view name = declaration.name;
        if (!name.empty() && name[0] == '_') name.remove_prefix(1);
        auto found = registry.names.find(undecorated(name));
        // A declaration without a registered code entry is passed over and does not fail the
        // hand-over.
        if (found == registry.names.end() || found->second.code == nullptr) continue;
        // The cast is sound because the target is an element of the registry's own non-const
        // vector, and no other thread can see it before the hand-over.
        Target& target = const_cast<Target&>(*found->second.code);
        target.program = program;
        if (declaration.descriptor == nullptr) continue;
        std::optional<Descriptor> d = read_descriptor(declaration.descriptor);
        // One unreadable descriptor makes the whole hand-over fail.
        if (!d) return false;
        target.checked = true;
        target.count = d->count;
        target.by_value_mask = 0;
        // The mask has 64 bits and a shift by 64 would be undefined, so later arguments get no
        // bit, though count includes them. Arguments 0 and 2 by value give mask 5.
        for (size_t i = 0; i < d->count && i < 64; ++i)
            if (d->by_value(i)) target.by_value_mask |= uint64_t{1} << i;
    }
    return true;
}

}  // namespace

// Writes the layout that parse reads. The name is stored as given, so the caller supplies the
// leading underscore that parse demands.
RegistryWriter& RegistryWriter::add(uint8_t kind, const void* address, std::string_view name) {
    bytes_.push_back(kind);
    const uint8_t* a = reinterpret_cast<const uint8_t*>(&address);
    bytes_.insert(bytes_.end(), a, a + sizeof(void*));
    bytes_.insert(bytes_.end(), name.begin(), name.end());
    bytes_.push_back(0);
    return *this;
}

const std::vector<uint8_t>& RegistryWriter::finish() {
    // Repeated calls add no second end byte. Records added after the first call would lie behind
    // it, where parse does not reach.
    if (!finished_) bytes_.push_back(entry_kind::end);
    finished_ = true;
    return bytes_;
}

bool hand_over_registry(const uint8_t* table, std::span<ProgramRecord* const> programs) {
    // An early refusal only; two threads can both pass it, and the exchange at the end settles
    // which one wins.
    if (table == nullptr || handed_over.load(std::memory_order_acquire) != nullptr) return false;
    std::optional<std::vector<Record>> records = parse(table);
    if (!records) return false;

    auto* registry = new Registry;
    registry->targets.reserve(records->size());  // targets are referred to by address
    for (const Record& r : *records) {
        RegisteredName entry;
        if (r.kind == entry_kind::code) {
            registry->targets.push_back(Target{TargetKind::entry, r.address});
            entry.code = &registry->targets.back();
        } else {
            entry.data = true;
        }
        // The first record of a name wins; a decorated name answers to both forms.
        registry->names.try_emplace(r.name, entry);
        registry->names.try_emplace(undecorated(r.name), entry);
    }
    // Programs are attached before the registry is published, because afterwards targets are read
    // without a lock.
    for (ProgramRecord* program : programs) {
        if (program == nullptr || !attach_program(*registry, program)) {
            delete registry;
            return false;
        }
    }
    const Registry* expected = nullptr;
    if (!handed_over.compare_exchange_strong(expected, registry, std::memory_order_acq_rel)) {
        // Another thread handed over first; this registry was never visible, so it can be freed.
        delete registry;
        return false;
    }
    return true;
}

void set_up_program_storage() {
    const Registry* registry = handed_over.load(std::memory_order_acquire);
    if (registry == nullptr) return;
    for (const Target& target : registry->targets) {
        // Several entries may share one program; storage() sets it up only once, so the repeats do
        // no harm.
        if (target.program != nullptr) target.program->storage();
    }
}

void prepare_for_forked_runs() {
    // Does nothing before the hand-over, so call this after it.
    set_up_program_storage();
    executable_directory();
}

RegisteredName find_registered(std::string_view name) {
    const Registry* registry = handed_over.load(std::memory_order_acquire);
    if (registry == nullptr) return {};
    // The name is looked up exactly as given: with only "F@4" registered, "F@4" and "F" are found
    // but "F@8" is not.
    auto found = registry->names.find(name);
    return found == registry->names.end() ? RegisteredName{} : found->second;
}

}  // namespace rts
