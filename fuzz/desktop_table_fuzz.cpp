// Fuzz target: the desktop's window table file. Whatever a file holds, it
// reads as sound records only (handles non-zero and unique, texts within
// their width), what is read is written back to the same table, and a new
// handle is never one in use.
#include "desktop_liveness.h"
#include "desktop_record.h"
#include "desktop_table.h"

#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

namespace {

using namespace win32::desktop;
namespace layout = win32::desktop::layout;

void require(bool condition) {
    if (!condition) std::abort();
}

bool same(const Table& a, const Table& b) {
    if (a.next_handle != b.next_handle || a.windows.size() != b.windows.size()) return false;
    for (size_t i = 0; i < a.windows.size(); ++i) {
        const WindowRecord &x = a.windows[i], &y = b.windows[i];
        if (x.handle != y.handle || x.pid != y.pid || x.tid != y.tid ||
            x.start_time != y.start_time || x.class_name != y.class_name || x.title != y.title)
            return false;
    }
    return true;
}

// Random bytes almost never carry this boot's id or a right checksum; the
// first byte asks for either to be put in, so the records' own rules are
// reached as well as the refusals.
std::vector<unsigned char> file_of(const uint8_t* data, size_t size) {
    if (size == 0) return {};
    const uint8_t options = data[0];
    std::vector<unsigned char> file(data + 1, data + size);
    if ((options & 1) != 0 && file.size() >= layout::header_size) {
        layout::put<uint32_t>(file.data(), layout::h_magic, layout::table_magic);
        layout::put<uint32_t>(file.data(), layout::h_version, layout::table_version);
        std::memset(file.data() + layout::h_boot_id, 0, layout::boot_id_width);
        std::memcpy(file.data() + layout::h_boot_id, boot_id(),
                    std::min(std::strlen(boot_id()), layout::boot_id_width - 1));
    }
    if ((options & 2) != 0) {
        for (size_t at = layout::header_size; at + layout::record_size <= file.size();
             at += layout::record_size) {
            unsigned char* r = file.data() + at;
            layout::put<uint32_t>(r, layout::r_magic, layout::record_magic);
            layout::put<uint32_t>(r, layout::r_checksum, layout::record_checksum(r));
        }
    }
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<unsigned char> file = file_of(data, size);
    Table table = decode_table(file);

    const size_t whole = file.size() < layout::header_size
                             ? 0
                             : (file.size() - layout::header_size) / layout::record_size;
    require(table.windows.size() <= whole);
    std::set<uint32_t> handles;
    for (const WindowRecord& w : table.windows) {
        require(w.handle != 0 && w.pid != 0);
        require(handles.insert(w.handle).second);
        require(w.class_name.size() <= layout::max_text && w.title.size() <= layout::max_text);
        require(w.class_name.find('\0') == std::string::npos);
        require(w.title.find('\0') == std::string::npos);
    }

    const std::vector<unsigned char> written = encode_table(table);
    require(same(decode_table(written), table));
    require(encode_table(decode_table(written)) == written);

    const uint32_t fresh = table.allocate_handle();
    require(fresh != 0 && handles.count(fresh) == 0 && table.next_handle != 0);
    return 0;
}
