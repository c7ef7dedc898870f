// Output redirection and forwarding: the two pipes, the swap and restore of
// the standard handles, the read loop and the line messages.
#include <routines/line_scan.h>
#include <routines/redirect.h>

#include <rts/rts.h>
#include <win32/kernel.h>
#include <win32/user.h>

#include <cstdint>
#include <cstring>

namespace routines {

using namespace win32;

namespace {

void close_end(HANDLE& end) {
    // Handle 0 is a standard descriptor here, never a pipe end of ours.
    if (end != 0) CloseHandle(end);
    end = 0;
}

void close_all_ends(RedirectFields& r) {
    close_end(r.output_read);
    close_end(r.output_write);
    close_end(r.input_read);
    close_end(r.input_write);
    close_end(r.parent_input_write);
}

// The child gets the pipe ends as its standard handles only. Inheritable,
// they would also stay open in it under their own numbers and in everything
// it starts: a grandchild that detaches with its standard handles sent
// elsewhere would still hold the output pipe's write end, and the launch
// would wait for the grandchild's end instead of the child's.
// A failed CreatePipe leaves nothing of its own to close.
bool make_pipe(HANDLE& read_end, HANDLE& write_end, DWORD size) {
    if (CreatePipe(&read_end, &write_end, nullptr, size) != FALSE) return true;
    read_end = write_end = 0;
    return false;
}

// The output pipe holds four reads' worth. A pipe of one read's worth (the
// default 64 KiB) is emptied by every read: the reader then sleeps until the
// child, woken by that read, has written again, and on an idle machine,
// where the two run on different cores, each waits for the other most of
// the time (80-byte lines: 338 ms of wall time for 147-210 ms of reading
// CPU, a sleep on three reads out of four). With what the child wrote while
// the last read's lines went out still waiting in the pipe, neither waits:
// 100-128 ms. Twice the default still let a read in a hundred sleep; a
// megabyte was no faster. The pages count against the user's pipe allowance
// (fs.pipe-user-pages-soft) only while the launch runs, and a size the
// system refuses leaves the default.
constexpr DWORD output_pipe_size = 4 * read_ahead_size;

bool is_pipe_end(const RedirectFields& r, HANDLE h) {
    return h != 0 && (h == r.output_write || h == r.input_read);
}

// After a failed set-up: every standard handle that already points at a pipe
// end goes back to the launcher's own, then the ends are closed.
void undo_set_up(RedirectFields& r) {
    if (is_pipe_end(r, GetStdHandle(STD_INPUT_HANDLE))) SetStdHandle(STD_INPUT_HANDLE, r.saved_input);
    if (is_pipe_end(r, GetStdHandle(STD_OUTPUT_HANDLE)))
        SetStdHandle(STD_OUTPUT_HANDLE, r.saved_output);
    if (is_pipe_end(r, GetStdHandle(STD_ERROR_HANDLE))) SetStdHandle(STD_ERROR_HANDLE, r.saved_error);
    close_all_ends(r);
}

// Asks the IDE module for its output window, by name on every launch. A
// module without the entry counts as no window, so a launch never ends the
// run while the child is already running.
HWND ask_output_window(RedirectFields& r) {
    r.output_window = 0;
    rts::call_field(r.entry_name, sizeof r.entry_name, {rts::integer_by_reference(&r.output_window)},
                    rts::OnMissing::ignore);
    return r.output_window;
}

// memcpy of a length known only at run time is a library call, which costs
// as much as the copy itself for the short lines that are most of a build
// log; up to 128 bytes are copied here as two fixed-size copies that overlap
// in the middle. The block and the line buffer never overlap, so the second
// copy only writes again the bytes the first one wrote.
template <size_t width>
void copy_halves(uint8_t* to, const uint8_t* from, size_t length) {
    std::memcpy(to, from, width);
    std::memcpy(to + length - width, from + length - width, width);
}

[[gnu::always_inline]] inline void copy_line(uint8_t* to, const uint8_t* from, size_t length) {
    if (length > 64 && length <= 128) {
        copy_halves<64>(to, from, length);
    } else if (length > 32 && length <= 64) {
        copy_halves<32>(to, from, length);
    } else if (length > 16 && length <= 32) {
        copy_halves<16>(to, from, length);
    } else if (length >= 8 && length <= 16) {
        copy_halves<8>(to, from, length);
    } else if (length >= 4 && length < 8) {
        copy_halves<4>(to, from, length);
    } else {
        std::memcpy(to, from, length);
    }
}

// Inlined into the read loop, which calls it once for every line.
[[gnu::always_inline]] inline void send_one_line(RedirectFields& r, const uint8_t* text, size_t length) {
    if (r.output_window == 0) return;
    // The block is held in locals until it is sent: a store to the fields
    // between the allocation and the lock would keep the compiler from
    // seeing the block's fresh header, and the lock from being decided at
    // once.
    const HLOCAL block = LocalAlloc(LMEM_MOVEABLE, length + 1);
    if (block == nullptr) return;  // no memory: the line is dropped
    void* const address = LocalLock(block);
    if (address == nullptr) {
        LocalFree(block);  // never sent, so still ours to free
        return;
    }
    auto* bytes = static_cast<uint8_t*>(address);
    bytes[length] = 0;
    copy_line(bytes, text, length);
    LocalUnlock(block);
    r.line_block = block;
    r.line_address = nullptr;
    // A window takes the block, and then it is the window's, whatever its
    // procedure returns; 0 is also the result when no procedure took it (no
    // such window, or a window of another process, which a send cannot
    // reach), which only the last error tells apart.
    SetLastError(ERROR_SUCCESS);
    r.last_send_result = SendMessageA(r.output_window, line_message, line_message_wparam,
                                      reinterpret_cast<LPARAM>(block));
    if (r.last_send_result == 0) {
        const DWORD error = GetLastError();
        if (error == ERROR_INVALID_WINDOW_HANDLE || error == ERROR_NOT_SUPPORTED) LocalFree(block);
    }
}

}  // namespace

bool set_up_redirection(Storage& s) {
    RedirectFields& r = s.redirect;
    s.launch.redirect_flag = flag_yes;
    // Ends left by an earlier launch are never reused (forwarding closes them).
    close_all_ends(r);

    r.saved_output = GetStdHandle(STD_OUTPUT_HANDLE);
    bool ok = make_pipe(r.output_read, r.output_write, output_pipe_size);
    ok = ok && SetStdHandle(STD_OUTPUT_HANDLE, r.output_write) != FALSE;
    if (ok) {
        r.saved_error = GetStdHandle(STD_ERROR_HANDLE);
        ok = SetStdHandle(STD_ERROR_HANDLE, r.output_write) != FALSE;
    }
    if (ok) {
        r.saved_input = GetStdHandle(STD_INPUT_HANDLE);
        ok = make_pipe(r.input_read, r.input_write, 0);
    }
    ok = ok && SetStdHandle(STD_INPUT_HANDLE, r.input_read) != FALSE;
    if (ok) {
        r.current_process = GetCurrentProcess();
        ok = DuplicateHandle(r.current_process, r.input_write, r.current_process,
                             &r.parent_input_write, 0, FALSE, DUPLICATE_SAME_ACCESS) != FALSE;
        if (!ok) r.parent_input_write = 0;
    }
    // The child must inherit no write end of its own input.
    close_end(r.input_write);
    if (!ok) undo_set_up(r);
    return ok;
}

void send_line(RedirectFields& r, const uint8_t* text, size_t length) { send_one_line(r, text, length); }

void forward_output(Storage& s, bool created) {
    RedirectFields& r = s.redirect;
    SetStdHandle(STD_INPUT_HANDLE, r.saved_input);
    SetStdHandle(STD_OUTPUT_HANDLE, r.saved_output);
    SetStdHandle(STD_ERROR_HANDLE, r.saved_error);
    // Only the child (and what it passes the handle on to) can write into the
    // output pipe now, so its end of data comes when the child is done with it.
    close_end(r.output_write);
    // The child has its own copy of the input read end; with the parent's
    // write copy closed, a child that reads its standard input gets end of
    // data at once instead of waiting for input nobody sends.
    close_end(r.input_read);
    close_end(r.parent_input_write);

    if (ask_output_window(r) == 0) MessageBoxA(0, r.box_text, r.box_caption, MB_OK);

    if (created) {
        auto send = [&r](const uint8_t* text, size_t length) { send_one_line(r, text, length); };
        r.line_state = {};
        for (;;) {
            r.bytes_read = 0;
            r.last_read_result = ReadFile(r.output_read, r.line_buffer + r.line_state.carried,
                                          line_buffer_size - r.line_state.carried, &r.bytes_read,
                                          nullptr);
            if (r.bytes_read == 0) break;  // a failed read delivers nothing: end of data
            scan_lines(r.line_buffer, r.line_state, r.bytes_read, send);
        }
        finish_lines(r.line_buffer, r.line_state, send);
    }
    close_end(r.output_read);
}

}  // namespace routines
