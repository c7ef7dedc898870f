// CBL_SPLIT_FILENAME on a 260-byte name buffer.
#include <rts/rts.h>
#include <rts/split_block.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

namespace {

namespace sb = rts::split_block;

// One call's outcome: the block holds only positions and lengths, so the name is kept beside it to
// cut the parts from.
struct Split {
    int32_t result;
    std::array<uint8_t, sb::size> block;
    std::string base() const { return part(sb::base_offset, sb::base_length); }
    std::string extension() const { return part(sb::extension_offset, sb::extension_length); }
    std::string name;

private:
    std::string part(size_t offset, size_t length) const {
        // Positions count from 1: offset 10 and length 5 in C:\TOOLS\KORVA.EXE become substr(9,
        // 5), which is KORVA. The length is tested first because a part that is absent need not
        // have a usable position.
        uint16_t at = sb::get16(block.data(), offset);
        uint16_t n = sb::get16(block.data(), length);
        return n == 0 ? std::string() : name.substr(at - 1, n);
    }
};

// A block that the call accepts: the length field must be 24, as the refusal test below shows, and
// both size fields give the 260 bytes of the name buffer.
std::array<uint8_t, sb::size> launcher_block() {
    std::array<uint8_t, sb::size> block{};
    sb::put16(block.data(), sb::length_field, 24);
    block[sb::flag_byte] = 1;
    sb::put16(block.data(), sb::name_size, 260);
    sb::put16(block.data(), sb::name_size_again, 260);
    return block;
}

Split split(const std::string& text) {
    Split s{0, launcher_block(), std::string(260, ' ')};
    // Shorter text is padded with spaces and longer text is cut, so the buffer stays at exactly
    // 260 bytes.
    s.name.replace(0, std::min<size_t>(text.size(), 260), text.substr(0, 260));
    std::string before = s.name;
    s.result = rts::CBL_SPLIT_FILENAME(s.block.data(), s.name.data());
    EXPECT_EQ(s.name, before) << "the name is never changed, its case never folded";
    return s;
}

TEST(SplitFilename, Table) {
    struct Case {
        std::string name;
        // Given even when there is no base: the empty name expects position 1 with length 0.
        uint16_t base_offset;
        std::string base;
        std::string extension;
    } cases[] = {
        {"C:\\TOOLS\\KORVA.EXE", 10, "KORVA", "EXE"},
        {"prog.int", 1, "prog", "int"},
        {"PROG.LBR", 1, "PROG", "LBR"},
        {"kestov", 1, "kestov", ""},
        {"/opt/my.tools/bin/korva", 19, "korva", ""},       // a dot in a directory
        {"/opt/my.tools/bin/korva.x.gnt", 19, "korva.x", "gnt"},
        {"utils.lbr      ", 1, "utils", "lbr"},               // trailing spaces
        {".hidden", 1, ".hidden", ""},                        // a leading dot is no extension
        {"", 1, "", ""},
    };
    for (const Case& c : cases) {
        Split s = split(c.name);
        EXPECT_EQ(s.result, 0) << c.name;
        EXPECT_EQ(sb::get16(s.block.data(), sb::base_offset), c.base_offset) << c.name;
        EXPECT_EQ(s.base(), c.base) << c.name;
        EXPECT_EQ(s.extension(), c.extension) << c.name;
    }
}

TEST(SplitFilename, FullWidthNameAndNulEnd) {
    // The directory part is 1 + 250 + 1 = 252 characters, both slashes included. Adding ab.cbl
    // makes 258 and xy makes 260, so the extension runs up to the last byte of the buffer.
    std::string long_name = "/" + std::string(250, 'd') + "/ab.cbl";  // 258 characters
    std::string full = long_name + "xy";                              // 260, no space at all
    Split s = split(full);
    EXPECT_EQ(s.result, 0);
    EXPECT_EQ(s.base(), "ab");
    EXPECT_EQ(s.extension(), "cblxy");
    EXPECT_EQ(sb::get16(s.block.data(), sb::name_length), 260);
    EXPECT_EQ(sb::get16(s.block.data(), sb::directory_length), 252);

    // The explicit length 15 carries the NUL and the text after it into the buffer. The name ends
    // at the NUL, so the extension is cbl and not x.
    Split nul = split(std::string("prog.cbl\0junk.x", 15));
    EXPECT_EQ(nul.extension(), "cbl");
}

TEST(SplitFilename, BlockOfAnotherLengthIsRefusedAndLeftAlone) {
    for (uint16_t length : {0, 23, 25, 0x2020}) {
        auto block = launcher_block();
        sb::put16(block.data(), sb::length_field, length);
        // Comparing the whole block shows that a refused call writes nothing into it, not even a
        // partial result.
        auto before = block;
        std::string name = "prog.cbl";
        EXPECT_NE(rts::CBL_SPLIT_FILENAME(block.data(), name.data()), 0) << length;
        EXPECT_EQ(block, before) << length;
    }
    // The block is acceptable here, which leaves the null name as the reason for refusal.
    auto block = launcher_block();
    EXPECT_NE(rts::CBL_SPLIT_FILENAME(block.data(), nullptr), 0);
}

}  // namespace
