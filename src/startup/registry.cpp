// The executable's entry registry, in the order the run-time is given it.
#include <startup/registry.h>

#include <launcher/program.h>
#include <routines/entries.h>
#include <routines/frame.h>
#include <toolrun/program.h>
#include <winenum/program.h>

#include <rts/registry.h>

#include <array>
#include <vector>

namespace startup {
namespace {

// The run-time data item of the registry: the version of the entry
// interface that this executable offers, for programs that look it up.
constexpr char entry_interface_version[] = "quendar entries 1";

// F is deduced from the entry itself, so functions of different signatures all become the untyped
// address that a record holds.
template <class F>
const void* code(F* entry) {
    return reinterpret_cast<const void*>(entry);
}

std::vector<uint8_t> build_table() {
    using rts::entry_kind::code;
    // Plain `code` in this function is the record kind, which hides the template of the same name;
    // the calls below therefore need startup::code.
    rts::RegistryWriter writer;
    // The chain fixes the record order, with _WEXEC first. In the decorated names at the end an
    // argument counts four bytes: W32ENUM takes three, hence @12, and each callback takes two,
    // hence @8.
    writer.add(code, startup::code(&WEXEC), "_WEXEC")
        .add(rts::entry_kind::data, entry_interface_version, "_QUENDAR_ENTRIES")
        .add(code, startup::code(&WEXEC2), "_WEXEC2")
        .add(code, startup::code(&SetStartupInfo), "_SetStartupInfo")
        .add(code, startup::code(&W32RTNS), "_W32RTNS")
        .add(code, startup::code(&STARTTHREAD), "_STARTTHREAD")
        .add(code, startup::code(&AGETLASTRETURNCODEFROMWAITCH), "_AGETLASTRETURNCODEFROMWAITCH")
        .add(code, startup::code(&WAITEXE), "_WAITEXE")
        .add(code, startup::code(&VKSTARTEXE), "_VKSTARTEXE")
        .add(code, startup::code(&SINGLEXE), "_SINGLEXE")
        .add(code, startup::code(&SPAWNEXE), "_SPAWNEXE")
        .add(code, startup::code(&SWITCHPROGRAM), "_SWITCHPROGRAM")
        .add(code, startup::code(&GETPROCESSID), "_GETPROCESSID")
        .add(code, startup::code(&GETWINDOWHANDLE), "_GETWINDOWHANDLE")
        .add(code, startup::code(&SENDMSG), "_SENDMSG")
        .add(code, startup::code(&ALLOCSHAREDMEM), "_ALLOCSHAREDMEM")
        .add(code, startup::code(&READSHAREDMEM), "_READSHAREDMEM")
        .add(code, startup::code(&WRITESHAREDMEM), "_WRITESHAREDMEM")
        .add(code, startup::code(&FREESHAREDMEM), "_FREESHAREDMEM")
        .add(code, startup::code(&REGAINSHAREDMEM), "_REGAINSHAREDMEM")
        .add(code, startup::code(&RELINQUISHSHAREDMEM), "_RELINQUISHSHAREDMEM")
        .add(code, startup::code(&WAITSHAREDMEM), "_WAITSHAREDMEM")
        .add(code, startup::code(&CLEARSHAREDMEM), "_CLEARSHAREDMEM")
        .add(code, startup::code(&FINISHSHAREDMEM), "_FINISHSHAREDMEM")
        .add(code, startup::code(&STOPSESSIONS), "_STOPSESSIONS")
        .add(code, startup::code(&VKEXESTATUS), "_VKEXESTATUS")
        .add(code, startup::code(&VKGETENV), "_VKGETENV")
        // Decorated with the bytes of their arguments on the stack, as their
        // callers name them.
        .add(code, startup::code(&W32ENUM), "_W32ENUM@12")
        .add(code, startup::code(&VelkEnumProc2), "_VelkEnumProc2@8")
        .add(code, startup::code(&VelkEnumProc), "_VelkEnumProc@8");
    return writer.finish();
}

}  // namespace

// The table is built on the first call and kept until the process ends, so the returned span stays
// valid and later calls see the same bytes.
std::span<const uint8_t> executable_registry_table() {
    static const std::vector<uint8_t> table = build_table();
    return table;
}

bool hand_over_executable_registry() {
    static const bool held = [] {
        static const std::array<rts::ProgramRecord*, 4> programs{
            &launcher::program(), &toolrun::program(), &routines::program(), &winenum::program()};
        return rts::hand_over_registry(executable_registry_table().data(), programs);
    }();
    return held;
}

}  // namespace startup
