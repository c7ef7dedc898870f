// The entry W32ENUM: stores the search criteria that the callbacks test
// windows against.
#include <winenum/program.h>

#include <routines/entries.h>

#include <cstring>

extern "C" int32_t W32ENUM(const uint32_t* target_process_id, const char* title_text,
                           const int32_t* compare_length) {
    winenum::Storage& s = winenum::enter();
    // A criterion is copied only when every one before it is given; the rest
    // keep what the previous search left, so a caller may change the process
    // alone and search again with the same title.
    if (target_process_id != nullptr) {
        std::memcpy(&s.target_process_id, target_process_id, sizeof s.target_process_id);
        if (title_text != nullptr) {
            std::memcpy(s.title_text, title_text, sizeof s.title_text);
            if (compare_length != nullptr)
                std::memcpy(&s.compare_length, compare_length, sizeof s.compare_length);
        }
    }
    return 0;
}
